/*
 * Finds out from a terminal's replies which picture protocol to use. The text of TerminalQuestions
 * is sent first, each reply then goes through take, which gathers what it learns in
 * TerminalAnswers, and ProtocolFor makes the choice from that. Replies may come in any order, but
 * complete is set only by the device attributes.
 */
#include "terminal/picture_protocol.h"

#include <charconv>
#include <vector>

namespace map2dmf {
namespace {

// An empty or unreadable field counts as 0, so positions are kept: "4;;720" gives 4, 0, 720. Even
// empty text gives one number.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t end = parameters.find(';');
    const std::string_view field = parameters.substr(0, end);
    int number = 0;
    std::from_chars(field.data(), field.data() + field.size(), number);
    numbers.push_back(number);
    if (end == std::string_view::npos) return numbers;
    parameters.remove_prefix(end + 1);
  }
}

}  // namespace

std::optional<PictureProtocol> PictureProtocolNamed(std::string_view name) {
  if (name == "cells") return PictureProtocol::kCells;
  if (name == "sixel") return PictureProtocol::kSixel;
  if (name == "kitty") return PictureProtocol::kKitty;
  return std::nullopt;
}

std::string_view TerminalQuestions() {
  // The graphics query checks an image of one pixel and keeps nothing.
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics
         "\x1b[14t"                                    // the window in pixels
         "\x1b[16t"                                    // a cell in pixels
         "\x1b[c";                                     // device attributes
}

void TerminalAnswers::take(const TerminalReply& reply) {
  std::string_view body = reply.body;
  if (reply.kind == TerminalReply::Kind::kApplicationString) {
    // "Gi=31;OK" when the protocol works, an error text after the ";" when not.
    // The query's image number is 31.
    if (body.starts_with("Gi=31") && body.ends_with(";OK")) kitty = true;
    return;
  }
  if (reply.kind != TerminalReply::Kind::kControlSequence || body.empty()) return;
  const char final = body.back();
  body.remove_suffix(1);
  // The body "?62;4;22c" gives 62, 4 and 22, and the 4 stands for sixel.
  if (final == 'c' && body.starts_with("?")) {
    complete = true;
    for (const int ability : Numbers(body.substr(1))) sixel = sixel || ability == 4;
  } else if (final == 't') {
    const std::vector<int> numbers = Numbers(body);
    // Sizes come height first: "4;720;1280t" is a window 1280 wide and 720 high. A reply without
    // two positive sizes leaves the earlier values alone.
    if (numbers.size() != 3 || numbers[1] <= 0 || numbers[2] <= 0) return;
    if (numbers[0] == 4) {
      windowPixelHeight = numbers[1];
      windowPixelWidth = numbers[2];
    } else if (numbers[0] == 6) {
      cellPixelHeight = numbers[1];
      cellPixelWidth = numbers[2];
    }
  }
}

PictureProtocol ProtocolFor(const TerminalAnswers& answers) {
  if (answers.kitty) return PictureProtocol::kKitty;
  if (answers.sixel) return PictureProtocol::kSixel;
  return PictureProtocol::kCells;
}

}  // namespace map2dmf
