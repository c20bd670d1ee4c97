// The tile picture as one image on terminals that show images: map2dmf in
// a pseudo-terminal, with the picture protocol forced or found by asking
// the terminal (the test answers as the terminal would). The image sent is
// decoded (sixel by libsixel's own decoder, kitty by joining its chunks and
// decoding the PNG file or RGB pixels they carry) and must be the screen
// model's picture of the same tile, pixel for pixel in the PC palette,
// blown up by the whole factor that fits the window and, for sixel, the
// largest image the terminal shows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/terminal_pty.h"
#include "common/grid_units.h"
#include "console/pc_palette.h"
#include "console/screen_model.h"
#include "convert/map_conversion.h"
#include "platform/fixed_clock.h"
#include "platform/posix_file_system.h"
#include "support/decoded_png.h"
#include "support/missing_tool.h"
#include "support/test_files.h"

namespace map2dmf {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first tile's picture as the screen model holds it when the tile
// waits for its key.
std::vector<std::uint8_t> FirstTilePicture(const fs::path& directory, const std::string& entry) {
  PosixFileSystem fileSystem;
  fileSystem.changeDirectory(directory.string());
  FixedClock clock({1, 1, 2000}, {12, 0, 0, 0});
  PenCarry pen;
  ScreenModel screen;
  std::vector<std::uint8_t> picture;
  struct Done {};
  screen.setKeySource([&] {
    if (screen.mode() != ScreenMode::kGraphics) return screen.pushKey("x");
    picture.assign(screen.pixels().begin(), screen.pixels().end());
    throw Done{};
  });
  try {
    ConvertMap(entry, screen, fileSystem, clock, pen);
  } catch (const Done&) {
  }
  return picture;
}

struct Image {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

std::string LastBetween(const std::string& text, const std::string& start, const std::string& end) {
  const std::size_t begin = text.rfind(start);
  if (begin == std::string::npos) return {};
  const std::size_t finish = text.find(end, begin);
  if (finish == std::string::npos) return {};
  return text.substr(begin, finish + end.size() - begin);
}

std::optional<Image> ReadPpm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  Image image;
  int maximum = 0;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  if (magic != "P6" || maximum != 255) return std::nullopt;
  image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
  for (Rgb& pixel : image.pixels) {
    pixel.red = static_cast<std::uint8_t>(in.get());
    pixel.green = static_cast<std::uint8_t>(in.get());
    pixel.blue = static_cast<std::uint8_t>(in.get());
  }
  return in ? std::optional<Image>(image) : std::nullopt;
}

// libsixel's decoder, through a PNG that ImageMagick turns into plain pixels.
std::optional<Image> DecodeSixel(const std::string& sixel, const fs::path& work) {
  std::ofstream(work / "image.six", std::ios::binary) << sixel;
  const std::string command = "sixel2png -i '" + (work / "image.six").string() + "' -o '" +
                              (work / "image.png").string() + "' && convert '" + (work / "image.png").string() + "' '" +
                              (work / "image.ppm").string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return ReadPpm(ReadFile(work / "image.ppm"));
}

// Strict base64: four characters to three bytes, "=" only at the very end.
std::optional<std::string> Base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  for (std::size_t at = 0; at < text.size(); at += 4) {
    unsigned group = 0;
    int padding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = text[at + i];
      int value = -1;
      if (c >= 'A' && c <= 'Z') value = c - 'A';
      if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
      if (c >= '0' && c <= '9') value = c - '0' + 52;
      if (c == '+') value = 62;
      if (c == '/') value = 63;
      if (c == '=' && at + 4 == text.size() && i >= 2) {
        value = 0;
        ++padding;
      } else if (padding > 0) {
        return std::nullopt;
      }
      if (value < 0) return std::nullopt;
      group = group << 6 | static_cast<unsigned>(value);
    }
    for (int i = 0; i < 3 - padding; ++i) bytes.push_back(static_cast<char>(group >> (16 - 8 * i) & 0xFF));
  }
  return bytes;
}

// The value of key in a kitty command's keys ("a=T,f=100,m=1"); empty
// when it has none.
std::string KittyKey(const std::string& control, const std::string& key) {
  std::istringstream keys(control);
  for (std::string pair; std::getline(keys, pair, ',');) {
    if (pair.starts_with(key + "=")) return pair.substr(key.size() + 1);
  }
  return {};
}

// The last kitty image: the command that transmits it names the format
// (PNG, or RGB with the size), every chunk of at most 4096 characters but
// the last says more follow, and the chunks joined are one payload in
// base64.
std::optional<Image> DecodeKitty(const std::string& output) {
  const std::size_t begin = output.rfind("\x1b_Ga=T");
  if (begin == std::string::npos) return std::nullopt;
  std::string control;
  std::string payload;
  std::size_t at = begin;
  for (bool more = true; more;) {
    if (output.compare(at, 3, "\x1b_G") != 0) return std::nullopt;
    const std::size_t end = output.find("\x1b\\", at);
    if (end == std::string::npos) return std::nullopt;
    const std::string chunk = output.substr(at + 3, end - at - 3);
    const std::size_t semicolon = chunk.find(';');
    if (semicolon == std::string::npos) return std::nullopt;
    if (control.empty()) control = chunk.substr(0, semicolon);
    EXPECT_LE(chunk.size() - semicolon - 1, 4096u);
    payload += chunk.substr(semicolon + 1);
    more = KittyKey(chunk.substr(0, semicolon), "m") == "1";
    at = end + 2;
  }
  const std::optional<std::string> bytes = Base64Decode(payload);
  if (!bytes) return std::nullopt;
  Image image;
  if (KittyKey(control, "f") == "100") {
    const DecodedPng png = DecodePng(*bytes);
    if (!png.decoded) return std::nullopt;
    image.width = png.width;
    image.height = png.height;
    for (int y = 0; y < png.height; ++y) {
      for (int x = 0; x < png.width; ++x) image.pixels.push_back(png.at(x, y));
    }
    return image;
  }
  if (KittyKey(control, "f") != "24") return std::nullopt;
  image.width = std::atoi(KittyKey(control, "s").c_str());
  image.height = std::atoi(KittyKey(control, "v").c_str());
  if (bytes->size() != static_cast<std::size_t>(image.width * image.height * 3)) return std::nullopt;
  for (std::size_t i = 0; i < bytes->size(); i += 3) {
    image.pixels.push_back({static_cast<std::uint8_t>((*bytes)[i]), static_cast<std::uint8_t>((*bytes)[i + 1]),
                            static_cast<std::uint8_t>((*bytes)[i + 2])});
  }
  return image;
}

// Every pixel of the picture as a square of scale x scale in its PC colour
// (a sixel colour is given in percent, so within 2 of it), and nothing
// more.
void ExpectPicture(const Image& image, const std::vector<std::uint8_t>& picture, int scale, int tolerance) {
  ASSERT_EQ(image.width, kScreenWidth * scale);
  ASSERT_EQ(image.height, kScreenHeight * scale);
  int wrong = 0;
  for (int y = 0; y < image.height && wrong < 5; ++y) {
    for (int x = 0; x < image.width && wrong < 5; ++x) {
      const bool inside = x < kScreenWidth * scale && y < kScreenHeight * scale;
      const int colour = inside ? picture[static_cast<std::size_t>((y / scale) * kScreenWidth + x / scale)] : 0;
      const Rgb want = PcColourRgb(colour);
      const Rgb got = image.pixels[static_cast<std::size_t>(y * image.width + x)];
      if (std::abs(got.red - want.red) > tolerance || std::abs(got.green - want.green) > tolerance ||
          std::abs(got.blue - want.blue) > tolerance) {
        ADD_FAILURE() << "pixel " << x << "," << y << " should be PC colour " << colour;
        ++wrong;
      }
    }
  }
}

class TerminalPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string build = FromEnvironment("MAP2DMF_BUILD_DIR");
    const std::string source = FromEnvironment("MAP2DMF_SOURCE_DIR");
    if (build.empty() || source.empty()) {
      return SkipOrFailWithoutTool("run through ctest, which says where the build and the sources are");
    }
    program_ = fs::path(build) / "src/app/map2dmf";
    root_ = fs::temp_directory_path() / ("map2dmf-pictures-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "maps");
    fs::create_directories(root_ / "model");
    for (const fs::path& to : {root_ / "maps", root_ / "model"}) {
      fs::copy_file(fs::path(source) / "samples/MAPFJORD.map", to / "MAPFJORD.map");
    }
    picture_ = FirstTilePicture(root_ / "model", "MAPFJORD.MAP");
    ASSERT_EQ(picture_.size(), 640u * 350u);
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs to the first tile's key wait; the output from the key after the
  // summary on.
  // pause waits before the directory is typed, as a person would.
  std::string runToFirstTile(PtyProgram& program, std::chrono::milliseconds pause = 0ms) {
    EXPECT_TRUE(program.started());
    EXPECT_TRUE(program.readUntil("directory?"));
    std::this_thread::sleep_for(pause);
    program.type("maps\r");
    EXPECT_TRUE(program.readUntil("USE"));
    program.type("\r");
    EXPECT_TRUE(program.readUntil("continue"));
    const std::size_t tileStart = program.output().size();
    program.type("x");
    program.readUntilQuiet();
    return program.output().substr(tileStart);
  }

  fs::path program_;
  fs::path root_;
  std::vector<std::uint8_t> picture_;
};

// Forced, nothing is asked: the kitty image is the window's largest, the
// sixel image no larger than a terminal that does not tell is sure to show.
TEST_F(TerminalPicturesTest, ForcedProtocolsSendThePictureScaledToFit) {
  struct Case {
    std::string protocol;
    int scale;
    int tolerance;
  };
  // 1400x1000 pixels in cells of 14x20 hold the screen twice its size,
  // with a row left below it; 1280 pixels across is more than 1000.
  for (const Case& c : {Case{"sixel", 1, 2}, Case{"kitty", 2, 0}}) {
    SCOPED_TRACE(c.protocol);
    PtyProgram program(program_, root_, {"MAP2DMF_PICTURE=" + c.protocol}, kToldPixels);
    const std::string tile = runToFirstTile(program);
    const std::optional<Image> image =
        c.protocol == "sixel" ? DecodeSixel(LastBetween(tile, "\x1bP", "\x1b\\"), root_) : DecodeKitty(tile);
    ASSERT_TRUE(image.has_value());
    ExpectPicture(*image, picture_, c.scale, c.tolerance);
  }
}

// The largest sixel image the terminal tells it shows bounds the scale;
// a terminal that tells nothing, or says it cannot tell, gets no more than
// 1000x1000. The window alone would take the screen twice its size.
TEST_F(TerminalPicturesTest, SixelImagesKeepWithinWhatTheTerminalShows) {
  const std::string attributes = "\x1b[?62;4c";
  struct Case {
    const char* what;
    std::string answer;
    int scale;
  };
  const Case cases[] = {
      {"xterm's default", "\x1b[?2;0;1000;780S" + attributes, 1},
      {"a larger limit", "\x1b[?2;0;4096;4096S" + attributes, 2},
      {"no answer", attributes, 1},
      {"an error status", "\x1b[?2;3;0S" + attributes, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PtyProgram program(program_, root_, {}, kToldPixels);
    program.answerWith(c.answer);
    const std::string tile = runToFirstTile(program);
    const std::optional<Image> image = DecodeSixel(LastBetween(tile, "\x1bP", "\x1b\\"), root_);
    ASSERT_TRUE(image.has_value());
    ExpectPicture(*image, picture_, c.scale, 2);
  }
}

// Asked, a terminal that names sixel among its abilities gets sixel, at
// the size its answers give; the answers never reach the keyboard (the
// directory typed after them is taken as it is). A terminal that speaks
// neither protocol gets cells, and no image.
TEST_F(TerminalPicturesTest, TheTerminalIsAskedAndItsAnswersAreNoKeys) {
  {
    PtyProgram program(program_, root_, {}, kNoPixels);
    program.answerWith("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[4;1000;700t\x1b[6;20;14t\x1b[?62;4;22c");
    const std::string tile = runToFirstTile(program);
    const std::optional<Image> image = DecodeSixel(LastBetween(tile, "\x1bP", "\x1b\\"), root_);
    ASSERT_TRUE(image.has_value());
    ExpectPicture(*image, picture_, 1, 2);  // 700 pixels across hold the screen once
  }
  {
    PtyProgram program(program_, root_, {}, kToldPixels);
    program.answerWith("\x1b[?1;2c");
    const std::string tile = runToFirstTile(program);
    EXPECT_NE(tile.find("File:FJORDaa.dmf"), std::string::npos);
    EXPECT_EQ(tile.find("\x1bP"), std::string::npos);
    EXPECT_EQ(tile.find("\x1b_G"), std::string::npos);
  }
}

std::string Repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// A pty that answers like a hostile terminal: sizes huge, negative or far
// too wide, answers megabytes long or never ending. The program neither
// crashes nor takes more memory than a sane picture needs (it runs under
// an address-space limit), shows the tile as an image where the sizes
// make sense and as cells where they do not, takes the directory typed
// after the answer as it was typed, and gives the terminal back when
// asked to end.
TEST_F(TerminalPicturesTest, HostileAnswersNeitherCrashNorTypeKeys) {
  // A sane run needs less than half of this; the sizes above took gigabytes.
  constexpr rlim_t kAddressSpace = rlim_t{256} << 20;
  const std::string sixelAttributes = "\x1b[?62;4c";
  enum class Shown { kCells, kSixel };
  struct Case {
    const char* what;
    std::string picture;  // MAP2DMF_PICTURE, or empty to ask the terminal
    PtyWindow window;
    std::string answer;
    Shown shown;
    int scale;
    std::chrono::milliseconds pause;
  };
  const Case cases[] = {
      {"kitty, a window of 2000000000 pixels", "", kNoPixels,
       "\x1b_Gi=31;OK\x1b\\\x1b[4;2000000000;2000000000t\x1b[6;20;14t\x1b[?62c", Shown::kCells, 0, 0ms},
      {"sixel, window and cell of 2000000000 pixels", "", kNoPixels,
       "\x1b[4;2000000000;2000000000t\x1b[6;2000000000;2000000000t" + sixelAttributes, Shown::kCells, 0, 0ms},
      {"sixel, a window 64000 pixels wide", "", kNoPixels,
       "\x1b[?2;0;64000;64000S\x1b[4;100;64000t\x1b[6;20;14t" + sixelAttributes, Shown::kSixel, 2, 0ms},
      {"kitty on a pty of 65535x65535 pixels", "kitty", {65535, 65535}, "", Shown::kCells, 0, 0ms},
      {"sixel on a pty of 65535x65535 pixels", "sixel", {65535, 65535}, "", Shown::kCells, 0, 0ms},
      {"a pty of 65535x65535 cells", "cells", {0, 0, 65535, 65535}, "", Shown::kCells, 0, 0ms},
      {"negative sizes", "", kNoPixels, "\x1b[4;-700;-1000t\x1b[6;-20;-14t" + sixelAttributes, Shown::kSixel, 1, 0ms},
      {"a megabyte of APC", "", kNoPixels, sixelAttributes + "\x1b_G" + Repeated("QUFB", 1 << 18) + "\x1b\\",
       Shown::kSixel, 1, 0ms},
      {"200 KB of DCS", "", kNoPixels, sixelAttributes + "\x1bPq" + Repeated("#0;2;0;0;0", 20000) + "\x1b\\",
       Shown::kSixel, 1, 0ms},
      {"100k parameters", "", kNoPixels, sixelAttributes + "\x1b[4;" + Repeated("1;", 100000) + "1t", Shown::kSixel, 1,
       0ms},
      {"an answer that never ends", "", kNoPixels, sixelAttributes + "\x1b_Gi=31;" + Repeated("x", 5000), Shown::kSixel,
       1, 500ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> environment;
    if (!c.picture.empty()) environment.push_back("MAP2DMF_PICTURE=" + c.picture);
    PtyProgram program(program_, root_, environment, c.window, kCanLimitMemory ? kAddressSpace : 0);
    if (!c.answer.empty()) program.answerWith(c.answer);
    // The picker and the tile come only when the directory typed was taken.
    const std::string tile = runToFirstTile(program, c.pause);
    if (c.shown == Shown::kCells) {
      EXPECT_NE(tile.find("File:FJORDaa.dmf"), std::string::npos);
      EXPECT_EQ(tile.find("\x1bP"), std::string::npos);
      EXPECT_EQ(tile.find("\x1b_G"), std::string::npos);
    } else {
      const std::optional<Image> image = DecodeSixel(LastBetween(tile, "\x1bP", "\x1b\\"), root_);
      ASSERT_TRUE(image.has_value());
      ExpectPicture(*image, picture_, c.scale, 2);
    }
    const std::size_t end = program.output().size();
    const int status = program.stop();
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(program.output().find("\x1b[?1049l", end), std::string::npos);  // the alternate screen left
  }
}

}  // namespace
}  // namespace map2dmf
