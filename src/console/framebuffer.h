#pragma once
// The 640x350 graphics screen of 16 colours: its pixels, and how a straight
// line between two pixel positions is laid over them and clipped to the
// screen. What a pixel set there means for the text over it is the screen
// model's business.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <utility>
#include <vector>

#include "common/grid_units.h"

namespace map2dmf {

// A pixel position on the graphics screen; it may lie off the screen.
struct PixelPosition {
  std::int16_t x = 0;
  std::int16_t y = 0;

  friend bool operator==(const PixelPosition&, const PixelPosition&) = default;
};

class Framebuffer {
 public:
  static constexpr int kWidth = kScreenWidth;
  static constexpr int kHeight = kScreenHeight;

  Framebuffer() : pixels_(static_cast<std::size_t>(kWidth * kHeight), 0) {}

  // 0 off the screen.
  std::uint8_t pixel(int x, int y) const {
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
    return pixels_[static_cast<std::size_t>(y * kWidth + x)];
  }
  // All pixels, row after row.
  std::span<const std::uint8_t> pixels() const { return pixels_; }
  std::uint8_t* data() { return pixels_.data(); }
  void clear() { std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0}); }
  // The pixel rows from `by` up to `end` move up by `by` rows; the `by`
  // rows above `end` become colour 0 and the rows from `end` on stay.
  void scrollUp(int by, int end);

 private:
  std::vector<std::uint8_t> pixels_;
};

inline bool OnScreen(PixelPosition at) {
  return at.x >= 0 && at.x < Framebuffer::kWidth && at.y >= 0 && at.y < Framebuffer::kHeight;
}

namespace line_steps {

// Pixel offsets along a line of n steps whose extent on one axis is a
// (0 <= a <= n): step t lies round(t * a / n) from the start, halves away
// from it. The major axis (a == n) gets t itself; both are monotone in t.
inline std::int64_t LineOffset(std::int64_t t, std::int64_t a, std::int64_t n) { return (2 * t * a + n) / (2 * n); }

// The steps at which a coordinate start + direction * offset lies in
// [0, limit - 1], as [first, last]; first > last when there are none.
std::pair<std::int64_t, std::int64_t> StepsOnScreen(std::int64_t start, int direction, std::int64_t a, std::int64_t n,
                                                    std::int64_t limit);

inline int Direction(std::int64_t delta) { return delta > 0 ? 1 : (delta < 0 ? -1 : 0); }

// Step t of a line of n steps lies LineOffset(t, a, n) from its start on
// an axis of extent a (n the larger extent). On the longer axis that is t
// itself; on the other it is floor((2ta + n) / 2n), carried as a remainder
// that starts at n, grows by 2a a step and gives one more pixel of offset
// each time it reaches 2n (a <= n, so never two). visit(t, offset) for
// every step; the offset is taken by arithmetic, not by a branch that would
// be mispredicted half the time.
template <typename Visit>
void StepAlongLongerAxis(int n, int a, Visit visit) {
  int offset = 0;
  int remainder = n;
  for (int t = 0;; ++t) {
    visit(t, offset);
    if (t == n) break;
    remainder += 2 * a;
    const int step = remainder >= 2 * n ? 1 : 0;
    remainder -= step * 2 * n;
    offset += step;
  }
}

// A line with both ends on the screen lies on it wholly and is stepped
// through directly. Returns whether a pixel was set, as for a clipped line.
template <typename Paint>
bool DrawWholeLine(const Paint painter, PixelPosition from, PixelPosition to) {
  const int ax = std::abs(to.x - from.x);
  const int ay = std::abs(to.y - from.y);
  const int dirX = Direction(to.x - from.x);
  const int dirY = Direction(to.y - from.y);
  const int x0 = from.x;
  const int y0 = from.y;
  if (ax >= ay) {
    StepAlongLongerAxis(ax, ay, [&](int t, int offset) { painter.set(x0 + dirX * t, y0 + dirY * offset); });
  } else {
    StepAlongLongerAxis(ay, ax, [&](int t, int offset) { painter.set(x0 + dirX * offset, y0 + dirY * t); });
  }
  return true;
}

// Any other line: only the steps of the whole line that fall on the screen
// are visited, so a line reaching far off the screen costs no more than one
// across it, and its visible part is the same pixels as if it had been
// drawn in full.
template <typename Paint>
bool DrawClippedLine(const Paint painter, PixelPosition from, PixelPosition to) {
  const std::int64_t x0 = from.x;
  const std::int64_t y0 = from.y;
  const std::int64_t ax = std::llabs(to.x - x0);
  const std::int64_t ay = std::llabs(to.y - y0);
  const int dirX = Direction(to.x - x0);
  const int dirY = Direction(to.y - y0);
  const std::int64_t n = std::max({ax, ay, std::int64_t{1}});
  const std::int64_t steps = std::max(ax, ay);
  auto [firstX, lastX] = StepsOnScreen(x0, dirX, ax, n, Framebuffer::kWidth);
  auto [firstY, lastY] = StepsOnScreen(y0, dirY, ay, n, Framebuffer::kHeight);
  const std::int64_t first = std::max(firstX, firstY);
  const std::int64_t last = std::min({lastX, lastY, steps});
  for (std::int64_t t = first; t <= last; ++t) {
    painter.set(static_cast<int>(x0 + dirX * LineOffset(t, ax, n)), static_cast<int>(y0 + dirY * LineOffset(t, ay, n)));
  }
  return first <= last;
}

}  // namespace line_steps

// A solid straight line from one position to the other, both ends
// included, clipped to the screen; painter.set(x, y) for each pixel on it.
// True when any pixel was set. The painter is taken by value, so that the
// loops keep what it holds in registers: the pixel stores could alias it.
template <typename Paint>
bool DrawLine(const Paint painter, PixelPosition from, PixelPosition to) {
  return OnScreen(from) && OnScreen(to) ? line_steps::DrawWholeLine(painter, from, to)
                                        : line_steps::DrawClippedLine(painter, from, to);
}

}  // namespace map2dmf
