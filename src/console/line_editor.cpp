/*
 * Turns each key into a change of the text or of the edit point, which stays between 0 and the
 * text's length. Two-character keys go by scan code to applyExtended, the others to applyOrdinary;
 * Enter alone is stopped before either.
 */
#include "console/line_editor.h"

#include "console/console_services.h"

namespace map2dmf {
namespace {

constexpr std::uint8_t kEnter = 13;
constexpr std::uint8_t kBackspace = 8;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kScanHome = 71;
constexpr std::uint8_t kScanEnd = 79;
constexpr std::uint8_t kScanDelete = 83;

}  // namespace

bool LineEditor::apply(const std::string& key) {
  if (key.size() == 2) {
    applyExtended(static_cast<std::uint8_t>(key[1]));
    return true;
  }
  const auto ordinary = static_cast<std::uint8_t>(key[0]);
  if (ordinary == kEnter) return false;
  applyOrdinary(ordinary);
  return true;
}

void LineEditor::applyOrdinary(std::uint8_t key) {
  if (key == kBackspace) {
    if (point_ == 0) return;
    // The point steps back first, so the character before it goes: in "abc" with the point at 2,
    // "b" is erased and the point becomes 1.
    text_.erase(--point_, 1);
  } else if (key == kEscape) {
    text_.clear();
    point_ = 0;
  } else if (text_.size() < longest_) {
    text_.insert(point_++, 1, static_cast<char>(key));
  }
}

void LineEditor::applyExtended(std::uint8_t scanCode) {
  switch (scanCode) {
    case kScanLeft:
      if (point_ > 0) --point_;
      break;
    case kScanRight:
      if (point_ < text_.size()) ++point_;
      break;
    case kScanHome: point_ = 0; break;
    case kScanEnd: point_ = text_.size(); break;
    case kScanDelete:
      if (point_ < text_.size()) text_.erase(point_, 1);
      break;
    default: break;
  }
}

}  // namespace map2dmf
