#include "terminal/drawing_queue.h"

namespace map2dmf {

void DrawingQueue::finish() {
  worker_.wait();
  Paint(model_, filling_);
  filling_.clear();
}

// The worker is handed the model and its batch, not this queue: reading
// the queue while the caller fills it would have the two threads contend
// for its memory at every drawing.
void DrawingQueue::handOver() {
  worker_.wait();
  painting_.swap(filling_);
  filling_.clear();
  worker_.run([&model = model_, &batch = painting_] { Paint(model, batch); });
}

void DrawingQueue::Paint(ScreenModel& model, const std::vector<Drawing>& drawings) {
  for (const Drawing& drawing : drawings) {
    if (drawing.line) {
      model.lineTo(drawing.x, drawing.y, drawing.colour);
    } else {
      model.plotPoint(drawing.x, drawing.y, drawing.colour);
    }
  }
}

}  // namespace map2dmf
