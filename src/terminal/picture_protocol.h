#pragma once
// How the graphics screen reaches the terminal: as cells of block and line
// characters, which every terminal shows, or as one image in pixels, where
// the terminal speaks sixel or the kitty graphics protocol. The terminal is
// asked which it speaks; MAP2DMF_PICTURE=cells|sixel|kitty overrides.

#include <optional>
#include <string_view>

#include "terminal/key_decoder.h"

namespace map2dmf {

enum class PictureProtocol { kCells, kSixel, kKitty };

// The protocol named "cells", "sixel" or "kitty"; nothing for any other
// text (or none).
std::optional<PictureProtocol> PictureProtocolNamed(std::string_view name);

// What the terminal told of itself in answer to TerminalQuestions.
struct TerminalAnswers {
  bool complete = false;  // the device attributes came, and they come last
  bool sixel = false;
  bool kitty = false;
  int windowPixelWidth = 0;
  int windowPixelHeight = 0;
  int cellPixelWidth = 0;
  int cellPixelHeight = 0;

  void take(const TerminalReply& reply);
};

// The questions: does the kitty graphics protocol work, how large are the
// window and a cell in pixels, and last the primary device attributes
// (which name sixel among the terminal's abilities), which every terminal
// answers, so that its answer ends the wait.
std::string_view TerminalQuestions();

// The protocol the answers point to: kitty, whose pixels keep their exact
// colours, before sixel; cells when neither.
PictureProtocol ProtocolFor(const TerminalAnswers& answers);

}  // namespace map2dmf
