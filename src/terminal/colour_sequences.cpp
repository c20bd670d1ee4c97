/*
 * Chooses how many colours a terminal gets and builds, ahead of use, the strings that set each
 * pairing of the 16 PC colours at that depth. ColourDepthFor picks the depth, and the
 * ColourSequences constructor fills the tables that the lookups read from then on. The full
 * sequences come from build, which starts with the terminal's reset. The changes of one colour
 * come next, and the pair table last, since it joins those changes with JoinedSgr.
 */
#include "terminal/colour_sequences.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "console/pc_palette.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {
namespace {

constexpr int kDirectColours = 1 << 24;

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter too: std::tolower is undefined for a negative char.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A missing format gives an empty string, which the constructor takes to mean that the colour
// cannot be set alone.
std::string WithNumber(const std::string& format, int number) {
  if (format.empty()) return {};
  return FormatWithNumber(format, number);
}

// 24-bit colour goes in the form with semicolons, which every terminal
// that has 24-bit colour reads, and which, unlike a direct-colour
// description's own format, has no values that stand for palette entries.
std::string Direct(char layer, int pcColour) {
  // Layer '3' makes 38, the foreground, and '4' makes 48, the background: '3' with red 170, green
  // 0 and blue 0 gives "ESC [38;2;170;0;0m".
  const Rgb rgb = PcColourRgb(pcColour);
  return std::string("\x1b[") + layer + "8;2;" + std::to_string(rgb.red) + ";" + std::to_string(rgb.green) + ";" +
         std::to_string(rgb.blue) + "m";
}

}  // namespace

// The variable outranks the description, even one that cannot set colours. The counts are tested
// from the largest down, so one that falls between two steps takes the lower: 88 colours give
// kSixteen.
ColourDepth ColourDepthFor(std::string_view colorterm, int colours, bool canSetColours) {
  if (SameWord(colorterm, "truecolor") || SameWord(colorterm, "24bit")) return ColourDepth::kDirect;
  if (!canSetColours) return ColourDepth::kMonochrome;
  if (colours >= kDirectColours) return ColourDepth::kDirect;
  if (colours >= 256) return ColourDepth::kXterm256;
  if (colours >= 16) return ColourDepth::kSixteen;
  if (colours >= 8) return ColourDepth::kEight;
  return ColourDepth::kMonochrome;
}

ColourSequences::ColourSequences(ColourDepth depth, const AttributeStrings& strings) : depth_(depth) {
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 16; ++background) {
      sequences_[static_cast<std::size_t>(foreground * 16 + background)] = build(foreground, background, strings);
    }
  }
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    const auto index = static_cast<std::size_t>(colour);
    // Eight colours and monochrome have no branch here, so their entries stay empty and the loop
    // below skips all their pairs.
    if (depth == ColourDepth::kDirect) {
      foregrounds_[index] = Direct('3', colour);
      backgrounds_[index] = Direct('4', colour);
    } else if (depth == ColourDepth::kXterm256) {
      foregrounds_[index] = WithNumber(strings.foreground, NearestXterm256(rgb));
      backgrounds_[index] = WithNumber(strings.background, NearestXterm256(rgb));
    } else if (depth == ColourDepth::kSixteen) {
      foregrounds_[index] = WithNumber(strings.foreground, AnsiColourOf(colour));
      backgrounds_[index] = WithNumber(strings.background, AnsiColourOf(colour));
    }
  }
  for (int foreground = 0; foreground < 16; ++foreground) {
    for (int background = 0; background < 16; ++background) {
      const std::string& alone = foregroundFor(foreground);
      const std::string& under = backgroundFor(background);
      if (alone.empty() || under.empty()) continue;
      colourPairs_[static_cast<std::size_t>(foreground * 16 + background)] = JoinedSgr(alone, under);
    }
  }
}

namespace {

// The parameters of "ESC [ parameters m" when that is the whole sequence.
std::optional<std::string_view> SgrParameters(std::string_view sequence) {
  constexpr std::string_view kStart = "\x1b[";
  if (sequence.size() < kStart.size() + 1 || !sequence.starts_with(kStart) || sequence.back() != 'm') {
    return std::nullopt;
  }
  // The size check above keeps this length from wrapping below zero. For "ESC [31m", five
  // characters, it is 5 - 2 - 1 = 2, leaving "31". The view points into the caller's text and
  // lives no longer than that.
  const std::string_view parameters = sequence.substr(kStart.size(), sequence.size() - kStart.size() - 1);
  const bool plain = std::all_of(parameters.begin(), parameters.end(),
                                 [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0 || c == ';'; });
  if (!plain || parameters.empty()) return std::nullopt;
  return parameters;
}

}  // namespace

std::string JoinedSgr(std::string_view first, std::string_view second) {
  const auto a = SgrParameters(first);
  const auto b = SgrParameters(second);
  if (!a || !b) return std::string(first) + std::string(second);
  // "ESC [31m" and "ESC [44m" become "ESC [31;44m", eight bytes for ten.
  return "\x1b[" + std::string(*a) + ";" + std::string(*b) + "m";
}

std::string ColourSequences::build(int foreground, int background, const AttributeStrings& strings) const {
  // The reset clears bold, reverse and underline left by an earlier sequence, which the colours
  // alone would not undo.
  std::string sequence = strings.reset;
  switch (depth_) {
    case ColourDepth::kDirect: return sequence + Direct('3', foreground) + Direct('4', background);
    case ColourDepth::kXterm256:
      return sequence + WithNumber(strings.foreground, NearestXterm256(PcColourRgb(foreground))) +
             WithNumber(strings.background, NearestXterm256(PcColourRgb(background)));
    case ColourDepth::kSixteen:
      return sequence + WithNumber(strings.foreground, AnsiColourOf(foreground)) +
             WithNumber(strings.background, AnsiColourOf(background));
    case ColourDepth::kEight: {
      int ansiForeground = AnsiColourOf(foreground) & 7;
      const int ansiBackground = AnsiColourOf(background) & 7;
      // Two PC colours that eight colours cannot tell apart (dark grey on
      // black): the text stays readable in grey, or black on grey.
      if (ansiForeground == ansiBackground && foreground != background) ansiForeground = ansiBackground == 7 ? 0 : 7;
      if (foreground >= 8) sequence += strings.bold;
      return sequence + WithNumber(strings.foreground, ansiForeground) + WithNumber(strings.background, ansiBackground);
    }
    case ColourDepth::kMonochrome:
      // Colour 14 on 1 gives bold and reverse, 1 on 0 underline, and 7 on 0 the bare reset.
      if (foreground >= 8) sequence += strings.bold;
      if (background != 0) sequence += strings.reverse;
      if (foreground >= 1 && foreground <= 6) sequence += strings.underline;
      return sequence;
  }
  return sequence;
}

}  // namespace map2dmf
