#pragma once
// The one failure type of the program. Whatever operation fails raises it
// where it fails; the front end catches it once at the top and prints the
// failure report from its message and place.

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>

namespace map2dmf {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message,
                   std::source_location where = std::source_location::current());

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
