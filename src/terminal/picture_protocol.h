#pragma once
// How the graphics screen reaches the terminal: as cells of block and line
// characters, which every terminal shows, or as one image in pixels, where
// the terminal speaks sixel or the kitty graphics protocol. The terminal is
// asked which it speaks, how large a sixel image it takes and whether it
// keeps 24-bit colours; MAP2DMF_PICTURE=cells|sixel|kitty overrides the
// protocol (and then nothing is asked).

#include <cstddef>
#include <optional>
#include <string_view>

#include "terminal/key_decoder.h"

namespace map2dmf {

enum class PictureProtocol { kCells, kSixel, kKitty };

// The protocol named "cells", "sixel" or "kitty"; nothing for any other
// text (or none).
std::optional<PictureProtocol> PictureProtocolNamed(std::string_view name);

// What the terminal told of itself in answer to TerminalQuestions. Sizes
// are kept only when they make sense, and no larger than a picture of the
// screen can use; an answer that makes no sense sends the picture to
// cells, since nothing else the terminal says can be trusted either.
struct TerminalAnswers {
  // The largest size a terminal can tell in pixels (the kernel keeps 16 bits).
  static constexpr int kLargestPixels = 65535;
  // A cell larger than this is no font's.
  static constexpr int kLargestCellPixels = 256;
  // The window is of no use beyond the screen this many times its size.
  static constexpr int kLargestScale = 8;
  // The most parameters an answer has.
  static constexpr std::size_t kMostParameters = 32;

  bool complete = false;  // the device attributes came, and they come last
  bool sixel = false;
  bool kitty = false;
  bool senseless = false;  // a size that cannot be
  int windowPixelWidth = 0;
  int windowPixelHeight = 0;
  int cellPixelWidth = 0;
  int cellPixelHeight = 0;
  // The largest sixel image the terminal shows, as it told; 0 when it did
  // not. A larger image it drops without a word.
  int sixelPixelWidth = 0;
  int sixelPixelHeight = 0;
  // The 24-bit colour set as a question came back unchanged.
  bool directColour = false;

  void take(const TerminalReply& reply);

 private:
  void takeSize(std::string_view parameters);
  void takeGraphicsLimit(std::string_view parameters);
  void takeSettings(std::string_view settings);
};

// Whether the graphic rendition a terminal reports ("0;38:2::1:2:3" or
// "38;2;1;2;3", the colon form with or without the colour space's field)
// holds the colour the questions set, 24-bit red 1, green 2, blue 3, which
// no palette entry of a terminal with fewer colours has.
bool HoldsProbeColour(std::string_view rendition);

// The questions: does the kitty graphics protocol work, how large a sixel
// image may be, how large are the window and a cell in pixels, does a
// 24-bit colour stay as set, and last the primary device attributes (which
// name sixel among the terminal's abilities), which every terminal
// answers, and answers after the others, so that its answer ends the wait.
std::string_view TerminalQuestions();

// The protocol the answers point to: kitty, whose pixels keep their exact
// colours, before sixel; cells when neither, or when the answers make no
// sense.
PictureProtocol ProtocolFor(const TerminalAnswers& answers);

}  // namespace map2dmf
