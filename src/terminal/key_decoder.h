#pragma once
// The bytes a terminal sends, turned into the PC's keys: characters in
// UTF-8 become bytes of the PC character set, the escape sequences of the
// cursor, editing and function keys become extended keys, and everything
// else a terminal may send unasked or in answer to a question (device
// attributes, window sizes, graphics replies) is taken apart and kept away
// from the keyboard, handed to whoever asked instead.
//
// Whatever is on the other end of the line may send anything, so the state
// is bounded: a byte at a time, with at most one answer's worth of bytes
// kept. An answer longer than its bound is skipped to its end and never
// seen; one that is malformed is skipped likewise; neither ever becomes
// keys.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
  // The longest parameters of a control sequence, and the longest string,
  // that are taken as an answer. Real answers are far shorter.
  static constexpr std::size_t kLongestControlSequence = 128;
  static constexpr std::size_t kLongestString = 1024;

  using KeySink = std::function<void(std::string key)>;
  using ReplySink = std::function<void(const TerminalReply& reply)>;

  KeyDecoder(KeySink keys, ReplySink replies) : keys_(std::move(keys)), replies_(std::move(replies)) {}

  // Takes the bytes read; complete keys and replies go to the sinks at once,
  // an incomplete sequence waits for more.
  void feed(std::string_view bytes);
  // No byte came within kEscapeWait: a lone Escape is the Escape key, and
  // Escape with one more byte is the two keys.
  void flush();
  // No byte came for a while, or an answer went on too long: whatever is
  // cut short is dropped, and the next byte starts afresh.
  void expire();
  // Bytes wait for the rest of a sequence.
  bool pending() const { return state_ != State::kGround; }
  // The bytes kept of the sequence in hand; never above the bounds.
  std::size_t keptBytes() const { return body_.size() + utf8_.size(); }

 private:
  enum class State {
    kGround,
    kEscape,          // ESC
    kShiftThree,      // ESC O
    kControl,         // ESC [ and its parameters so far
    kControlIgnored,  // a control sequence too long or malformed, to its final byte
    kLinuxFunction,   // ESC [ [
    kString,          // a string, to its terminator
    kStringEscape,    // ESC inside a string
    kUtf8,            // a character's first bytes
  };

  void step(char byte);
  void ground(char byte);
  void escape(char byte);
  void shiftThree(char byte);
  void control(char byte);
  void controlIgnored(char byte);
  void linuxFunction(char byte);
  void inString(char byte);
  void finishString();
  void stringEscape(char byte);
  void utf8(char byte);
  void finishControl(char final);
  void startString(TerminalReply::Kind kind);
  void reset();
  void key(std::string key) { keys_(std::move(key)); }

  KeySink keys_;
  ReplySink replies_;
  State state_ = State::kGround;
  char introducer_ = 0;         // the byte after ESC, for flush
  bool intermediates_ = false;  // a control sequence's intermediate bytes began
  bool overlong_ = false;       // the string went past its bound: skipped to its end
  TerminalReply::Kind stringKind_ = TerminalReply::Kind::kOtherString;
  std::string body_;  // never longer than the bounds
  std::string utf8_;
  std::size_t utf8Length_ = 0;
};

}  // namespace map2dmf
