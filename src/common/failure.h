#pragma once
// The one failure type of the program. Whatever operation fails raises it
// where it fails; the front end catches it once at the top and prints the
// failure report from its message and place.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace map2dmf {

// Where a failure was raised: the call site, taken through default
// arguments (works with every compiler the project builds with, where
// std::source_location is not yet available to all of them).
struct SourcePlace {
  const char* file = "";
  unsigned line = 0;
  static constexpr SourcePlace current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
    return SourcePlace{file, line};
  }
};

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message, SourcePlace where = SourcePlace::current());
  // A failure raised in code loaded apart (the GDAL plugin) and raised
  // again here, with the place it had there.
  Failure(const std::string& message, std::uint16_t segment, std::uint16_t offset);

  const std::string& message() const { return message_; }
  // The place, shown in the report as "SSSS:OOOO": a segment derived from the
  // source file's name and the line as offset, so that it is stable for a
  // given build and names the failing step.
  std::uint16_t segment() const { return segment_; }
  std::uint16_t offset() const { return offset_; }
  std::string placeText() const;

 private:
  std::string message_;
  std::uint16_t segment_;
  std::uint16_t offset_;
};

// The operator pressed the break key (Ctrl-C): the run ends at once, files
// written so far are flushed and closed, and the exit status is 130.
class Interrupted : public std::exception {
 public:
  const char* what() const noexcept override { return "Interrupted"; }
};

}  // namespace map2dmf
