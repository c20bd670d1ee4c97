/*
 * Adds keys at the back and takes them from the front; only push has to check a key's form, since
 * pushKeys and pushExtended build theirs.
 */
#include "console/key_queue.h"

#include <stdexcept>
#include <utility>

namespace map2dmf {

void KeyQueue::push(std::string key) {
  const bool ordinary = key.size() == 1;
  const bool extended = key.size() == 2 && key[0] == '\0';
  if (!ordinary && !extended) throw std::invalid_argument("KeyQueue::push: not a key");
  keys_.push_back(std::move(key));
}

void KeyQueue::pushKeys(std::string_view text) {
  for (const char c : text) keys_.emplace_back(1, c);
}

// The character list keeps the leading zero, where a C string would end.
void KeyQueue::pushExtended(std::uint8_t scanCode) { keys_.push_back(std::string{'\0', static_cast<char>(scanCode)}); }

std::string KeyQueue::take() {
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

}  // namespace map2dmf
