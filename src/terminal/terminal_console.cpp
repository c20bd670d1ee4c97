#include "terminal/terminal_console.h"

#include <algorithm>
#include <cstdlib>

#include "common/failure.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kGraphicsRows = PictureCells::kRows;
// How long one poll waits for a key before it reports none.
constexpr milliseconds kKeyWait{20};
// How long the terminal has to answer the questions at the start; a
// terminal answers at once, so this is only reached over a slow line or
// with a terminal that does not answer at all.
constexpr milliseconds kAnswerWait{300};
// A terminal sends each answer at once: after this long without a byte, a
// sequence still cut short is dropped, so that the keys typed next are
// keys again; and one still going on after the longest time any answer
// takes is dropped too.
constexpr milliseconds kAnswerPause{200};
constexpr milliseconds kLongestAnswer{3000};
constexpr milliseconds kShortestFrame{33};
constexpr int kChangesPerClockReading = 64;
constexpr char32_t kTextFallback = U'?';
constexpr char32_t kPictureFallback = U'#';

const TerminalCell kBlank{U' ', 7, 0};

}  // namespace

TerminalConsole::TerminalConsole(StopToken stop) : TerminalConsole(OpenTerminalPort(), stop) {}

TerminalConsole::TerminalConsole(std::unique_ptr<TerminalPort> port, StopToken stop)
    : stop_(stop),
      decoder_([this](std::string key) { model_.pushKey(std::move(key)); },
               [this](const TerminalReply& reply) { answers_.take(reply); }) {
  device_ = std::move(port);
  active_ = true;
  try {
    const char* chosen = std::getenv("MAP2DMF_PICTURE");
    if (const auto named = PictureProtocolNamed(chosen == nullptr ? "" : chosen)) {
      protocol_ = *named;
    } else if (device_->canAsk() && !device_->questions().empty()) {
      askTerminal();
      protocol_ = ProtocolFor(answers_);
    }
    pictureCells_ = std::make_unique<PictureCells>(&worker_);
    if (protocol_ != PictureProtocol::kCells) picturePixels_ = std::make_unique<PicturePixels>(protocol_);
    // A terminal that kept the 24-bit colour it was asked back has it,
    // whatever its description says.
    painter_ =
        std::make_unique<CellPainter>(*device_, answers_.directColour ? ColourDepth::kDirect : device_->colourDepth());
    model_.setKeySource([this] { fetchKeys(); });
    render();
  } catch (...) {
    restore();
    throw;
  }
}

TerminalConsole::~TerminalConsole() { restore(); }

void TerminalConsole::restore() {
  if (!active_) return;
  active_ = false;
  drawing_.finish();
  model_.setKeySource(nullptr);
  if (imageShown_ && picturePixels_) {
    try {
      device_->write(picturePixels_->removal());
    } catch (const Failure&) {
      // The terminal is gone; so are its images.
    }
  }
  device_->restore();
}

bool TerminalConsole::isRedirected() { return StandardStreamsRedirected(); }

// The questions go out once, on the alternate screen, which the first
// frame clears: a terminal that prints what it does not understand leaves
// nothing behind. Keys typed meanwhile stay queued; the answers never
// reach the keyboard.
void TerminalConsole::askTerminal() {
  device_->write(device_->questions());
  const auto deadline = Clock::now() + kAnswerWait;
  while (!answers_.complete && !inputEnded_) {
    stop_.throwIfStopped();
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    readKeys(left);
  }
}

// --- console operations ------------------------------------------------------

void TerminalConsole::clearScreen() {
  stop_.throwIfStopped();
  settle();
  model_.clearScreen();
  afterChange();
}

void TerminalConsole::setTextSize(int rows) {
  stop_.throwIfStopped();
  settle();
  if ((rows == 25 || rows == 43) && rows != model_.rows()) requireTerminalFor(model_.mode(), rows);
  model_.setTextSize(rows);
  afterChange();
}

void TerminalConsole::selectTextMode() {
  stop_.throwIfStopped();
  settle();
  if (model_.mode() != ScreenMode::kText) requireTerminalFor(ScreenMode::kText, model_.rows());
  model_.selectTextMode();
  afterChange();
}

void TerminalConsole::selectGraphicsMode() {
  stop_.throwIfStopped();
  settle();
  if (model_.mode() != ScreenMode::kGraphics) requireTerminalFor(ScreenMode::kGraphics, model_.rows());
  model_.selectGraphicsMode();
  afterChange();
}

void TerminalConsole::setColour(int foreground, int background) {
  stop_.throwIfStopped();
  settle();
  model_.setColour(foreground, background);
}

void TerminalConsole::setCursor(int row, int column) {
  stop_.throwIfStopped();
  settle();
  model_.setCursor(row, column);
  afterChange();
}

void TerminalConsole::writeText(std::string_view bytes, bool lineEnd) {
  stop_.throwIfStopped();
  settle();
  model_.writeText(bytes, lineEnd);
  afterChange();
}

std::string TerminalConsole::pollKey() {
  stop_.throwIfStopped();
  settle();
  std::string key = model_.pollKey();
  stop_.throwIfStopped();
  return key;
}

std::string TerminalConsole::readLine() {
  stop_.throwIfStopped();
  settle();
  // The cursor shows while a line is typed, and only then.
  struct Editing {
    bool& flag;
    explicit Editing(bool& f) : flag(f) { flag = true; }
    ~Editing() { flag = false; }
  } editing{editingLine_};
  std::string line = model_.readLine();
  editingLine_ = false;
  afterChange();
  return line;
}

// Every call but drawing waits for the painter first, and may change the
// mode: the next drawing reads it again.
void TerminalConsole::settle() {
  drawing_.finish();
  graphicsMode_.reset();
}

// Drawing the model would refuse is not queued: it fails here and now, in
// its order among the calls. The mode is read once after each other call,
// not at every drawing: reading the model where the painter writes would
// have the two threads contend for it.
bool TerminalConsole::canQueue(int colour) {
  if (!graphicsMode_) graphicsMode_ = model_.mode() == ScreenMode::kGraphics;
  return *graphicsMode_ && ScreenModel::IsColour(colour);
}

// Drawing the model would refuse fails here and now, in its order among
// the calls.
void TerminalConsole::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  stop_.throwIfStopped();
  if (canQueue(colour)) {
    drawing_.plotPoint(x, y, colour);
  } else {
    settle();
    model_.plotPoint(x, y, colour);
  }
  afterChange();
}

void TerminalConsole::lineTo(std::int16_t x, std::int16_t y, int colour) {
  stop_.throwIfStopped();
  if (canQueue(colour)) {
    drawing_.lineTo(x, y, colour);
  } else {
    settle();
    model_.lineTo(x, y, colour);
  }
  afterChange();
}

// The graphics screen is shown as 80x43 cells whatever its text rows.
void TerminalConsole::requireTerminalFor(ScreenMode mode, int rows) {
  if (!active_) return;
  const TerminalSize size = device_->size();
  const int needed = mode == ScreenMode::kGraphics ? kGraphicsRows : rows;
  if (size.columns < kColumns || size.rows < needed) throw Failure("Illegal function call");
}

// --- keys --------------------------------------------------------------------

// The model asks for keys whenever it has none: show the screen first, so
// that the operator sees what the key answers, then wait briefly.
void TerminalConsole::fetchKeys() {
  stop_.throwIfStopped();
  if (!active_) return;
  render();
  readKeys(kKeyWait);
  stop_.throwIfStopped();
  if (model_.queuedKeys() == 0 && inputEnded_) throw Failure("Input past end");
}

// Everything the terminal has sent so far goes through the decoder; an
// Escape alone waits a moment for the rest of its sequence.
void TerminalConsole::readKeys(milliseconds firstWait) {
  milliseconds wait = firstWait;
  for (;;) {
    readBuffer_.clear();
    const TerminalPort::Input input = device_->read(readBuffer_, wait);
    if (input == TerminalPort::Input::kBytes) {
      lastInput_ = Clock::now();
      if (!decoder_.pending()) answerStart_ = lastInput_;
      if (lastInput_ - answerStart_ > kLongestAnswer) decoder_.expire();
      decoder_.feed(readBuffer_);
      wait = milliseconds(0);
      continue;
    }
    if (input == TerminalPort::Input::kEnded) inputEnded_ = true;
    if (!decoder_.pending()) return;
    if (wait < KeyDecoder::kEscapeWait && !inputEnded_) {
      wait = KeyDecoder::kEscapeWait;
      continue;
    }
    decoder_.flush();
    if (inputEnded_ || Clock::now() - lastInput_ > kAnswerPause) decoder_.expire();
    return;
  }
}

// --- showing the model -------------------------------------------------------

// A change is shown at the next frame: at the next wait for a key, or
// after a frame's interval of drawing, whichever comes first. A tile drawn
// faster than that is shown once, complete; a slow one is seen growing.
// Frames come at most every 33 ms, and further apart when a frame is
// costly, so that showing takes at most about a quarter of the time.
void TerminalConsole::afterChange() {
  if (!active_) return;
  // The clock is read at every change only when no frame is due: while
  // drawing, one change in many is enough to keep the frame's time.
  if (framePending_ && ++changesSinceClock_ < kChangesPerClockReading) return;
  changesSinceClock_ = 0;
  const auto now = Clock::now();
  if (!framePending_) {
    framePending_ = true;
    nextFrame_ = std::max(nextFrame_, now + frameInterval_);
    return;
  }
  if (now >= nextFrame_) render();
}

void TerminalConsole::render() {
  if (!active_) return;
  drawing_.finish();
  const TerminalSize size = device_->size();
  const bool resized = size != shownSize_;
  if (!resized && model_.changeCount() == shownChanges_ && editingLine_ == shownEditing_) {
    framePending_ = false;
    return;
  }
  const auto start = Clock::now();
  frame_.clear();
  const std::optional<PictureGeometry> geometry =
      picturePixels_ ? PictureGeometryFor(size, answers_, protocol_) : std::nullopt;
  const bool pixels = geometry && model_.mode() == ScreenMode::kGraphics;
  if (resized || (imageShown_ && !pixels)) {
    if (imageShown_ && picturePixels_) frame_ += picturePixels_->removal();
    imageShown_ = false;
    painter_->forget();
  }
  if (pixels) {
    // The image stands for the whole graphics screen, text included; the
    // cells under it are blank.
    gridSize_ = size;
    grid_.assign(static_cast<std::size_t>(size.rows * size.columns), TerminalCell{U' ', 0, 0});
  } else {
    fillGrid(size);
  }
  const CursorPosition cursor = model_.cursor();
  const bool showCursor = editingLine_ && cursor.row - 1 < size.rows && cursor.column - 1 < size.columns;
  painter_->paint(grid_, size.rows, size.columns, showCursor, frame_);
  if (pixels) {
    frame_ += picturePixels_->removal();
    frame_ += device_->moveTo(0, 0);
    picturePixels_->encode(model_.pixels(), geometry->scale, geometry->cellWidth, geometry->cellHeight, frame_);
    imageShown_ = true;
  }
  if (showCursor) {
    frame_ += device_->moveTo(cursor.row - 1, cursor.column - 1);
    frame_ += device_->showCursor();
  } else if (shownEditing_ || resized) {
    frame_ += device_->hideCursor();
  }
  device_->write(frame_);
  shownChanges_ = model_.changeCount();
  shownEditing_ = showCursor;
  shownSize_ = size;
  framePending_ = false;
  const auto finish = Clock::now();
  frameInterval_ = std::max<Clock::duration>(kShortestFrame, 3 * (finish - start));
  nextFrame_ = finish + frameInterval_;
}

// What the terminal's cells should show: the text screen, or the picture
// with the text rows written over it where its cells match the terminal's,
// that is with 43 text rows; blank black around.
void TerminalConsole::fillGrid(const TerminalSize& size) {
  gridSize_ = size;
  grid_.assign(static_cast<std::size_t>(size.rows * size.columns), kBlank);
  if (model_.mode() == ScreenMode::kText) {
    for (int row = 1; row <= model_.rows(); ++row) {
      for (int column = 1; column <= kColumns; ++column) {
        const ScreenCell& cell = model_.cell(row, column);
        putCell(row - 1, column - 1, {Cp437ToUnicode(cell.byte), cell.foreground, cell.background}, kTextFallback);
      }
    }
    return;
  }
  const std::vector<TerminalCell>& cells = pictureCells_->update(model_);
  const bool textOverPicture = model_.rows() == kGraphicsRows;
  for (int row = 0; row < kGraphicsRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (textOverPicture && model_.cell(row + 1, column + 1).showsText) {
        const ScreenCell& cell = model_.cell(row + 1, column + 1);
        putCell(row, column, {Cp437ToUnicode(cell.byte), cell.foreground, cell.background}, kTextFallback);
      } else {
        putCell(row, column, cells[static_cast<std::size_t>(row * kColumns + column)], kPictureFallback);
      }
    }
  }
}

void TerminalConsole::putCell(int row, int column, TerminalCell cell, char32_t fallback) {
  if (row >= gridSize_.rows || column >= gridSize_.columns) return;
  if (cell.foreground == cell.background) {
    // One plain colour: a blank in it, whatever the byte.
    cell.glyph = U' ';
    cell.foreground = cell.background == 7 ? 0 : 7;
  } else if (!displayable(cell.glyph)) {
    cell.glyph = fallback;
  }
  grid_[static_cast<std::size_t>(row * gridSize_.columns + column)] = cell;
}

bool TerminalConsole::displayable(char32_t glyph) {
  const auto known = displayable_.find(glyph);
  if (known != displayable_.end()) return known->second;
  const bool fits = device_->showsInOneColumn(glyph);
  displayable_.emplace(glyph, fits);
  return fits;
}

}  // namespace map2dmf
