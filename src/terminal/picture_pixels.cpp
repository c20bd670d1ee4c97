/*
 * Decides whether and how large the screen can be drawn as an image in a terminal, and turns its
 * pixels into the escape sequences that draw it. The geometry functions settle cell size and scale
 * from the window's size and the terminal's answers, an empty result meaning that no picture can
 * be shown. The encoder then enlarges the pixels into a buffer kept between calls and passes it to
 * the sixel or kitty encoding. Kitty images travel as base64 cut into chunks.
 */
#include "terminal/picture_pixels.h"

#include <algorithm>

#include "console/framebuffer.h"
#include "console/pc_palette.h"

namespace map2dmf {
namespace {

constexpr int kWidth = Framebuffer::kWidth;
constexpr int kHeight = Framebuffer::kHeight;

// Rounds up for a value of zero or more and a positive divisor: 33 by 16 gives 3, so a partly
// covered cell row counts as a whole one.
int CeilingDivide(int value, int by) { return (value + by - 1) / by; }

// Each pixel of the screen as a square of scale x scale pixels, row after
// row of an image `width` pixels wide, through what put(at, colour) does.
template <typename Put>
void ScaleUp(std::span<const std::uint8_t> pixels, int scale, int width, Put put) {
  for (int y = 0; y < kHeight * scale; ++y) {
    // Integer division repeats each source row and pixel scale times: at scale 2, x of 0 and 1
    // both read pixel 0. The scale must therefore be at least 1.
    const std::uint8_t* source = pixels.data() + static_cast<std::ptrdiff_t>(y / scale) * kWidth;
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < kWidth * scale; ++x) put(row + static_cast<std::size_t>(x), source[x / scale] & 15);
  }
}

// A cell's size from the window's pixels and cells; 0 when it makes no sense.
int CellPixels(int windowPixels, int cells) {
  // The remainder is dropped, so 10 pixels over 80 cells gives 0 and counts as making no sense.
  const int pixels = cells > 0 ? windowPixels / cells : 0;
  return pixels <= TerminalAnswers::kLargestCellPixels ? pixels : 0;
}

}  // namespace

// Sizes the terminal reports with its window win over its answers, and a reported size that makes
// no sense refuses the picture instead of falling back to them.
std::optional<PictureGeometry> PictureGeometryFor(const TerminalSize& size, const TerminalAnswers& answers) {
  if (answers.senseless) return std::nullopt;
  PictureGeometry geometry;
  int knownCellHeight = answers.cellPixelHeight;
  if (size.pixelHeight > 0) {
    knownCellHeight = CellPixels(size.pixelHeight, size.rows);
    if (knownCellHeight == 0) return std::nullopt;
  }
  if (knownCellHeight > 0) geometry.cellHeight = knownCellHeight;
  if (size.pixelWidth > 0) {
    geometry.cellWidth = CellPixels(size.pixelWidth, size.columns);
    if (geometry.cellWidth == 0) return std::nullopt;
  } else if (answers.cellPixelWidth > 0) {
    geometry.cellWidth = answers.cellPixelWidth;
  }
  // The cap bounds the loop in ScaleToFit, so the scale never exceeds kLargestScale.
  const int width = std::min(size.pixelWidth > 0 ? size.pixelWidth : answers.windowPixelWidth,
                             kWidth * TerminalAnswers::kLargestScale);
  // Too little is known to fit a scale, so the geometry keeps its default one.
  if (knownCellHeight <= 0 || width <= 0) return geometry;
  geometry.scale = PicturePixels::ScaleToFit(width, size.rows, knownCellHeight);
  if (geometry.scale == 0) return std::nullopt;
  return geometry;
}

int LargestSixelScale(const TerminalAnswers& answers) {
  const bool told = answers.sixelPixelWidth > 0 && answers.sixelPixelHeight > 0;
  // Both limits must be told; with just one, the common limit stands in for both. The result is 0
  // when not even one unscaled screen fits.
  const int width = told ? answers.sixelPixelWidth : kCommonSixelLimit;
  const int height = told ? answers.sixelPixelHeight : kCommonSixelLimit;
  return std::min({width / kWidth, height / kHeight, TerminalAnswers::kLargestScale});
}

std::optional<PictureGeometry> PictureGeometryFor(const TerminalSize& size, const TerminalAnswers& answers,
                                                  PictureProtocol protocol) {
  std::optional<PictureGeometry> geometry = PictureGeometryFor(size, answers);
  if (!geometry || protocol != PictureProtocol::kSixel) return geometry;
  geometry->scale = std::min(geometry->scale, LargestSixelScale(answers));
  if (geometry->scale == 0) return std::nullopt;
  return geometry;
}

PicturePixels::PicturePixels(PictureProtocol protocol) : protocol_(protocol) {}

// The strict comparison leaves at least one text row free: a picture that needs 25 rows does not
// fit a window of 25. Returns 0 when even scale 1 is too large.
int PicturePixels::ScaleToFit(int pixelWidth, int rows, int cellHeight) {
  int scale = 0;
  while (kWidth * (scale + 1) <= pixelWidth && CeilingDivide(kHeight * (scale + 1), cellHeight) < rows) ++scale;
  return scale;
}

std::string_view PicturePixels::removal() const {
  // Every placement on the screen, and the image data with it.
  return protocol_ == PictureProtocol::kKitty ? "\x1b_Ga=d,d=A\x1b\\" : "";
}

void PicturePixels::encode(std::span<const std::uint8_t> pixels, int scale, int /*cellWidth*/, int /*cellHeight*/,
                           std::string& out) {
  scale = std::max(scale, 1);
  const int width = kWidth * scale;
  const int height = kHeight * scale;
  scaled_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  ScaleUp(pixels, scale, width, [this](std::size_t at, std::uint8_t colour) { scaled_[at] = colour; });
  if (protocol_ == PictureProtocol::kSixel) {
    encodeSixel(width, height, out);
  } else {
    encodeKitty(width, height, out);
  }
}

namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::span<const std::uint8_t> bytes, std::string& out) {
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64[(group >> shift) & 63]);
  }
  // One or two bytes left over are padded to a full group of four: the single byte 0x4D becomes
  // "TQ==".
  const std::size_t left = bytes.size() - at;
  if (left == 0) return;
  const std::uint32_t group =
      std::uint32_t{bytes[at]} << 16 | (left == 2 ? std::uint32_t{bytes[at + 1]} << 8 : std::uint32_t{0});
  out.push_back(kBase64[(group >> 18) & 63]);
  out.push_back(kBase64[(group >> 12) & 63]);
  out.push_back(left == 2 ? kBase64[(group >> 6) & 63] : '=');
  out.push_back('=');
}

// Shows bytes of the format that control names at the cursor, which
// stays where it is. No answer is wanted (q=2): the answers would only
// come among the keys.
void AppendKittyChunks(std::string_view control, std::span<const std::uint8_t> bytes, std::string& out) {
  std::string encoded;
  encoded.reserve((bytes.size() + 2) / 3 * 4);
  AppendBase64(bytes, encoded);
  const std::string_view all(encoded);
  // The first pass runs even without data. Only the first chunk carries the control keys; m=1
  // announces another chunk and m=0 ends the series, while data that fits one chunk needs neither.
  for (std::size_t at = 0; at == 0 || at < all.size(); at += kKittyChunk) {
    const bool more = at + kKittyChunk < all.size();
    out += "\x1b_G";
    if (at == 0) {
      out += control;
      out += ",C=1,q=2";
    } else {
      out += "q=2";
    }
    if (more) out += ",m=1";
    if (!more && at > 0) out += ",m=0";
    out += ';';
    out += all.substr(at, kKittyChunk);
    out += "\x1b\\";
  }
}

}  // namespace

void AppendKittyPng(std::span<const std::uint8_t> png, std::string& out) { AppendKittyChunks("a=T,f=100", png, out); }

void AppendKittyRgb(std::span<const std::uint8_t> rgb, int width, int height, std::string& out) {
  AppendKittyChunks("a=T,f=24,s=" + std::to_string(width) + ",v=" + std::to_string(height), rgb, out);
}

}  // namespace map2dmf
