// The map builder stands in for real map files in every test, so its own
// layout is pinned down here.
#include "mapbuild/map_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace map2dmf {
namespace {

TEST(MapBuilder, LaysOutHeaderAndRecordsBigEndian) {
  const auto bytes = MapBuilder()
                         .mapType("ABCDEF")
                         .edges(1, 2, 3, -1)
                         .polyline(19, {{0x01020304, 5}, {6, 7}})
                         .label(8, 9, 0xA0B0, "T")
                         .shortLabel(10, 11, "NAME")
                         .trailingBytes("zz")
                         .bytes();
  // A 256-byte header, two points of 10 bytes, one label and one short label of 44 bytes each, and
  // the two trailing bytes.
  ASSERT_EQ(bytes.size(), 256u + 2 * 10 + 44 + 44 + 2);
  // The six-letter type is cut to four letters and followed by a zero byte.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), std::string("ABCD\0", 5));
  EXPECT_EQ(bytes[87], 1);
  // The edges are four big-endian 32-bit numbers: the first ends at byte 87 and the fourth, -1,
  // begins at byte 96.
  EXPECT_EQ(bytes[96], 0xFF);
  EXPECT_EQ(bytes[111], 2);  // pointCount
  EXPECT_EQ(bytes[115], 1);  // label field
  const std::vector<std::uint8_t> firstPoint(bytes.begin() + 256, bytes.begin() + 266);
  EXPECT_EQ(firstPoint, (std::vector<std::uint8_t>{255, 0, 1, 2, 3, 4, 0, 0, 0, 5}));
  // A line's first point begins with 255; the next one begins with the number given to polyline.
  EXPECT_EQ(bytes[266], 19);
  EXPECT_EQ(bytes[276 + 10], 0xA0);
  EXPECT_EQ(bytes[276 + 12], 'T');
  EXPECT_EQ(bytes[320 + 10], 'N');
  EXPECT_EQ(bytes[364], 'z');
}

TEST(MapBuilder, CountsCanBeOverridden) {
  const auto bytes = MapBuilder().point(0, 0, 0).pointCount(-7).labelField(0x00010000).bytes();
  // As a big-endian 32-bit number -7 is FF FF FF F9, in bytes 108 to 111.
  EXPECT_EQ(bytes[108], 0xFF);
  EXPECT_EQ(bytes[111], 0xF9);
  EXPECT_EQ(bytes[113], 1);
  EXPECT_EQ(bytes[115], 0);
  EXPECT_EQ(MapUnitsX(125), 1'980'000);
  EXPECT_EQ(MapUnitsY(49), 1'476'000);
}

}  // namespace
}  // namespace map2dmf
