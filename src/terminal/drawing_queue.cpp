#include "terminal/drawing_queue.h"

namespace map2dmf {

void DrawingQueue::finish() {
  worker_.wait();
  paint(filling_);
  filling_.clear();
}

void DrawingQueue::handOver() {
  worker_.wait();
  painting_.swap(filling_);
  filling_.clear();
  worker_.run([this] { paint(painting_); });
}

void DrawingQueue::paint(const std::vector<Drawing>& drawings) {
  for (const Drawing& drawing : drawings) {
    if (drawing.line) {
      model_.lineTo(drawing.x, drawing.y, drawing.colour);
    } else {
      model_.plotPoint(drawing.x, drawing.y, drawing.colour);
    }
  }
}

}  // namespace map2dmf
