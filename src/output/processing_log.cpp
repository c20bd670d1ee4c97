#include "output/processing_log.h"

#include "output/number_format.h"
#include "output/using_template.h"

namespace map2dmf {
namespace {

constexpr std::string_view kColumnLine = "File         pts   labs  lat    long";

// The tile line "& ##### ##### ###.#  ####.###" with its two count fields
// filled in beforehand, so that the counts need not pass through 16 bits.
const UsingTemplate& TileLineTemplate() {
  static const UsingTemplate parsed("& & & ###.#  ####.###");
  return parsed;
}

const UsingTemplate& CountTemplate() {
  static const UsingTemplate parsed("#####");
  return parsed;
}

// The column of a file line: the characters of code 32 or more written
// since the line began.
int ColumnOf(std::string_view line) {
  int column = 0;
  for (const char c : line) {
    if (static_cast<unsigned char>(c) >= 32) ++column;
  }
  return column;
}

// The text of a count in the log's five-position field.
std::string CountFieldText(std::int32_t count) {
  // A float holds every count below 2^24 exactly and the field writes it
  // like an integer. Larger counts have eight digits or more, which the
  // field always writes whole after its overflow marker.
  constexpr std::int32_t kExactInFloat = 1 << 24;
  if (count < kExactInFloat) return CountTemplate().apply({static_cast<float>(count)});
  return std::string("%").append(std::to_string(count));
}

void AppendZoneSeparator(std::string& line) { line.append(static_cast<std::size_t>(ZoneBlanks(ColumnOf(line))), ' '); }

}  // namespace

ProcessingLog::ProcessingLog(FileSystem& fileSystem, Clock& clock) : fileSystem_(fileSystem), clock_(clock) {}

ProcessingLog::~ProcessingLog() = default;  // the file closes itself, keeping its bytes

void ProcessingLog::create(const Selection& selection) {
  file_ = fileSystem_.createFile(selection.baseName() + ".log");
  std::string heading = "Processing log for " + selection.entry();
  AppendZoneSeparator(heading);
  heading += DateText(clock_);
  AppendZoneSeparator(heading);
  heading += TimeText(clock_);  // the clock is read a second time
  writeLine(heading);
  writeLine(kColumnLine);
  // Each line goes to the disk as it is written: should a tile file later
  // fill the disk, the log keeps every line written before.
  file_->flush();
}

void ProcessingLog::writeTile(const TileLogLine& line) {
  const std::string points = CountFieldText(line.pointsWritten);
  const std::string labels = CountFieldText(line.labelsWritten);
  writeLine(TileLineTemplate().apply(
      {line.fileName, std::string_view(points), std::string_view(labels), line.northLat, line.westLon}));
  file_->flush();
}

void ProcessingLog::close() {
  if (!file_) return;
  const std::unique_ptr<OutputFile> file = std::move(file_);
  file->close();
}

void ProcessingLog::writeLine(std::string_view line) {
  std::string text;
  text.reserve(line.size() + kLineEnd.size());
  text.append(line).append(kLineEnd);
  file_->write(text);
}

}  // namespace map2dmf
