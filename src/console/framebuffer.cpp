#include "console/framebuffer.h"

namespace map2dmf {

void Framebuffer::scrollUp(int by, int end) {
  const std::ptrdiff_t shift = static_cast<std::ptrdiff_t>(by) * kWidth;
  const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(end) * kWidth;
  std::copy(pixels_.begin() + shift, pixels_.begin() + last, pixels_.begin());
  std::fill(pixels_.begin() + (last - shift), pixels_.begin() + last, std::uint8_t{0});
}

namespace line_steps {
namespace {

// The steps t in [0, n] whose offset lies in [low, high], as [first, last];
// first > last when there are none.
std::pair<std::int64_t, std::int64_t> StepsWithOffsetIn(std::int64_t low, std::int64_t high, std::int64_t a,
                                                        std::int64_t n) {
  std::int64_t lo = 0;
  std::int64_t hi = n + 1;
  while (lo < hi) {  // first t with offset >= low
    const std::int64_t mid = lo + (hi - lo) / 2;
    if (LineOffset(mid, a, n) >= low)
      hi = mid;
    else
      lo = mid + 1;
  }
  const std::int64_t first = lo;
  lo = -1;
  hi = n;
  while (lo < hi) {  // last t with offset <= high
    const std::int64_t mid = hi - (hi - lo) / 2;
    if (LineOffset(mid, a, n) <= high)
      lo = mid;
    else
      hi = mid - 1;
  }
  return {first, lo};
}

}  // namespace

std::pair<std::int64_t, std::int64_t> StepsOnScreen(std::int64_t start, int direction, std::int64_t a, std::int64_t n,
                                                    std::int64_t limit) {
  if (direction >= 0) return StepsWithOffsetIn(-start, limit - 1 - start, a, n);
  return StepsWithOffsetIn(start - (limit - 1), start, a, n);
}
}  // namespace line_steps
}  // namespace map2dmf
