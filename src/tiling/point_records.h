#pragma once
// The order in which a vector pass meets the records of the points area,
// whatever it does with them: from position 257 while the position lies
// within the header's count, each record either a polyline start (code
// 255), taken together with the record after it as the polyline's second
// point however the count stands, or a further point. Every tile's pass,
// and the sweep that serves all tiles at once, follow the records through
// this one walk, so that they see the same records.

#include <algorithm>
#include <cstdint>
#include <span>

#include "common/numbers.h"
#include "source/source_map_reader.h"
#include "source/source_records.h"

namespace map2dmf {

inline constexpr std::int32_t kFirstPointPosition = kHeaderSize + 1;
inline constexpr std::uint8_t kPolylineStart = 255;

// The last position at which a record of the points area may start: the
// count's records times 10 past the header, in 32-bit wrap-around.
inline std::int32_t PointsEndPosition(const SourceHeader& header) {
  return Wrap32(std::int64_t{header.pointCount} * kPointRecordSize + kHeaderSize);
}

// Whether the walk meets any record at all.
inline bool PointsAreaHoldsRecords(const SourceHeader& header) {
  return kFirstPointPosition <= PointsEndPosition(header);
}

namespace detail {

// Whether the file held the record at position whole, after reading it.
inline bool HeldWhole(const SourceMapReader& reader, std::int32_t position, int size) {
  return !reader.PastEnd(Wrap32(std::int64_t{position} + size - 1));
}

// A follower that keeps account of the records themselves may take each
// record read by itself with whether the file held it whole, in place of
// start and further: startSingly(first, firstWhole, second, secondWhole),
// furtherSingly(point, whole). And after they are handed on, the bytes of
// each run of records taken from the window, all of which the file holds
// whole: tookRun(records, count).
template <typename Follower>
void TellRun(Follower& follower, const std::uint8_t* records, std::size_t count) {
  if constexpr (requires { follower.tookRun(records, count); }) follower.tookRun(records, count);
}
template <typename Follower>
void StartSingly(Follower& follower, const PointRecord& first, bool firstWhole, const PointRecord& second,
                 bool secondWhole) {
  if constexpr (requires { follower.startSingly(first, firstWhole, second, secondWhole); }) {
    follower.startSingly(first, firstWhole, second, secondWhole);
  } else {
    follower.start(first, second);
  }
}
template <typename Follower>
void FurtherSingly(Follower& follower, const PointRecord& point, bool whole) {
  if constexpr (requires { follower.furtherSingly(point, whole); }) {
    follower.furtherSingly(point, whole);
  } else {
    follower.further(point);
  }
}

// One record read by itself (with its second point, for a polyline start);
// the position of the next.
template <typename Follower>
std::int32_t FollowPointRecordAt(SourceMapReader& reader, std::int32_t position, Follower& follower) {
  const std::int32_t at = position;
  const PointRecord record = reader.ReadPoint(position);
  position = Wrap32(std::int64_t{position} + kPointRecordSize);
  if (record.code == kPolylineStart) {
    const std::int32_t secondAt = position;
    const PointRecord second = reader.ReadPoint(position);
    position = Wrap32(std::int64_t{position} + kPointRecordSize);
    StartSingly(follower, record, HeldWhole(reader, at, kPointRecordSize), second,
                HeldWhole(reader, secondAt, kPointRecordSize));
  } else {
    FurtherSingly(follower, record, HeldWhole(reader, at, kPointRecordSize));
  }
  return position;
}

// The records that the reader's window holds from position on, up to the
// end position, decoded in place: the same steps as record by record, with
// the reader told once at the end what was read. A polyline start whose
// second point lies past the window is left for FollowPointRecordAt. The
// view holds at least two records, so at least one is always taken.
template <typename Follower>
std::int32_t FollowWindowedPointRecords(SourceMapReader& reader, std::span<const std::uint8_t> windowed,
                                        std::int32_t position, std::int32_t endPosition, Follower& follower) {
  const std::size_t held = windowed.size() / kPointRecordSize;
  const auto withinEnd = static_cast<std::size_t>((std::int64_t{endPosition} - position) / kPointRecordSize + 1);
  const std::size_t starts = std::min(held, withinEnd);
  const std::uint8_t* const bytes = windowed.data();
  std::size_t taken = 0;
  while (taken < starts) {
    const std::uint8_t* const at = bytes + taken * kPointRecordSize;
    if (at[0] == kPolylineStart) {
      if (taken + 1 == held) break;
      taken += 2;
      follower.start(DecodePointRecord(at), DecodePointRecord(at + kPointRecordSize));
    } else {
      ++taken;
      follower.further(DecodePointRecord(at));
    }
  }
  reader.NoteRecordsRead(position, kPointRecordSize, taken);
  TellRun(follower, bytes, taken);
  return Wrap32(std::int64_t{position} + static_cast<std::int64_t>(taken * kPointRecordSize));
}

}  // namespace detail

// Rewinds the reader to its after-header state and hands every record of
// the points area, in file order, to the follower:
//   follower.start(first, second) for a polyline start and its second point;
//   follower.further(point) for any other record;
//   follower.ranThrough() after each run of records, every few thousand.
// Past the end of the file every record reads as zeros: a further point at
// x = y = 0, which leaves the pen and the colour as any number of them
// would. So the walk stops after the first record that lies wholly past the
// end, however far the count reaches, and whether or not the reader knew
// of the end before it read there; the reader is then at its end as the
// full count would leave it.
template <typename Follower>
void FollowPointRecords(SourceMapReader& reader, const SourceHeader& header, Follower& follower) {
  reader.RewindToPoints();
  std::int32_t position = kFirstPointPosition;
  const std::int32_t endPosition = PointsEndPosition(header);
  while (position <= endPosition) {
    const std::span<const std::uint8_t> windowed = reader.WindowedRecords(position, kPointRecordSize);
    if (windowed.size() >= 2 * kPointRecordSize) {
      position = detail::FollowWindowedPointRecords(reader, windowed, position, endPosition, follower);
    } else {
      const std::int32_t recordPosition = position;
      position = detail::FollowPointRecordAt(reader, position, follower);
      if (reader.PastEnd(recordPosition)) break;
    }
    follower.ranThrough();
  }
}

}  // namespace map2dmf
