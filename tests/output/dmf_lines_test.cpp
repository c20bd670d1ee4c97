// The bulk lines of a DOS map file, laid out directly, against the same
// lines through their templates: every 16-bit value in each point field,
// and random labels at the degrees of random positions.
#include "output/dmf_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include "output/number_format.h"
#include "source/source_records.h"

namespace map2dmf {
namespace {

using Line = std::array<char, kLongestBulkLine>;

// The template gives the line without its end; the direct layouts write CR LF themselves, so it is
// added here.
std::string ThroughTemplate(const UsingTemplate& usingTemplate, std::initializer_list<TemplateValue> values) {
  return usingTemplate.apply(values) + "\r\n";
}

TEST(DmfLines, PointLinesMatchTheirTemplateForEveryValue) {
  const UsingTemplate point("#####_,#####");
  std::mt19937 random(2027);
  Line line;
  for (std::int32_t v = -32768; v <= 32767; ++v) {
    const auto value = static_cast<std::int16_t>(v);
    const auto other = static_cast<std::int16_t>(random());
    for (const auto& [px, py] : {std::pair{value, other}, std::pair{other, value}}) {
      const std::string actual(line.data(), LayOutPointLine(line.data(), px, py));
      ASSERT_EQ(actual, ThroughTemplate(point, {px, py})) << px << ", " << py;
    }
  }
}

TEST(DmfLines, VectorHeaderLinesMatchTheirTemplate) {
  const UsingTemplate header("####_,vec####");
  Line line;
  for (std::int16_t colour = 0; colour < 16; ++colour) {
    // Steps of 7 keep the run short and still reach numbers of every length, including those too
    // wide for the four positions, such as -32768.
    for (std::int32_t number = -32768; number <= 32767; number += 7) {
      const auto vector = static_cast<std::int16_t>(number);
      const std::string actual(line.data(), LayOutVectorHeaderLine(line.data(), colour, vector));
      ASSERT_EQ(actual, ThroughTemplate(header, {colour, vector})) << colour << ", " << vector;
    }
  }
}

// Degrees as the label passes make them, from any 32-bit position, or next
// to a half of the second decimal, or any float at all.
float AnyDegrees(std::mt19937_64& random) {
  // One draw serves the whole case: the two lowest bits choose the kind, and higher bits supply
  // the value.
  const std::uint64_t r = random();
  switch (r % 4) {
    case 0: return XToLongitude(static_cast<std::int32_t>(r >> 32));
    case 1: return YToLatitude(static_cast<std::int32_t>(r >> 32));
    case 2: {
      // Gives halves of the second decimal from -59999.995 to 59999.995; a remainder of 6,004,449,
      // for example, gives 4449.5 / 100 = 44.495. The step to the neighbouring float, up or down
      // by the top bit, then tests rounding close to the tie.
      const double half = (static_cast<double>((r >> 8) % 12'000'000) - 6'000'000.0 + 0.5) / 100.0;
      const float near = static_cast<float>(half);
      return std::nextafter(near, (r >> 63) ? 1e6f : -1e6f);
    }
    default: {
      const float any = std::bit_cast<float>(static_cast<std::uint32_t>(r >> 32));
      // Infinities and NaN have no decimal digits to compare, so zero takes their place.
      return std::isfinite(any) ? any : 0.0f;
    }
  }
}

// The bytes may have any value, zero included, so a layout that stopped at a zero byte would fail.
template <std::size_t N>
std::array<std::uint8_t, N> AnyText(std::mt19937_64& random) {
  std::array<std::uint8_t, N> text{};
  for (std::uint8_t& byte : text) byte = static_cast<std::uint8_t>(random());
  return text;
}

template <std::size_t N>
std::string_view TextOf(const std::array<std::uint8_t, N>& text) {
  // The length is given outright, so zero bytes stay in the view. The view points into the array,
  // which must outlive it.
  return {reinterpret_cast<const char*>(text.data()), N};
}

TEST(DmfLines, LabelLinesMatchTheirTemplates) {
  const UsingTemplate label("###.##_,####.##_,####_,&");
  const UsingTemplate shortLabel("###.##_,####.##_,&");
  std::mt19937_64 random(44);
  Line line;
  for (int i = 0; i < 200'000; ++i) {
    const float latitude = AnyDegrees(random);
    const float longitude = AnyDegrees(random);
    // Whole numbers up to 65535 are exact in a float; those from 10000 up are too wide for the
    // four positions and exercise the overflow marker.
    const auto value = static_cast<float>(random() % 65536);
    const auto text = AnyText<32>(random);
    const auto name = AnyText<11>(random);
    const std::string labelLine(line.data(), LayOutLabelLine(line.data(), latitude, longitude, value, text));
    ASSERT_EQ(labelLine, ThroughTemplate(label, {latitude, longitude, value, TextOf(text)}))
        << latitude << ", " << longitude << ", " << value;
    const std::string shortLine(line.data(), LayOutShortLabelLine(line.data(), latitude, longitude, name));
    ASSERT_EQ(shortLine, ThroughTemplate(shortLabel, {latitude, longitude, TextOf(name)}))
        << latitude << ", " << longitude;
  }
}

TEST(DmfLines, LabelDegreesAtTheEdgesOfTheirFieldsMatchTheTemplate) {
  // Zeros of both signs, halves of the last decimal, a sign that leaves
  // the digits no room, the widest values, the tiniest and the largest
  // that are scaled in one shift, and what lies just beyond them.
  const UsingTemplate shortLabel("###.##_,####.##_,&");
  const std::array<std::uint8_t, 11> name{'N', 'A', 'M', 'E'};
  for (const float degrees :
       {0.0f,     -0.0f,    0.004999f, 0.005f,     -0.005f,    -0.004f,  9.995f,   -9.995f,   99.994f,
        99.995f,  -99.994f, -99.995f,  999.99f,    999.995f,   -999.99f, 9999.99f, 9999.995f, -9999.99f,
        1.52e-5f, 1.53e-5f, -1.53e-5f, 8388607.0f, 8388608.0f, 1e-30f,   -1e-30f,  123.456f}) {
    Line line;
    const std::string shortLine(line.data(), LayOutShortLabelLine(line.data(), degrees, degrees, name));
    EXPECT_EQ(shortLine, ThroughTemplate(shortLabel, {degrees, degrees, TextOf(name)})) << degrees;
  }
}

}  // namespace
}  // namespace map2dmf
