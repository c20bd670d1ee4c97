// Drawing painted on the worker thread leaves the screen model exactly as
// drawing at once does: the same pixels, the same cells given over to the
// picture, the same count of changes, whatever the batches.
#include "terminal/drawing_queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/grid_units.h"
#include "terminal/worker_thread.h"

namespace map2dmf {
namespace {

ScreenModel GraphicsScreen() {
  ScreenModel screen;
  screen.setTextSize(43);
  screen.selectGraphicsMode();
  screen.setCursor(1, 1);
  screen.writeText("Text under the lines", false);
  return screen;
}

void ExpectSameScreens(const ScreenModel& drawn, const ScreenModel& queued) {
  ASSERT_TRUE(std::equal(drawn.pixels().begin(), drawn.pixels().end(), queued.pixels().begin()));
  EXPECT_EQ(drawn.changeCount(), queued.changeCount());
  for (int row = 1; row <= 43; ++row) {
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      ASSERT_EQ(drawn.cell(row, column).showsText, queued.cell(row, column).showsText) << row << "," << column;
    }
  }
}

TEST(DrawingQueue, PaintsWhatDrawingAtOnceWouldAcrossManyBatches) {
  ScreenModel drawn = GraphicsScreen();
  ScreenModel queued = GraphicsScreen();
  WorkerThread worker;
  DrawingQueue queue(queued, worker);
  std::uint32_t state = 7;
  auto next = [&](int low, int high) {
    state = state * 1103515245u + 12345u;
    return static_cast<std::int16_t>(low + static_cast<int>((state >> 8) % static_cast<std::uint32_t>(high - low)));
  };
  // Lines that leave the screen and come back, and points off it, in
  // about five batches and a part, then the rest at finish.
  for (int call = 0; call < 21'000; ++call) {
    const std::int16_t x = next(-200, 840);
    const std::int16_t y = next(-100, 450);
    const int colour = next(0, 16);
    if (call % 97 == 0) {
      drawn.plotPoint(x, y, colour);
      queue.plotPoint(x, y, colour);
    } else {
      drawn.lineTo(x, y, colour);
      queue.lineTo(x, y, colour);
    }
  }
  queue.finish();
  ExpectSameScreens(drawn, queued);
}

TEST(DrawingQueue, WhatIsQueuedIsPaintedWhenTheQueueEnds) {
  ScreenModel drawn = GraphicsScreen();
  ScreenModel queued = GraphicsScreen();
  {
    WorkerThread worker;
    DrawingQueue queue(queued, worker);
    for (std::int16_t i = 0; i < 5000; ++i) {
      drawn.lineTo(static_cast<std::int16_t>(i % kScreenWidth), static_cast<std::int16_t>(i % kScreenHeight), i % 16);
      queue.lineTo(static_cast<std::int16_t>(i % kScreenWidth), static_cast<std::int16_t>(i % kScreenHeight), i % 16);
    }
  }
  ExpectSameScreens(drawn, queued);
}

}  // namespace
}  // namespace map2dmf
