#pragma once
// The keyboard buffer: keys in the PC's form, oldest first. A key is one
// character, or "\0" followed by a scan code for an extended key. Keys
// typed ahead stay queued until a read takes them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace map2dmf {

class KeyQueue {
 public:
  // Anything but one character or "\0" and a scan code is refused with
  // std::invalid_argument.
  void push(std::string key);
  // Each character of text as one ordinary key.
  void pushKeys(std::string_view text);
  void pushExtended(std::uint8_t scanCode);

  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  // The oldest key; the queue must not be empty.
  std::string take();
  void clear() { keys_.clear(); }

 private:
  std::deque<std::string> keys_;
};

}  // namespace map2dmf
