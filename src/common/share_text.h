#pragma once
// How every program says how much of something lies somewhere, and how
// many of a thing there are: one rule, so that the batch summary, the
// pictures, the interactive summary and mapgen never disagree on a share.

#include <cstdint>
#include <string>
#include <string_view>

namespace map2dmf {

// A share rounded to one decimal, with a blank before the sign: "9.1 %"
// for 1 of 11, "66.7 %" for 2 of 3. "100 %" only when all of it, "0 %"
// only when none: a share that rounds to either end shows "99.9 %" or
// "0.1 %". "-" of nothing.
std::string PercentText(std::int64_t part, std::int64_t whole);

// The count and its noun, singular for one: "1 line", "0 lines",
// "2 lines". plural defaults to the noun with an "s".
std::string CountText(std::int64_t count, std::string_view noun, std::string_view plural = {});

// "12 of 14 point records (85.7 %)": the noun takes the whole's number
// ("1 of 1 label"); no share of nothing ("0 of 0 labels").
std::string PartText(std::int64_t part, std::int64_t whole, std::string_view noun, std::string_view plural = {});

}  // namespace map2dmf
