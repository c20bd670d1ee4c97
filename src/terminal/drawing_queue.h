#pragma once
// The preview's points and lines painted into the screen model on a worker
// thread while the conversion goes on: a tile's drawing (a million pixels
// on a dense map) then costs the conversion little more than handing the
// calls over. They are painted in the order they came, so the model ends
// exactly as if each had been painted at once; whoever reads the model
// calls finish() first.
//
// Only drawing the model accepts is queued (the caller checks the mode
// and colour first, see ScreenModel::canDraw), so painting never fails
// away from the call that asked for it.

#include <cstdint>
#include <vector>

#include "console/screen_model.h"
#include "terminal/worker_thread.h"

namespace map2dmf {

class DrawingQueue {
 public:
  DrawingQueue(ScreenModel& model, WorkerThread& worker) : model_(model), worker_(worker) {
    filling_.reserve(kBatch);
    painting_.reserve(kBatch);
  }
  // Paints what is queued.
  ~DrawingQueue() { finish(); }
  DrawingQueue(const DrawingQueue&) = delete;
  DrawingQueue& operator=(const DrawingQueue&) = delete;

  void plotPoint(std::int16_t x, std::int16_t y, int colour) { add(x, y, colour, false); }
  void lineTo(std::int16_t x, std::int16_t y, int colour) { add(x, y, colour, true); }

  // Every drawing queued so far is on the model when this returns.
  void finish();

 private:
  struct Drawing {
    std::int16_t x;
    std::int16_t y;
    std::uint8_t colour;
    bool line;
  };
  // Calls handed over at a time: enough that handing over is rare, few
  // enough that the painter starts early in a tile.
  static constexpr std::size_t kBatch = 4096;

  // Inline in the caller, so that the call's values go straight into the
  // batch: a drawing built apart and copied in whole is read back before
  // its parts are written, which costs the processor more than the rest.
  [[gnu::always_inline]] void add(std::int16_t x, std::int16_t y, int colour, bool line) {
    filling_.push_back({x, y, static_cast<std::uint8_t>(colour), line});
    if (filling_.size() == kBatch) handOver();
  }
  void handOver();
  static void Paint(ScreenModel& model, const std::vector<Drawing>& drawings);

  ScreenModel& model_;
  WorkerThread& worker_;
  std::vector<Drawing> filling_;   // the caller's
  std::vector<Drawing> painting_;  // the worker's while it paints
};

}  // namespace map2dmf
