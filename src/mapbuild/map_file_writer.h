#pragma once
// Writes a winAPRS map file of any size in one pass, holding only a few
// buffers: point records go straight to the file; counted and short labels,
// which the file holds after every point, go to spool files beside it; and
// the header, whose counts are known only at the end, is written last over
// the file's first 256 bytes. The map goes to a fresh scratch file beside
// the output, which holds the output against other runs, and takes its
// name only when it is complete; the spools have no names at all. So a
// failure never leaves a partial map in the output's place, nor any file
// of its own, and never touches a file it did not make.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mapbuild/map_builder.h"
#include "mapbuild/map_records.h"
#include "platform/file_system.h"

namespace map2dmf {

class MapFileWriter {
 public:
  // A map's header holds the counted labels' number in 16 bits, and the
  // map's readers take it as signed: no more than this fit.
  static constexpr std::int64_t kMostCountedLabels = 32767;

  // Creates the temporary file for path in files; Failure when it cannot,
  // as when another run is writing path.
  MapFileWriter(FileSystem& files, std::string path);
  // The same on the host's file system.
  explicit MapFileWriter(std::string path);
  // Without commit, removes every temporary file: the output is untouched.
  ~MapFileWriter();
  MapFileWriter(const MapFileWriter&) = delete;
  MapFileWriter& operator=(const MapFileWriter&) = delete;

  // The header's texts (cut to their fields, padded with zero bytes) and
  // edges; any time before commit.
  void mapType(std::string_view text);
  void mapVersion(std::string_view text);
  void fileName(std::string_view text);
  void mapName(std::string_view text);
  void mapMaker(std::string_view text);
  void edges(std::int32_t westX, std::int32_t eastX, std::int32_t northY, std::int32_t southY);

  // A polyline of at least two points: the first with code 255, the others
  // with colourCode, whose low four bits are the polyline's colour.
  void polyline(std::uint8_t colourCode, std::span<const MapPoint> points);
  // Point records already encoded (PointRecordBytes), whole polylines of
  // them, as polyline would write them.
  void pointRecords(std::span<const std::uint8_t> records);
  // A counted label (text cut or padded to 32 bytes); Failure past
  // kMostCountedLabels.
  void label(std::int32_t x, std::int32_t y, std::uint16_t value, std::string_view text);
  // A short label (name cut or padded to 11 bytes); no limit.
  void shortLabel(std::int32_t x, std::int32_t y, std::string_view name);

  std::int64_t pointRecordCount() const { return pointRecords_; }
  std::int64_t labelRecordCount() const { return labels_.records; }
  std::int64_t shortLabelRecordCount() const { return shortLabels_.records; }

  // Where the map is being written; complete, header included, once
  // finish has returned.
  const std::string& temporaryPath() const { return temporaryPath_; }
  // Copies the spooled labels after the points, writes the header with the
  // counts and closes the file; returns its size. The map is then complete
  // under temporaryPath.
  std::uint64_t finish();
  // Gives the finished map its name, replacing a regular file of that name
  // (ScratchFile::publishAs).
  void commit();

 private:
  // A scratch file written from its start through a buffer, so that a
  // million records take a few hundred writes.
  class Sink {
   public:
    Sink(std::unique_ptr<ScratchFile> file, std::string shownPath);
    void append(std::span<const std::uint8_t> bytes);
    // Writes out what is pending.
    void flush();
    ScratchFile& file() { return *file_; }
    const std::string& path() const { return path_; }

   private:
    std::string path_;
    std::unique_ptr<ScratchFile> file_;
    std::vector<std::uint8_t> pending_;
    std::uint64_t written_ = 0;
  };
  struct Spool {
    std::unique_ptr<Sink> sink;
    std::int64_t records = 0;
  };

  void start(std::string path);
  void spool(Spool& spool, std::span<const std::uint8_t> record);
  void append(Spool& spool);

  std::unique_ptr<FileSystem> hostFiles_;
  FileSystem& files_;
  std::string path_;
  std::string temporaryPath_;
  std::unique_ptr<Sink> map_;
  Spool labels_;
  Spool shortLabels_;
  std::array<std::uint8_t, kMapHeaderBytes> header_{};
  std::int64_t pointRecords_ = 0;
  bool finished_ = false;
};

}  // namespace map2dmf
