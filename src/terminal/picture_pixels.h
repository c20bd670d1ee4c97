#pragma once
// The graphics screen as one image in pixels, for terminals that show
// images: all 640x350 pixels, the status line in the PC font included,
// each pixel blown up to a square of a whole number of terminal pixels.
// Sixel images go through libsixel with the PC palette as the image's own,
// so that no colour is approximated; kitty images through libchafa, whose
// pixels go as they are.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/picture_protocol.h"
#include "terminal/terminal_port.h"

struct ChafaCanvas;
struct ChafaTermInfo;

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

class PicturePixels {
 public:
  // protocol is kSixel or kKitty.
  explicit PicturePixels(PictureProtocol protocol);
  ~PicturePixels();
  PicturePixels(const PicturePixels&) = delete;
  PicturePixels& operator=(const PicturePixels&) = delete;

  // The largest whole factor by which the screen fits a window of rows
  // text rows with cells of cellHeight pixels and pixelWidth pixels across,
  // leaving the last row free so that the cursor after the image never
  // scrolls the screen; 0 when not even the screen's own size fits.
  static int ScaleToFit(int pixelWidth, int rows, int cellHeight);

  // Appends the image of pixels (640x350 PC colours), scale times its
  // size, to be written with the cursor at the top left corner of the
  // screen. The kitty image covers whole cells of cellWidth x cellHeight
  // pixels, the screen's pixels in its top left part and black around.
  void encode(std::span<const std::uint8_t> pixels, int scale, int cellWidth, int cellHeight, std::string& out);

  // What removes the images shown so far before a new one or text comes:
  // kitty keeps its images above the text; a sixel image is text's own
  // pixels and goes when the cells are written over.
  std::string_view removal() const;

 private:
  void encodeSixel(int width, int height, std::string& out);
  void encodeKitty(int width, int height, int cellWidth, int cellHeight, std::string& out);

  PictureProtocol protocol_;
  std::vector<std::uint8_t> scaled_;  // PC colours, or RGBA for kitty
  ChafaCanvas* canvas_ = nullptr;
  ChafaTermInfo* termInfo_ = nullptr;
  int canvasColumns_ = 0;
  int canvasRows_ = 0;
  int canvasCellWidth_ = 0;
  int canvasCellHeight_ = 0;
};

}  // namespace map2dmf
