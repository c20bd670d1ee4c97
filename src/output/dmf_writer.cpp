#include "output/dmf_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "output/number_format.h"
#include "output/using_template.h"

namespace map2dmf {
namespace {

// The templates are parsed once and kept for the run.
const UsingTemplate& LatitudeTemplate() {  // three integer positions
  static const UsingTemplate parsed("###.####_,");
  return parsed;
}
const UsingTemplate& LongitudeTemplate() {  // four integer positions
  static const UsingTemplate parsed("####.####_,");
  return parsed;
}
const UsingTemplate& ScaleTemplate() {
  static const UsingTemplate parsed("#####.##_,");
  return parsed;
}
constexpr std::string_view kReservedLine = "0,Reservd";
constexpr std::string_view kVectorMarker = "   0,   0";
constexpr std::string_view kEndOfVectors = "   0,  -1";

// "*" and the first 8 characters of the file name.
std::string NameLineFor(const std::string& fileName) { return std::string("*").append(fileName, 0, 8); }

// What a discarding writer's files are given goes nowhere.
class DroppedFile final : public OutputFile {
 public:
  void write(std::string_view) override {}
  void flush() override {}
  void close() override {}
};

}  // namespace

DmfWriter::DmfWriter(FileSystem& fileSystem, WriteBehind* writeBehind)
    : fileSystem_(&fileSystem), writeBehind_(writeBehind) {}

// A small buffer, soon in cache.
DmfWriter::DmfWriter(Discarding)
    : fileSystem_(nullptr), writeBehind_(nullptr), discarding_(true), unit_(kDiscardingUnit) {}

DmfWriter::~DmfWriter() {
  if (!file_) return;
  // On the way out of a failure: whatever fails now was reported already,
  // or will be by what is failing. The file closes itself, keeping its bytes.
  // Written here, not handed on: a failure handed on before would refuse it.
  if (writeBehind_) writeBehind_->finishQuietly();
  try {
    const std::string_view pending(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get()));
    end_ = buffer_.get();
    if (!pending.empty()) file_->write(pending);
  } catch (const std::exception&) {
  }
}

void DmfWriter::create(const std::string& fileName) {
  if (file_) {
    // The file before closes itself with every line.
    writeOut();
    finishWrites();
  }
  file_ = fileSystem_ ? fileSystem_->createFile(fileName) : std::make_unique<DroppedFile>();
  if (!buffer_) {
    buffer_ =
        writeBehind_ ? writeBehind_->emptyBuffer() : std::make_unique_for_overwrite<char[]>(unit_ + kLongestBulkLine);
  }
  end_ = buffer_.get();
  limit_ = buffer_.get() + unit_ + kLongestBulkLine;
  handedOn_ = 0;
}

void DmfWriter::writeHeader(const DmfHeader& header) {
  // The centre pair takes the widths of the corner pair the other way round.
  writeLine(LatitudeTemplate().apply({header.northLat}));
  writeLine(LongitudeTemplate().apply({header.westLon}));
  writeLine(ScaleTemplate().apply({header.plotUnitsPerDegree}));
  writeLine(LongitudeTemplate().apply({header.centreLat}));
  writeLine(LatitudeTemplate().apply({header.centreLon}));
  writeLine(ScaleTemplate().apply({header.headerConstant}));
  writeLine(kReservedLine);
  writeLine(NameLineFor(header.fileName));
}

void DmfWriter::beginVector(std::int16_t colour, std::int16_t vectorNumber) {
  writeLine(kVectorMarker);
  end_ = LayOutVectorHeaderLine(room(), colour, vectorNumber);
}

void DmfWriter::endVectors() { writeLine(kEndOfVectors); }

void DmfWriter::close() {
  if (!file_) return;
  // Released first: should the last write-out fail, the file is still
  // closed on the way out with what it holds.
  std::unique_ptr<OutputFile> file = std::move(file_);
  const std::string_view pending(buffer_.get(), static_cast<std::size_t>(end_ - buffer_.get()));
  end_ = buffer_.get();
  if (writeBehind_) writeBehind_->finish();
  if (!pending.empty()) file->write(pending);
  file->close();
}

// A line of any length, with its line end; the header block's lines are
// made as text by their templates.
void DmfWriter::writeLine(std::string_view line) {
  if (line.size() + kLineEnd.size() > kLongestBulkLine) {
    writeOut();
    finishWrites();
    file_->write(line);
    file_->write(kLineEnd);
    handedOn_ += line.size() + kLineEnd.size();
    return;
  }
  char* at = room();
  at = std::copy(line.begin(), line.end(), at);
  end_ = std::copy(kLineEnd.begin(), kLineEnd.end(), at);
}

// The buffer is emptied before the write, so that a write that fails is
// not tried again on the way out: the file ends where it failed.
void DmfWriter::writeOutWholeUnits() {
  const auto pending = static_cast<std::size_t>(end_ - buffer_.get());
  const auto kept = static_cast<std::size_t>((handedOn_ + pending) % unit_);
  const std::size_t whole = pending - kept;
  if (writeBehind_) {
    // The rest goes to the start of a fresh buffer.
    std::unique_ptr<char[]> next = writeBehind_->emptyBuffer();
    std::memcpy(next.get(), buffer_.get() + whole, kept);
    std::swap(next, buffer_);
    limit_ = buffer_.get() + kBufferSize;
    end_ = buffer_.get() + kept;
    handedOn_ += whole;
    writeBehind_->handOn(*file_, std::move(next), whole);
    return;
  }
  end_ = buffer_.get();
  file_->write(std::string_view(buffer_.get(), whole));
  handedOn_ += whole;
  std::memmove(buffer_.get(), buffer_.get() + whole, kept);
  end_ = buffer_.get() + kept;
}

void DmfWriter::writeOut() {
  const auto pending = static_cast<std::size_t>(end_ - buffer_.get());
  if (pending == 0) return;
  writeOutFirst(pending);
}

void DmfWriter::writeOutFirst(std::size_t size) {
  handedOn_ += size;
  if (writeBehind_) {
    std::unique_ptr<char[]> next = writeBehind_->emptyBuffer();
    std::swap(next, buffer_);
    limit_ = buffer_.get() + kBufferSize;
    end_ = buffer_.get();
    writeBehind_->handOn(*file_, std::move(next), size);
    return;
  }
  end_ = buffer_.get();
  file_->write(std::string_view(buffer_.get(), size));
}

void DmfWriter::finishWrites() {
  if (writeBehind_) writeBehind_->finish();
}

}  // namespace map2dmf
