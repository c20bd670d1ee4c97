#pragma once
// One tile's DOS map file: the eight-line header block, the vector blocks,
// the end-of-vectors line, the label lines and the short-label lines, every
// number through its output template and every line ended by CR LF.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "output/dmf_lines.h"
#include "output/write_behind.h"
#include "platform/file_system.h"

namespace map2dmf {

// The values of a tile's eight-line header block.
struct DmfHeader {
  float northLat = 0;
  float westLon = 0;
  float plotUnitsPerDegree = 0;
  float centreLat = 0;
  float centreLon = 0;
  float headerConstant = 0;
  std::string fileName;  // the name line shows its first 8 characters
};

// Lines are laid out in a buffer of the writer's own and handed to the file
// 64 KiB at a time, at offsets that are multiples of 64 KiB, so that a tile
// of a million points costs a few dozen writes to the file system and each
// write fills whole pages of the file's cache. Given a WriteBehind (its
// buffers of kBufferSize bytes), the writer hands those writes to it and
// lays out the next lines meanwhile; its failures come at a later line, or
// at the close.
class DmfWriter {
 public:
  // Once less than a line's room is left, the buffer is handed on up to the
  // next multiple of kWriteUnit in the file and the rest kept. A file's own
  // buffering lets so much pass straight through. A write that ends inside
  // a page makes the next one start there, and the kernel then caches the
  // next stretch of the file in small pieces: writing the lines out costs
  // some 60 % more than in whole units.
  static constexpr std::size_t kWriteUnit = 64 * 1024;
  static constexpr std::size_t kBufferSize = kWriteUnit + kLongestBulkLine;
  // A discarding writer's buffer: its lines are dropped a page at a time.
  static constexpr std::size_t kDiscardingUnit = 4 * 1024;

  explicit DmfWriter(FileSystem& fileSystem, WriteBehind* writeBehind = nullptr);
  // A writer whose files keep nothing, for a tile that another sweep
  // writes: the runs of points and the labels are not even laid out, the
  // rest is laid out and dropped.
  struct Discarding {};
  explicit DmfWriter(Discarding);
  // A writer destroyed while its file is open (a failure on the way) writes
  // out its buffer and closes the file, keeping every line written so far.
  ~DmfWriter();
  DmfWriter(const DmfWriter&) = delete;
  DmfWriter& operator=(const DmfWriter&) = delete;

  // Creates the file, replacing one of the same name; the file system
  // stores it under the upper-cased name.
  void create(const std::string& fileName);
  void writeHeader(const DmfHeader& header);
  // The vector marker line and the vector header line.
  void beginVector(std::int16_t colour, std::int16_t vectorNumber);
  [[gnu::always_inline]] void writePoint(std::int16_t px, std::int16_t py) { end_ = LayOutPointLine(room(), px, py); }
  // Point lines for as long as next(px, py) gives a point. The place in the
  // buffer stays in a register meanwhile: with writePoint it goes through
  // memory for every line, since the lines' bytes might overlap it.
  template <typename Next>
  [[gnu::always_inline]] void writePointsWhile(Next&& next) {
    if (discarding_) return passPoints(next);
    writeLinesWhile(next, [](char* at, std::int16_t px, std::int16_t py) { return LayOutPointLine(at, px, py); });
  }
  // The same for points that next gives only from 0 to 9999 on both axes:
  // their lines come from the table alone.
  template <typename Next>
  [[gnu::always_inline]] void writeFourDigitPointsWhile(Next&& next) {
    if (discarding_) return passPoints(next);
    writeLinesWhile(next,
                    [](char* at, std::int16_t px, std::int16_t py) { return LayOutFourDigitPointLine(at, px, py); });
  }
  void endVectors();
  void writeLabel(float latitude, float longitude, float value, const std::array<std::uint8_t, 32>& text) {
    if (!discarding_) end_ = LayOutLabelLine(room(), latitude, longitude, value, text);
  }
  void writeShortLabel(float latitude, float longitude, const std::array<std::uint8_t, 11>& name) {
    if (!discarding_) end_ = LayOutShortLabelLine(room(), latitude, longitude, name);
  }
  // Writes out what is pending and closes the file.
  void close();

 private:
  template <typename Next>
  static void passPoints(Next& next) {
    std::int16_t px = 0;
    std::int16_t py = 0;
    while (next(px, py)) {
    }
  }

  template <typename Next, typename LayOut>
  [[gnu::always_inline]] void writeLinesWhile(Next& next, LayOut layOut) {
    char* at = end_;
    char* const lastRoom = limit_ - kLongestBulkLine;
    std::int16_t px = 0;
    std::int16_t py = 0;
    while (next(px, py)) {
      if (at > lastRoom) {
        end_ = at;
        writeOutWholeUnits();
        at = end_;
      }
      at = layOut(at, px, py);
    }
    end_ = at;
  }

  // Where the next line goes, with room for the longest.
  [[gnu::always_inline]] char* room() {
    if (static_cast<std::size_t>(limit_ - end_) < kLongestBulkLine) writeOutWholeUnits();
    return end_;
  }
  void writeLine(std::string_view line);
  void writeOutWholeUnits();
  void writeOut();
  // The buffer's first size bytes, to the file or handed on; end_ at the
  // start of the buffer in hand.
  void writeOutFirst(std::size_t size);
  // Every write of this file done.
  void finishWrites();

  FileSystem* fileSystem_;  // none where discarding
  WriteBehind* writeBehind_;
  bool discarding_ = false;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<char[]> buffer_;
  char* end_ = nullptr;            // the end of the lines not yet written out
  char* limit_ = nullptr;          // the end of the buffer
  std::uint64_t handedOn_ = 0;     // bytes handed to the file so far
  std::size_t unit_ = kWriteUnit;  // the buffer holds one and the longest line
};

}  // namespace map2dmf
