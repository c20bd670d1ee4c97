#pragma once
// The graphics screen as one image in pixels, for terminals that show
// images: all 640x350 pixels, the status line in the PC font included,
// each pixel blown up to a square of a whole number of terminal pixels.
// Sixel images carry the PC palette as the image's own, so that no colour
// is approximated (through libsixel on POSIX hosts); kitty images are PNG
// files of the PC palette (RGB on Windows), every pixel opaque and exact.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/picture_protocol.h"
#include "terminal/terminal_port.h"

namespace map2dmf {

// How the image lies on the terminal: the whole factor it is blown up by,
// and the size of the terminal's cells in pixels that it covers.
struct PictureGeometry {
  // A cell's size where the terminal does not tell: the common one.
  static constexpr int kGuessedCellWidth = 8;
  static constexpr int kGuessedCellHeight = 16;

  int scale = 1;
  int cellWidth = kGuessedCellWidth;
  int cellHeight = kGuessedCellHeight;

  friend bool operator==(const PictureGeometry&, const PictureGeometry&) = default;
};

// The image's geometry from the window's size as the kernel has it, and
// what the terminal answered where the kernel knows no pixels. A terminal
// that tells nothing of its pixels gets the screen as it is. Nothing, for
// cells instead of an image, when the screen does not fit or the sizes
// make no sense (less than a pixel or more than any font to a cell); a
// window larger than the screen blown up TerminalAnswers::kLargestScale
// times counts as that large, so that no image is larger.
std::optional<PictureGeometry> PictureGeometryFor(const TerminalSize& size, const TerminalAnswers& answers);

// The largest sixel image a terminal that does not tell is sure to show:
// xterm's default, beyond which it drops an image without a word.
inline constexpr int kCommonSixelLimit = 1000;

// The largest whole factor by which the screen stays within the sixel
// image the terminal told it shows (the common limit when it did not); 0
// when not even the screen's own size does.
int LargestSixelScale(const TerminalAnswers& answers);

// The image's geometry for the protocol: a sixel image, unlike a kitty
// one, also within the largest the terminal shows.
std::optional<PictureGeometry> PictureGeometryFor(const TerminalSize& size, const TerminalAnswers& answers,
                                                  PictureProtocol protocol);

class PicturePixels {
 public:
  // protocol is kSixel or kKitty.
  explicit PicturePixels(PictureProtocol protocol);

  // The largest whole factor by which the screen fits a window of rows
  // text rows with cells of cellHeight pixels and pixelWidth pixels across,
  // leaving the last row free so that the cursor after the image never
  // scrolls the screen; 0 when not even the screen's own size fits.
  static int ScaleToFit(int pixelWidth, int rows, int cellHeight);

  // Appends the image of pixels (640x350 PC colours), scale times its
  // size, to be written with the cursor at the top left corner of the
  // screen, which it leaves there. The terminal's cell size changes
  // nothing: both formats take the image at its own size in pixels.
  void encode(std::span<const std::uint8_t> pixels, int scale, int cellWidth, int cellHeight, std::string& out);

  // What removes the images shown so far before a new one or text comes:
  // kitty keeps its images above the text; a sixel image is text's own
  // pixels and goes when the cells are written over.
  std::string_view removal() const;

 private:
  void encodeSixel(int width, int height, std::string& out);
  void encodeKitty(int width, int height, std::string& out);

  PictureProtocol protocol_;
  std::vector<std::uint8_t> scaled_;  // PC colours, a byte a pixel
  std::vector<std::uint8_t> png_;
};

// The kitty graphics commands that show a PNG file at the cursor, which
// stays where it is: the file in base64, cut into chunks of at most
// kKittyChunk characters, each but the last saying that more follow.
inline constexpr std::size_t kKittyChunk = 4096;
void AppendKittyPng(std::span<const std::uint8_t> png, std::string& out);
// The same for width x height pixels of three bytes each, row after row.
void AppendKittyRgb(std::span<const std::uint8_t> rgb, int width, int height, std::string& out);

}  // namespace map2dmf
