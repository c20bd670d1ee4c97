#include "terminal/picture_protocol.h"

#include <algorithm>
#include <vector>

#include "common/grid_units.h"

namespace map2dmf {
namespace {

constexpr int kLargestDigits = 9;  // every such number fits 32 bits

// The numbers of an answer's parameters, an empty one standing for 0;
// nothing when one is no plain number of at most nine digits, or there are
// more than an answer has.
std::optional<std::vector<int>> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  while (true) {
    if (numbers.size() == TerminalAnswers::kMostParameters) return std::nullopt;
    const std::size_t end = parameters.find(';');
    const std::string_view field = parameters.substr(0, end);
    if (field.size() > kLargestDigits) return std::nullopt;
    int number = 0;
    for (const char c : field) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    numbers.push_back(number);
    if (end == std::string_view::npos) return numbers;
    parameters.remove_prefix(end + 1);
  }
}

bool IsPixelSize(int value) { return value > 0 && value <= TerminalAnswers::kLargestPixels; }

}  // namespace

std::optional<PictureProtocol> PictureProtocolNamed(std::string_view name) {
  if (name == "cells") return PictureProtocol::kCells;
  if (name == "sixel") return PictureProtocol::kSixel;
  if (name == "kitty") return PictureProtocol::kKitty;
  return std::nullopt;
}

std::string_view TerminalQuestions() {
  // The graphics query checks an image of one pixel and keeps nothing; the
  // probe colour is set, asked back and reset before anything is drawn.
  return "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"  // kitty graphics
         "\x1b[?2;1;0S"                                // the largest sixel image
         "\x1b[14t"                                    // the window in pixels
         "\x1b[16t"                                    // a cell in pixels
         "\x1b[38;2;1;2;3m\x1bP$qm\x1b\\\x1b[m"        // 24-bit colour kept?
         "\x1b[c";                                     // device attributes
}

bool HoldsProbeColour(std::string_view rendition) {
  // The colour that the questions set, as its parameters.
  const std::vector<int> probe{38, 2, 1, 2, 3};
  constexpr std::size_t kColourSpace = 2;  // the field that "38:2:space:r:g:b" has and the others leave out
  std::vector<int> run;                    // the numbers of the semicolon form so far
  while (true) {
    const std::size_t end = rendition.find(';');
    const std::string_view field = rendition.substr(0, end);
    if (field.find(':') != std::string_view::npos) {
      // One field with its sub-parameters.
      std::string colons(field);
      std::replace(colons.begin(), colons.end(), ':', ';');
      std::optional<std::vector<int>> numbers = Numbers(colons);
      if (numbers && numbers->size() == probe.size() + 1) numbers->erase(numbers->begin() + kColourSpace);
      if (numbers == probe) return true;
      run.clear();
    } else if (const std::optional<std::vector<int>> number = Numbers(field); number && !field.empty()) {
      run.push_back(number->front());
      if (run.size() > probe.size()) run.erase(run.begin());
      if (run == probe) return true;
    } else {
      run.clear();
    }
    if (end == std::string_view::npos) return false;
    rendition.remove_prefix(end + 1);
  }
}

void TerminalAnswers::take(const TerminalReply& reply) {
  std::string_view body = reply.body;
  if (reply.kind == TerminalReply::Kind::kApplicationString) {
    // "Gi=31;OK" when the protocol works, an error text after the ";" when not.
    // The query's image number is 31.
    if (body.starts_with("Gi=31") && body.ends_with(";OK")) kitty = true;
    return;
  }
  if (reply.kind == TerminalReply::Kind::kOtherString) return takeSettings(body);
  if (reply.kind != TerminalReply::Kind::kControlSequence || body.empty()) return;
  const char final = body.back();
  body.remove_suffix(1);
  if (final == 'c' && body.starts_with("?")) {
    complete = true;
    const std::optional<std::vector<int>> abilities = Numbers(body.substr(1));
    if (!abilities) return;
    for (const int ability : *abilities) sixel = sixel || ability == 4;
  } else if (final == 't') {
    takeSize(body);
  } else if (final == 'S' && body.starts_with("?2;")) {
    takeGraphicsLimit(body.substr(1));
  }
}

// "2;0;width;height": status 0 and the largest sixel image in pixels. Any
// other status (the question not understood) or a size that makes no
// sense tells nothing, and the picture keeps to the common limit.
void TerminalAnswers::takeGraphicsLimit(std::string_view parameters) {
  const std::optional<std::vector<int>> numbers = Numbers(parameters);
  if (!numbers || numbers->size() != 4 || (*numbers)[1] != 0) return;
  const int width = (*numbers)[2];
  const int height = (*numbers)[3];
  if (!IsPixelSize(width) || !IsPixelSize(height)) return;
  sixelPixelWidth = std::min(width, kScreenWidth * kLargestScale);
  sixelPixelHeight = std::min(height, kScreenHeight * kLargestScale);
}

// "1$r" and the graphic rendition in force, "m" last: the answer to the
// question for the settings of the rendition.
void TerminalAnswers::takeSettings(std::string_view settings) {
  if (!settings.starts_with("1$r") || !settings.ends_with("m")) return;
  settings.remove_prefix(3);
  settings.remove_suffix(1);
  directColour = directColour || HoldsProbeColour(settings);
}

// "4;height;width" for the window, "6;height;width" for a cell, in pixels.
void TerminalAnswers::takeSize(std::string_view parameters) {
  const std::optional<std::vector<int>> numbers = Numbers(parameters);
  const bool window = parameters.starts_with("4;");
  if (!window && !parameters.starts_with("6;")) return;  // a report not asked for
  if (!numbers || numbers->size() != 3 || !IsPixelSize((*numbers)[1]) || !IsPixelSize((*numbers)[2])) {
    senseless = true;
    return;
  }
  const int height = (*numbers)[1];
  const int width = (*numbers)[2];
  if (window) {
    windowPixelHeight = std::min(height, kScreenHeight * kLargestScale);
    windowPixelWidth = std::min(width, kScreenWidth * kLargestScale);
  } else if (height > kLargestCellPixels || width > kLargestCellPixels) {
    senseless = true;
  } else {
    cellPixelHeight = height;
    cellPixelWidth = width;
  }
}

PictureProtocol ProtocolFor(const TerminalAnswers& answers) {
  if (answers.senseless) return PictureProtocol::kCells;
  if (answers.kitty) return PictureProtocol::kKitty;
  if (answers.sixel) return PictureProtocol::kSixel;
  return PictureProtocol::kCells;
}

}  // namespace map2dmf
