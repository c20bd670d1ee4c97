#pragma once
// GDAL for the span of one import or export: its drivers registered (once
// per process), and its messages collected rather than printed, so that
// the warnings reach the user once each, named as this program's, and a
// failure's reason reaches the message that reports it.

#include <string>
#include <vector>

namespace map2dmf {

class GdalSession {
 public:
  GdalSession();
  ~GdalSession();
  GdalSession(const GdalSession&) = delete;
  GdalSession& operator=(const GdalSession&) = delete;

  // GDAL's warnings and the caller's, each once, in the order they came.
  const std::vector<std::string>& warnings() const { return warnings_; }
  void warn(const std::string& message);

  // The reason GDAL gave for its last failure.
  static std::string LastError();

  // While a feature is read, what GDAL says (a failure it goes on after
  // included) is held, so that it can be told with the feature named.
  struct Held {
    std::vector<std::string> messages;
    bool failed = false;  // one of them is a failure
  };
  void hold(bool holding) { holding_ = holding; }
  Held takeHeld();
  void collect(bool failure, const std::string& message);

 private:
  std::vector<std::string> warnings_;
  bool holding_ = false;
  Held held_;
};

}  // namespace map2dmf
