#pragma once
// How the PC's 16 colours reach a terminal without touching its palette:
// as 24-bit colour where the terminal says it has it, as the nearest entry
// of the fixed 256-colour cube and grey ramp (never the 16 entries the
// user may have set to taste), and only as a last resort as the terminal's
// own 16 or 8 colours or as attributes.

#include <array>
#include <string>
#include <string_view>

namespace map2dmf {

enum class ColourDepth { kMonochrome, kEight, kSixteen, kXterm256, kDirect };

// colorterm is the COLORTERM variable ("truecolor" and "24bit" promise
// 24-bit colour); colours the terminal description's count (2^24 for a
// direct-colour entry); canSetColours whether it can set colours at all.
ColourDepth ColourDepthFor(std::string_view colorterm, int colours, bool canSetColours);

// What the terminal description says to set attributes and colours: its
// formats for the colour numbers, empty where it has none.
struct AttributeStrings {
  std::string reset;
  std::string bold;
  std::string reverse;
  std::string underline;
  std::string foreground;  // a format taking the colour number
  std::string background;
};

class ColourSequences {
 public:
  ColourSequences(ColourDepth depth, const AttributeStrings& strings);

  // What sets the terminal to show a PC foreground on a PC background,
  // whatever it showed before.
  const std::string& sequenceFor(int foreground, int background) const {
    return sequences_[static_cast<std::size_t>((foreground & 15) * 16 + (background & 15))];
  }
  // What changes one colour only, the attributes and the other colour
  // staying; empty where the depth sets attributes with the colours (8
  // colours and none), which a change of one colour can undo.
  const std::string& foregroundFor(int colour) const { return foregrounds_[static_cast<std::size_t>(colour & 15)]; }
  const std::string& backgroundFor(int colour) const { return backgrounds_[static_cast<std::size_t>(colour & 15)]; }
  // What changes both colours, the attributes staying: the two changes in
  // one sequence where both are plain SGR sequences, else one after the
  // other; empty where either is.
  const std::string& coloursFor(int foreground, int background) const {
    return colourPairs_[static_cast<std::size_t>((foreground & 15) * 16 + (background & 15))];
  }
  ColourDepth depth() const { return depth_; }

 private:
  std::string build(int foreground, int background, const AttributeStrings& strings) const;

  ColourDepth depth_;
  std::array<std::string, 256> sequences_;
  std::array<std::string, 16> foregrounds_;
  std::array<std::string, 16> backgrounds_;
  std::array<std::string, 256> colourPairs_;
};

// A terminal description's format (the terminfo language) with its one
// number put in: by the terminfo library on POSIX hosts; on Windows, whose
// console has fixed formats, "%p1%d" is the one part there is to fill.
std::string FormatWithNumber(const std::string& format, int number);

// Two SGR sequences ("ESC [ parameters m") as one, their parameters joined;
// anything else as it is, one after the other.
std::string JoinedSgr(std::string_view first, std::string_view second);

}  // namespace map2dmf
