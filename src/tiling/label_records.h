#pragma once
// The order in which the label passes meet the label records: the counted
// labels from where the vector pass stopped, as many as the header's count
// gives in 16 bits; then the short labels from where the counted ones
// stopped, until a read comes up short. Every tile's passes, and the sweep
// that serves all tiles at once, follow the records through these walks,
// so that they see the same records.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "common/numbers.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"

namespace map2dmf {

// Hands each counted label record to visit, with whether the file held it
// whole, from the reader's current position. A 16-bit counter runs against the signed count, so the walk
// reads the count's 16 bits taken as unsigned: 65535 for a stored -1.
// Past the end of the file only zero records remain, all alike: the walk
// stops after the first record that lies wholly past it, whether or not
// the reader knew of the end before. That read set the end-of-file
// condition, so the trailing walk reads nothing, as after the full count.
template <typename Visit>
void FollowCountedLabels(SourceMapReader& reader, std::int16_t labelCount, Visit&& visit) {
  std::int32_t position = reader.CurrentPosition();
  std::int16_t recordsRead = 0;
  while (recordsRead != labelCount) {
    const LabelRecord record = reader.ReadLabel(position);
    const bool onlyZeroRecordsFollow = reader.PastEnd(position);
    const bool whole = !reader.PastEnd(Wrap32(std::int64_t{position} + kLabelRecordSize - 1));
    position = Wrap32(std::int64_t{position} + kLabelRecordSize);
    recordsRead = Wrap16(std::int64_t{recordsRead} + 1);
    visit(record, whole);
    if (onlyZeroRecordsFollow) break;
  }
}

// Hands each trailing short label record to visit, with whether the file
// held it whole, from the reader's current position. The end-of-file condition reflects the read before:
// the walk ends after the first short read, whose zero-filled record is
// still handed on; when the read before the walk was short, it reads
// nothing.
// The records the read-ahead window holds are taken from it in one go,
// the reader left as reading them one by one leaves it: a map may hold a
// million short labels.
template <typename Visit>
void FollowTrailingLabels(SourceMapReader& reader, Visit&& visit) {
  std::int32_t position = reader.CurrentPosition();
  while (!reader.AtEnd()) {
    const std::span<const std::uint8_t> windowed = reader.WindowedRecords(position, kLabelRecordSize);
    const std::size_t count = windowed.size() / kLabelRecordSize;
    if (count != 0) {
      reader.NoteRecordsRead(position, kLabelRecordSize, count);
      // Positions grow through the window; where its last record ends
      // before the file does, without wrapping, every record is whole.
      const std::int64_t lastByte = std::int64_t{position} + static_cast<std::int64_t>(count * kLabelRecordSize) - 1;
      const bool allWhole =
          lastByte <= std::numeric_limits<std::int32_t>::max() && !reader.PastEnd(static_cast<std::int32_t>(lastByte));
      for (std::size_t i = 0; i < count; ++i) {
        const bool whole = allWhole || !reader.PastEnd(Wrap32(std::int64_t{position} + kLabelRecordSize - 1));
        position = Wrap32(std::int64_t{position} + kLabelRecordSize);
        visit(DecodeShortLabelRecord(windowed.data() + i * kLabelRecordSize), whole);
      }
      continue;
    }
    const ShortLabelRecord record = reader.ReadShortLabel(position);
    const bool whole = !reader.PastEnd(Wrap32(std::int64_t{position} + kLabelRecordSize - 1));
    position = Wrap32(std::int64_t{position} + kLabelRecordSize);
    visit(record, whole);
  }
}

}  // namespace map2dmf
