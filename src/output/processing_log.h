#pragma once
// The processing log of one converted map: which picker entry was converted
// and when, then one line per tile with its file name, the point lines and
// counted-label lines written into it, and its north-west corner.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "source/selection.h"

namespace map2dmf {

// One tile's line of the log.
struct TileLogLine {
  std::string_view fileName;
  std::int32_t pointsWritten = 0;
  std::int32_t labelsWritten = 0;
  float northLat = 0;
  float westLon = 0;
};

class ProcessingLog {
 public:
  ProcessingLog(FileSystem& fileSystem, Clock& clock);
  // A log destroyed while open (a failure on the way) closes its file,
  // keeping every line written so far.
  ~ProcessingLog();
  ProcessingLog(const ProcessingLog&) = delete;
  ProcessingLog& operator=(const ProcessingLog&) = delete;

  // Creates the selection's base name + ".log" (stored upper-cased),
  // replacing one of the same name, and writes the heading line with the
  // picker entry, date and time, and the column line.
  void create(const Selection& selection);
  // The counts are exact: a count too wide for its five positions is
  // written whole after the overflow marker.
  void writeTile(const TileLogLine& line);
  // Writes out what is pending and closes the file.
  void close();

 private:
  void writeLine(std::string_view line);

  FileSystem& fileSystem_;
  Clock& clock_;
  std::unique_ptr<OutputFile> file_;
};

}  // namespace map2dmf
