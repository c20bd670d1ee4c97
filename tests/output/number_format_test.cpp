/*
 * Compares the texts that templates, free-form numbers, zone blanks and clock fields give with
 * fixed expected texts. Most tests walk a table of cases, each pairing a value or a finished
 * result with its text; where blanks are shown as "·", Blanks turns the expected text into real
 * blanks before the comparison. The template tests also play one number kind against another,
 * since a 16-bit integer and a float of the same value must give one text. Refusals go through
 * ExpectFailure, which checks the message of the Failure thrown.
 */
#include "output/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/grid_units.h"
#include "common/numbers.h"
#include "platform/fixed_clock.h"

namespace map2dmf {

// Googletest finds this by the argument's namespace, so it has to stay outside the unnamed
// namespace below. The value reads as digits times ten to the exponent: {true, "25", -2} prints as
// -25e-2, which is -0.25.
void PrintTo(const DecimalDigits& number, std::ostream* out) {
  *out << (number.negative ? "-" : "+") << number.digits << "e" << number.exponent;
}

namespace {

// Expected texts are written with "·" for each blank, as they read best.
std::string Blanks(std::string_view shown) {
  // In UTF-8 the dot takes more than one byte, so it is matched and skipped as a string; comparing
  // single chars would leave stray bytes in the text.
  const std::string_view dot = "·";
  std::string text;
  for (std::size_t i = 0; i < shown.size();) {
    // Near the end substr gives a shorter piece, which simply doesn't match, so the loop needs no
    // bounds check of its own.
    if (shown.substr(i, dot.size()) == dot) {
      text.push_back(' ');
      i += dot.size();
    } else {
      text.push_back(shown[i++]);
    }
  }
  return text;
}

// Gives a literal the 16-bit type, which picks the integer kind of value instead of the float one.
// Values outside -32768 to 32767 would wrap.
std::int16_t I16(int value) { return static_cast<std::int16_t>(value); }

// The plot units per degree as a tile's header writes them.
const std::string kPlotUnitsLine = "·" + std::to_string(kPlotUnitsPerDegree) + ".00,";

// The views don't own their text: they point at literals or at kPlotUnitsLine, which outlive the
// table.
struct TemplateCase {
  std::string_view templateText;
  std::vector<TemplateValue> values;
  std::string_view shown;
};

TEST(UsingTemplate, WritesValuesIntoFields) {
  using namespace std::string_view_literals;
  // A number is set to the right in the places before the point, and its sign takes one of them:
  // 47 in "###.####" gets one blank, while -120.5 needs four places, so it is written whole behind
  // "%". 35.125 is exact in binary and rounds up to 35.13, but 0.005f lies just under the half and
  // gives 0.00. The sv suffix keeps the length of "A\0B", which would otherwise end at the zero
  // byte. In "_##_&.#" the point before the last "#" is plain text, so 7 follows it as a whole
  // number.
  const std::vector<TemplateCase> cases = {
      // Header lines of a tile file.
      {"###.####_,", {47.0f}, "·47.0000,"},
      {"###.####_,", {0.5f}, "··0.5000,"},
      {"###.####_,", {99.99996f}, "100.0000,"},  // carry through nines gains a digit
      {"###.####_,", {-120.5f}, "%-120.5000,"},
      {"###.####_,", {89.07322f}, "·89.0732,"},
      {"###.####_,", {120.25f}, "120.2500,"},
      {"###.####_,", {-100.25f}, "%-100.2500,"},
      {"####.####_,", {122.6667f}, "·122.6667,"},
      {"####.####_,", {-3.5f}, "··-3.5000,"},
      {"#####.##_,", {static_cast<float>(kPlotUnitsPerDegree)}, kPlotUnitsLine},
      {"#####.##_,", {30.0f}, "···30.00,"},
      // Vector headers and points.
      {"####_,vec####", {I16(14), I16(3)}, "··14,vec···3"},
      {"####_,vec####", {I16(14), I16(12345)}, "··14,vec%12345"},
      {"#####_,#####", {I16(123), I16(456)}, "··123,··456"},
      {"#####_,#####", {I16(-12), I16(0)}, "··-12,····0"},
      {"#####_,#####", {I16(32767), I16(-32768)}, "32767,%-32768"},
      // Labels: rounding on the float's actual value, halves away from zero.
      {"###.##_,####.##_,####_,&", {35.125f, -0.004f, 65535.0f, "ABC"sv}, "·35.13,··-0.00,%65535,ABC"},
      {"###.##_,####.##_,&", {0.005f, 179.996f, "ABC"sv}, "··0.00,·180.00,ABC"},
      {"###.##_,####.##_,####_,&", {-35.125f, 0.006f, 1234.0f, "A\0B  "sv}, "-35.13,···0.01,1234,A\0B··"sv},
      {"###.##_,####.##_,####_,&", {44.831196f, 89.503113f, 10000.0f, "X"sv}, "·44.83,··89.50,%10000,X"},
      {"###.##_", {I16(12)}, "·12.00"},
      // Tile line of the processing log.
      {"& ##### ##### ###.#  ####.###",
       {"LAKESaa.dmf"sv, I16(1234), I16(17), 45.0f, 76.66667f},
       "LAKESaa.dmf··1234····17··45.0····76.667"},
      {"& ##### ##### ###.#  ####.###",
       {"LAKESba.dmf"sv, I16(-25536), I16(105), 44.0f, -135.5f},
       "LAKESba.dmf·%-25536···105··44.0··-135.500"},
      // Walking the template: fewer values stop at the next field, more
      // values start it over, "_" quotes the next character.
      {"##_,##", {I16(1)}, "·1,"},
      {"<##>", {I16(1), I16(2), I16(3)}, "<·1><·2><·3>"},
      {"_##_&.#", {I16(5), I16(7)}, "#5&.7"},
      {"##.", {2.5f}, "·3."},
      {"#.##", {-0.5f}, "-.50"},
      {"#", {123456789.0f}, "%123456792"},
      {"###.#", {}, ""},
      {"&&", {""sv, "x"sv}, "x"},
  };
  for (const TemplateCase& c : cases) {
    const UsingTemplate usingTemplate(c.templateText);
    EXPECT_EQ(usingTemplate.apply(c.values), Blanks(c.shown)) << c.templateText;
  }
  EXPECT_EQ(ApplyTemplate(UsingTemplate("#####_,#####"), {I16(1), I16(739)}), Blanks("····1,··739"));
}

// 16-bit integers in fields without a point take a shorter way than other
// numbers; a float holding the same whole number takes the general one, so
// the two must read alike in every field width, alone and in whole lines.
TEST(UsingTemplate, IntegersReadAsFloatsOfTheSameValue) {
  // The widths run from one place, where most values overflow into "%", through six, which -32768
  // just fills, to 40, far wider than a 16-bit number.
  const std::vector<std::string> templates = {"#",     "##",     "###",        "####",
                                              "#####", "######", "<########>", std::string(40, '#')};
  for (const std::string& text : templates) {
    const UsingTemplate usingTemplate(text);
    // The counter is an int so that it can pass 32767 and end the loop. A float holds these whole
    // numbers exactly, so both sides start from the same value.
    for (int value = -32768; value <= 32767; ++value) {
      ASSERT_EQ(usingTemplate.apply({I16(value)}), usingTemplate.apply({static_cast<float>(value)}))
          << text << " " << value;
    }
  }
  const UsingTemplate point("#####_,#####");
  const UsingTemplate header("_:####_,vec####_;");
  for (int i = 0; i < 65536; ++i) {
    // Both factors are odd, so modulo 65536 the products repeat no value within the 65536 steps,
    // and the two factors pair the values differently. The products outgrow 32 bits, hence the
    // 64-bit i.
    const std::int16_t a = Wrap16(std::int64_t{i} * 7919);
    const std::int16_t b = Wrap16(std::int64_t{i} * 104729 + 3);
    ASSERT_EQ(point.apply({a, b}), point.apply({static_cast<float>(a), static_cast<float>(b)})) << a << "," << b;
    ASSERT_EQ(header.apply({a, b}), header.apply({static_cast<float>(a), static_cast<float>(b)})) << a << "," << b;
  }
}

// Zero in every numeric field shows each field at its width: blanks, then
// "0", then the point and decimals.
TEST(UsingTemplate, NumericFieldWidthsOfTheProgramsTemplates) {
  // The texts here hold real blanks and are compared as they stand, without Blanks. The empty
  // string_view fills the "&" field; in the log line, leaving it out would hand a number to "&",
  // which is refused.
  struct Case {
    std::string_view templateText;
    std::vector<TemplateValue> values;
    std::string_view text;
  };
  const float zero = 0.0f;
  for (const Case& c :
       {Case{"###.####_,", {zero}, "  0.0000,"}, Case{"####.####_,", {zero}, "   0.0000,"},
        Case{"#####.##_,", {zero}, "    0.00,"},
        Case{"####_,vec####", {std::int16_t{0}, std::int16_t{0}}, "   0,vec   0"},
        Case{"#####_,#####", {std::int16_t{0}, std::int16_t{0}}, "    0,    0"},
        Case{"###.##_,####.##_,####_,&", {zero, zero, zero, std::string_view()}, "  0.00,   0.00,   0,"},
        Case{"###.##_,####.##_,&", {zero, zero, std::string_view()}, "  0.00,   0.00,"},
        Case{"& ##### ##### ###.#  ####.###",
             {std::string_view(), zero, zero, zero, zero},
             "     0     0   0.0     0.000"}}) {
    EXPECT_EQ(UsingTemplate(c.templateText).apply(c.values), c.text) << c.templateText;
  }
}

// Takes a callable without arguments. An exception of another type is not caught here and fails
// the test through googletest.
void ExpectFailure(const auto& action, std::string_view message) {
  try {
    action();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), message);
  }
}

TEST(UsingTemplate, RefusesWritesItCannotMake) {
  using namespace std::string_view_literals;
  // Mixed kinds, and values for a template without a field, which would
  // otherwise start the template over forever.
  ExpectFailure([] { UsingTemplate("###").apply({"ABC"sv}); }, "Illegal function call");
  ExpectFailure([] { UsingTemplate("&").apply({1.0f}); }, "Illegal function call");
  ExpectFailure([] { UsingTemplate("0,Reservd").apply({I16(1)}); }, "Illegal function call");
  // Without values the same template is fine, and its plain text is written whole.
  EXPECT_EQ(UsingTemplate("0,Reservd").apply({}), "0,Reservd");
  // Numbers without a decimal text.
  ExpectFailure([] { UsingTemplate("###").apply({std::numeric_limits<float>::infinity()}); }, "Overflow");
  ExpectFailure([] { FormatFree(std::nanf("")); }, "Overflow");
}

TEST(DecimalDigits, OfIntegersAndFloats) {
  struct Case {
    DecimalDigits digits;
    DecimalDigits expected;
  };
  const float smallest = std::numeric_limits<float>::denorm_min();
  // Trailing zeros move into the exponent, so 2500 is "25" with exponent 2, and zero is "0"
  // without a sign, even from -0.0f. The largest float has 39 digits: 16 stay and the other 23 are
  // counted in the exponent.
  for (const Case& c : {
           Case{DecimalDigitsOf(I16(2500)), {false, "25", 2}},
           Case{DecimalDigitsOf(I16(0)), {false, "0", 0}},
           Case{DecimalDigitsOf(I16(-32768)), {true, "32768", 0}},
           Case{DecimalDigitsOf(-0.0f), {false, "0", 0}},
           Case{DecimalDigitsOf(47.0f), {false, "47", 0}},
           Case{DecimalDigitsOf(-0.25f), {true, "25", -2}},
           // 0.100000001490116119384765625: cut after 16 digits.
           Case{DecimalDigitsOf(0.1f), {false, "1000000014901161", -16}},
           // 1.0000152587890625 is exactly half-way: upward, not to even.
           Case{DecimalDigitsOf(1.0000152587890625f), {false, "1000015258789063", -15}},
           // 340282346638528859811704183484516925440
           Case{DecimalDigitsOf(std::numeric_limits<float>::max()), {false, "3402823466385289", 23}},
           // 1.40129846432481707...E-45
           Case{DecimalDigitsOf(smallest), {false, "1401298464324817", -60}},
       }) {
    EXPECT_EQ(c.digits, c.expected);
  }
  // Two digits kept plus an exponent of 2 make four digits before the point.
  EXPECT_EQ(DecimalDigitsOf(I16(2500)).integerDigits(), 4);
}

TEST(FreeForm, NumbersOnTheScreen) {
  struct Case {
    std::string text;
    std::string_view shown;
  };
  // A blank or minus leads and one blank follows. Floats are rounded to seven digits, so 84.333336
  // becomes 84.33334, and the exponent form starts where seven places no longer hold the number:
  // 1234567 stays plain but 12345678 doesn't, and .0000001 stays plain but 0.00000015, needing
  // eight decimals, doesn't.
  for (const Case& c : {
           Case{FormatFree(I16(17)), "·17·"},
           Case{FormatFree(I16(-5)), "-5·"},
           Case{FormatFree(I16(0)), "·0·"},
           Case{FormatFree(I16(-32768)), "-32768·"},
           Case{FormatFree(std::int32_t{123456}), "·123456·"},
           Case{FormatFree(std::int32_t{0}), "·0·"},
           Case{FormatFree(std::numeric_limits<std::int32_t>::min()), "-2147483648·"},
           Case{FormatFree(45.0f), "·45·"},
           Case{FormatFree(35.5f), "·35.5·"},
           Case{FormatFree(84.333336f), "·84.33334·"},
           Case{FormatFree(-76.33334f), "-76.33334·"},
           Case{FormatFree(0.5f), "·.5·"},
           Case{FormatFree(-0.25f), "-.25·"},
           Case{FormatFree(0.0000001f), "·.0000001·"},
           Case{FormatFree(0.00000015f), "·1.5E-07·"},
           Case{FormatFree(1.0f / static_cast<float>(kMapUnitsPerDegree)), "·2.777778E-05·"},
           Case{FormatFree(12345678.0f), "·1.234568E+07·"},
           Case{FormatFree(1234567.0f), "·1234567·"},
           Case{FormatFree(2500.0f), "·2500·"},
           Case{FormatFree(99999.99609375f), "·100000·"},  // carry through nines
           Case{FormatFree(10000000.0f), "·1E+07·"},
           Case{FormatFree(0.0f), "·0·"},
           Case{FormatFree(-0.0f), "·0·"},
           Case{FormatFree(std::numeric_limits<float>::max()), "·3.402823E+38·"},
           Case{FormatFree(std::numeric_limits<float>::denorm_min()), "·1.401298E-45·"},
       }) {
    EXPECT_EQ(c.text, Blanks(c.shown));
  }
}

TEST(ZoneSeparator, AdvancesToTheNextMultipleOf14) {
  struct Case {
    int column;
    int blanks;
  };
  // A column already on a multiple gets a full 14 blanks, not none: 28 goes on to 42. Column 31 is
  // 3 past 28, leaving 11.
  for (const Case c : {Case{0, 14}, Case{1, 13}, Case{13, 1}, Case{28, 14}, Case{31, 11}, Case{52, 4}}) {
    EXPECT_EQ(ZoneBlanks(c.column), c.blanks) << c.column;
  }
}

TEST(ClockTexts, DateAndRoundedTime) {
  // Day and month differ, so a swap of the two would show in the text.
  FixedClock date({.day = 7, .month = 3, .year = 1998}, {});
  EXPECT_EQ(DateText(date), "03-07-1998");
  struct Case {
    ClockTime time;
    std::string_view text;
  };
  // The fourth number rounds the seconds, up from 50. The carry runs through minutes into hours
  // but not past midnight, where 23:59:59 and 50 reads 24:00:00.
  for (const Case& c :
       {Case{{14, 3, 27, 49}, "14:03:27"}, Case{{14, 3, 27, 50}, "14:03:28"}, Case{{9, 59, 59, 75}, "10:00:00"},
        Case{{23, 59, 59, 50}, "24:00:00"}, Case{{0, 0, 0, 0}, "00:00:00"}}) {
    FixedClock clock({}, c.time);
    EXPECT_EQ(TimeText(clock), c.text);
  }
}

}  // namespace
}  // namespace map2dmf
