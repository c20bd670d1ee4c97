/*
 * Turns counts into the texts of shares and amounts; PartText joins the results of the other two.
 */
#include "common/share_text.h"

#include <cstdio>

namespace map2dmf {

std::string PercentText(std::int64_t part, std::int64_t whole) {
  if (whole <= 0) return "-";
  if (part >= whole) return "100 %";
  if (part <= 0) return "0 %";
  // Tenths of a percent, rounded half up in integers (no float can make
  // 1 of 8 anything but 12.5), then kept off both ends.
  const auto wide = static_cast<__int128>(part) * 2000 + whole;
  // For 1 of 11 this is (2000 + 11) / 22 = 91, shown as "9.1 %". The 128-bit product keeps a large
  // part from overflowing.
  auto tenths = static_cast<std::int64_t>(wide / (static_cast<__int128>(whole) * 2));
  if (tenths < 1) tenths = 1;
  // 1999 of 2000 rounds to 1000 tenths and is held at 999, since the full share has already
  // returned above.
  if (tenths > 999) tenths = 999;
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%lld %%", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  return text;
}

std::string CountText(std::int64_t count, std::string_view noun, std::string_view plural) {
  std::string text = std::to_string(count) + " ";
  if (count == 1) return text.append(noun);
  if (!plural.empty()) return text.append(plural);
  return text.append(noun).append("s");
}

std::string PartText(std::int64_t part, std::int64_t whole, std::string_view noun, std::string_view plural) {
  std::string text = std::to_string(part) + " of " + CountText(whole, noun, plural);
  // Without this test, a whole of zero would add "(-)".
  if (whole > 0) text += " (" + PercentText(part, whole) + ")";
  return text;
}

}  // namespace map2dmf
