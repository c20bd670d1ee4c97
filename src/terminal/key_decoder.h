#pragma once
// The bytes a terminal sends, turned into the PC's keys: characters in
// UTF-8 become bytes of the PC character set, the escape sequences of the
// cursor, editing and function keys become extended keys, and everything
// else a terminal may send unasked or in answer to a question (device
// attributes, window sizes, graphics replies) is taken apart and kept away
// from the keyboard, handed to whoever asked instead.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace map2dmf {

// A control sequence or string that is not a key: the bytes between its
// introducer and its final byte or terminator.
struct TerminalReply {
  enum class Kind { kControlSequence, kApplicationString, kOtherString };
  Kind kind = Kind::kControlSequence;
  std::string body;  // for a control sequence, the parameters and the final byte
};

class KeyDecoder {
 public:
  // How long a lone Escape waits for the rest of a sequence before it
  // counts as the Escape key.
  static constexpr std::chrono::milliseconds kEscapeWait{25};

  using KeySink = std::function<void(std::string key)>;
  using ReplySink = std::function<void(const TerminalReply& reply)>;

  KeyDecoder(KeySink keys, ReplySink replies) : keys_(std::move(keys)), replies_(std::move(replies)) {}

  // Takes the bytes read; complete keys and replies go to the sinks at once,
  // an incomplete sequence waits for more.
  void feed(std::string_view bytes);
  // No byte came within kEscapeWait: a lone Escape is the Escape key, and
  // Escape with one more byte is the two keys.
  void flush();
  // No byte came for a long while: a sequence or string cut short is dropped.
  void expire() { pending_.clear(); }
  // Bytes wait for the rest of a sequence.
  bool pending() const { return !pending_.empty(); }

 private:
  // How much of the pending bytes one step used up; 0 when they are the
  // start of something longer.
  std::size_t decodeOne(std::string_view bytes);
  std::size_t decodeEscape(std::string_view bytes);
  std::size_t decodeControlSequence(std::string_view bytes);
  std::size_t decodeString(std::string_view bytes, TerminalReply::Kind kind);
  std::size_t decodeCharacter(std::string_view bytes);
  void key(std::string key) { keys_(std::move(key)); }

  KeySink keys_;
  ReplySink replies_;
  std::string pending_;
};

}  // namespace map2dmf
