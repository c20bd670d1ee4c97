#include "terminal/picture_pixels.h"

#include <png.h>
#include <sixel.h>

#include <algorithm>
#include <array>

#include "common/failure.h"
#include "console/framebuffer.h"
#include "console/pc_palette.h"

namespace map2dmf {
namespace {

constexpr int kWidth = Framebuffer::kWidth;
constexpr int kHeight = Framebuffer::kHeight;

int CeilingDivide(int value, int by) { return (value + by - 1) / by; }

// Each pixel of the screen as a square of scale x scale pixels, row after
// row of an image `width` pixels wide, through what put(at, colour) does.
template <typename Put>
void ScaleUp(std::span<const std::uint8_t> pixels, int scale, int width, Put put) {
  for (int y = 0; y < kHeight * scale; ++y) {
    const std::uint8_t* source = pixels.data() + static_cast<std::ptrdiff_t>(y / scale) * kWidth;
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < kWidth * scale; ++x) put(row + static_cast<std::size_t>(x), source[x / scale] & 15);
  }
}

int AppendSixel(char* data, int size, void* target) {
  static_cast<std::string*>(target)->append(data, static_cast<std::size_t>(size));
  return 0;
}

// A cell's size from the window's pixels and cells; 0 when it makes no sense.
int CellPixels(int windowPixels, int cells) {
  const int pixels = cells > 0 ? windowPixels / cells : 0;
  return pixels <= TerminalAnswers::kLargestCellPixels ? pixels : 0;
}

}  // namespace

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
  const int width = std::min(size.pixelWidth > 0 ? size.pixelWidth : answers.windowPixelWidth,
                             kWidth * TerminalAnswers::kLargestScale);
  if (knownCellHeight <= 0 || width <= 0) return geometry;
  geometry.scale = PicturePixels::ScaleToFit(width, size.rows, knownCellHeight);
  if (geometry.scale == 0) return std::nullopt;
  return geometry;
}

int LargestSixelScale(const TerminalAnswers& answers) {
  const bool told = answers.sixelPixelWidth > 0 && answers.sixelPixelHeight > 0;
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

// The PC palette is the image's palette and the pixels are its indices, so
// libsixel neither picks colours nor dithers.
void PicturePixels::encodeSixel(int width, int height, std::string& out) {
  std::array<unsigned char, 48> palette{};
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    palette[static_cast<std::size_t>(3 * colour)] = rgb.red;
    palette[static_cast<std::size_t>(3 * colour + 1)] = rgb.green;
    palette[static_cast<std::size_t>(3 * colour + 2)] = rgb.blue;
  }
  sixel_output_t* output = nullptr;
  sixel_dither_t* dither = nullptr;
  if (SIXEL_FAILED(sixel_output_new(&output, AppendSixel, &out, nullptr))) throw Failure("Out of memory");
  if (SIXEL_FAILED(sixel_dither_new(&dither, 16, nullptr))) {
    sixel_output_unref(output);
    throw Failure("Out of memory");
  }
  sixel_dither_set_palette(dither, palette.data());
  sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
  sixel_dither_set_diffusion_type(dither, SIXEL_DIFFUSE_NONE);
  sixel_output_set_palette_type(output, SIXEL_PALETTETYPE_RGB);
  const SIXELSTATUS status = sixel_encode(scaled_.data(), width, height, 8, dither, output);
  sixel_dither_unref(dither);
  sixel_output_unref(output);
  if (SIXEL_FAILED(status)) throw Failure("Out of memory");
}

// The image goes blown up already, not at its own size for the terminal
// to scale: the terminal scales to a box of whole cells, which a square of
// whole pixels per pixel fits only where the cells happen to divide it,
// and smooths as it likes. A PNG file of the 16 colours at 4 bits a pixel
// is a small part of the pixels in RGB, however large the scale.
void PicturePixels::encodeKitty(int width, int height, std::string& out) {
  std::array<std::uint8_t, 48> colourMap{};
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb rgb = PcColourRgb(colour);
    colourMap[static_cast<std::size_t>(3 * colour)] = rgb.red;
    colourMap[static_cast<std::size_t>(3 * colour + 1)] = rgb.green;
    colourMap[static_cast<std::size_t>(3 * colour + 2)] = rgb.blue;
  }
  // libpng's simplified interface: no jumps out of its error handling.
  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(width);
  description.height = static_cast<png_uint_32>(height);
  description.format = PNG_FORMAT_RGB_COLORMAP;
  description.flags = PNG_IMAGE_FLAG_FAST;  // a frame's time counts more than its bytes
  description.colormap_entries = 16;
  png_.resize(PNG_IMAGE_PNG_SIZE_MAX(description));
  png_alloc_size_t size = png_.size();
  const int written =
      png_image_write_to_memory(&description, png_.data(), &size, 0, scaled_.data(), width, colourMap.data());
  png_image_free(&description);
  if (!written) throw Failure("Out of memory");
  AppendKittyPng(std::span(png_).first(size), out);
}

namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64(std::span<const std::uint8_t> bytes, std::string& out) {
  std::size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const std::uint32_t group = std::uint32_t{bytes[at]} << 16 | std::uint32_t{bytes[at + 1]} << 8 | bytes[at + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kBase64[(group >> shift) & 63]);
  }
  const std::size_t left = bytes.size() - at;
  if (left == 0) return;
  const std::uint32_t group =
      std::uint32_t{bytes[at]} << 16 | (left == 2 ? std::uint32_t{bytes[at + 1]} << 8 : std::uint32_t{0});
  out.push_back(kBase64[(group >> 18) & 63]);
  out.push_back(kBase64[(group >> 12) & 63]);
  out.push_back(left == 2 ? kBase64[(group >> 6) & 63] : '=');
  out.push_back('=');
}

}  // namespace

// No answer is wanted (q=2): the answers would only come among the keys.
void AppendKittyPng(std::span<const std::uint8_t> png, std::string& out) {
  std::string encoded;
  encoded.reserve((png.size() + 2) / 3 * 4);
  AppendBase64(png, encoded);
  const std::string_view all(encoded);
  for (std::size_t at = 0; at == 0 || at < all.size(); at += kKittyChunk) {
    const bool more = at + kKittyChunk < all.size();
    out += at == 0 ? "\x1b_Ga=T,f=100,C=1,q=2" : "\x1b_Gq=2";
    if (more) out += ",m=1";
    if (!more && at > 0) out += ",m=0";
    out += ';';
    out += all.substr(at, kKittyChunk);
    out += "\x1b\\";
  }
}

}  // namespace map2dmf
