#include "terminal/terminal_console.h"

#include <curses.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cwchar>

#include "common/failure.h"
#include "platform/ending_signals.h"
#include "terminal/terminal_glyphs.h"

namespace map2dmf {

namespace {

constexpr int kColumns = ScreenModel::kColumns;
constexpr int kGraphicsRows = PictureCells::kRows;
// How long one poll waits for a key before it reports none.
constexpr int kKeyWaitMilliseconds = 20;
constexpr int kEscapeDelayMilliseconds = 25;
constexpr auto kShortestFrame = std::chrono::milliseconds(33);
constexpr char32_t kTextFallback = U'?';
constexpr char32_t kPictureFallback = U'#';

int Scale1000(std::uint8_t level) { return level * 1000 / 255; }

}  // namespace

TerminalConsole::TerminalConsole() {
  std::setlocale(LC_ALL, "");
  terminal_ = newterm(nullptr, stdout, stdin);
  if (terminal_ == nullptr) throw Failure("Device unavailable");
  active_ = true;
  try {
    cbreak();  // not raw: the break key still raises its signal
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelayMilliseconds);
    curs_set(0);
    setUpColours();
    picture_ = std::make_unique<PictureCells>();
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
  model_.setKeySource(nullptr);
  curs_set(1);
  endwin();
  delscreen(terminal_);
  terminal_ = nullptr;
}

bool TerminalConsole::isRedirected() { return isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0; }

// --- console operations ------------------------------------------------------

void TerminalConsole::clearScreen() {
  CheckInterrupt();
  model_.clearScreen();
  afterChange();
}

void TerminalConsole::setTextSize(int rows) {
  CheckInterrupt();
  if ((rows == 25 || rows == 43) && rows != model_.rows()) requireTerminalFor(model_.mode(), rows);
  model_.setTextSize(rows);
  afterChange();
}

void TerminalConsole::selectTextMode() {
  CheckInterrupt();
  if (model_.mode() != ScreenMode::kText) requireTerminalFor(ScreenMode::kText, model_.rows());
  model_.selectTextMode();
  afterChange();
}

void TerminalConsole::selectGraphicsMode() {
  CheckInterrupt();
  if (model_.mode() != ScreenMode::kGraphics) requireTerminalFor(ScreenMode::kGraphics, model_.rows());
  model_.selectGraphicsMode();
  afterChange();
}

void TerminalConsole::setColour(int foreground, int background) {
  CheckInterrupt();
  model_.setColour(foreground, background);
}

void TerminalConsole::setCursor(int row, int column) {
  CheckInterrupt();
  model_.setCursor(row, column);
  afterChange();
}

void TerminalConsole::writeText(std::string_view bytes, bool lineEnd) {
  CheckInterrupt();
  model_.writeText(bytes, lineEnd);
  afterChange();
}

std::string TerminalConsole::pollKey() {
  CheckInterrupt();
  std::string key = model_.pollKey();
  CheckInterrupt();
  return key;
}

std::string TerminalConsole::readLine() {
  CheckInterrupt();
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

void TerminalConsole::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  CheckInterrupt();
  model_.plotPoint(x, y, colour);
  afterChange();
}

void TerminalConsole::lineTo(std::int16_t x, std::int16_t y, int colour) {
  CheckInterrupt();
  model_.lineTo(x, y, colour);
  afterChange();
}

// The graphics screen is shown as 80x43 cells whatever its text rows.
void TerminalConsole::requireTerminalFor(ScreenMode mode, int rows) {
  if (!active_) return;
  readAvailableKeys(0);  // takes in a resize that happened meanwhile
  const int needed = mode == ScreenMode::kGraphics ? kGraphicsRows : rows;
  if (COLS < kColumns || LINES < needed) throw Failure("Illegal function call");
}

// --- keys --------------------------------------------------------------------

// The model asks for keys whenever it has none: show the screen first, so
// that the operator sees what the key answers, then wait briefly.
void TerminalConsole::fetchKeys() {
  CheckInterrupt();
  if (!active_) return;
  render();
  readAvailableKeys(kKeyWaitMilliseconds);
  if (redrawAll_) render();
  CheckInterrupt();
}

void TerminalConsole::readAvailableKeys(int firstWaitMilliseconds) {
  timeout(firstWaitMilliseconds);
  wint_t value = 0;
  for (int result = get_wch(&value); result != ERR; result = get_wch(&value)) {
    timeout(0);
    const bool keyCode = result == KEY_CODE_YES;
    if (keyCode && value == KEY_RESIZE) {
      redrawAll_ = true;
      continue;
    }
    std::string key = PcKeyFromTerminal(static_cast<std::uint32_t>(value), keyCode);
    if (!key.empty()) model_.pushKey(std::move(key));
  }
}

// --- showing the model -------------------------------------------------------

// While drawing, frames come at most every 33 ms, and further apart when a
// frame is costly, so that showing takes at most about a quarter of the
// time.
void TerminalConsole::afterChange() {
  if (!active_) return;
  if (std::chrono::steady_clock::now() >= nextFrame_) render();
}

void TerminalConsole::render() {
  if (!active_) return;
  if (!redrawAll_ && model_.changeCount() == shownChanges_ && editingLine_ == shownEditing_) return;
  const auto start = std::chrono::steady_clock::now();
  if (redrawAll_) clearok(stdscr, TRUE);
  erase();
  if (model_.mode() == ScreenMode::kText) {
    drawText();
  } else {
    drawPicture();
  }
  const CursorPosition cursor = model_.cursor();
  const bool showCursor = editingLine_ && cursor.row - 1 < LINES && cursor.column - 1 < COLS;
  curs_set(showCursor ? 1 : 0);
  if (showCursor) move(cursor.row - 1, cursor.column - 1);
  refresh();
  shownChanges_ = model_.changeCount();
  shownEditing_ = editingLine_;
  redrawAll_ = false;
  const auto finish = std::chrono::steady_clock::now();
  frameInterval_ = std::max<std::chrono::steady_clock::duration>(kShortestFrame, 3 * (finish - start));
  nextFrame_ = finish + frameInterval_;
}

void TerminalConsole::drawText() {
  for (int row = 1; row <= model_.rows(); ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenCell& cell = model_.cell(row, column);
      putCell(row - 1, column - 1, {Cp437ToUnicode(cell.byte), cell.foreground, cell.background}, kTextFallback);
    }
  }
}

// Text written over the picture shows as text where its cells match the
// terminal's, that is with 43 text rows.
void TerminalConsole::drawPicture() {
  const std::vector<TerminalCell>& cells = picture_->convert(model_);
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
  if (row >= LINES || column >= COLS) return;
  if (cell.foreground == cell.background) {
    // One plain colour: a blank in it, whatever the byte.
    cell.glyph = U' ';
    cell.foreground = cell.background == 7 ? 0 : 7;
  }
  const char32_t glyph = displayable(cell.glyph) ? cell.glyph : fallback;
  const wchar_t text[2] = {static_cast<wchar_t>(glyph), L'\0'};
  attr_t attributes = A_NORMAL;
  int pair = 0;
  if (palette_ == Palette::kMonochrome) {
    if (cell.foreground >= 8) attributes |= A_BOLD;
    if (cell.background != 0) attributes |= A_REVERSE;
    if (cell.foreground >= 1 && cell.foreground <= 6) attributes |= A_UNDERLINE;
  } else {
    if (palette_ == Palette::kEight && cell.foreground >= 8) attributes |= A_BOLD;
    pair = pairFor(cell.foreground, cell.background);
  }
  cchar_t character;
  setcchar(&character, text, attributes, static_cast<short>(pair), nullptr);
  mvadd_wch(row, column, &character);
}

bool TerminalConsole::displayable(char32_t glyph) {
  const auto known = displayable_.find(glyph);
  if (known != displayable_.end()) return known->second;
  const bool fits = wcwidth(static_cast<wchar_t>(glyph)) == 1;
  displayable_.emplace(glyph, fits);
  return fits;
}

// --- colours -----------------------------------------------------------------

// The real PC colours where the terminal can show them: redefined palette
// entries, direct colour, or the nearest of the 256-colour palette; else
// the terminal's own 16 or 8 colours.
void TerminalConsole::setUpColours() {
  if (!has_colors()) return;
  start_color();
  if (COLORS >= 0x1000000 && COLOR_PAIRS >= 256) {
    palette_ = Palette::kDirect;
  } else if (can_change_color() && COLORS >= 32 && COLOR_PAIRS >= 256) {
    palette_ = Palette::kRedefined;
    for (int colour = 0; colour < 16; ++colour) {
      const Rgb rgb = PcColourRgb(colour);
      init_extended_color(16 + colour, Scale1000(rgb.red), Scale1000(rgb.green), Scale1000(rgb.blue));
    }
  } else if (COLORS >= 256 && COLOR_PAIRS >= 256) {
    palette_ = Palette::kXterm256;
  } else if (COLORS >= 16 && COLOR_PAIRS >= 256) {
    palette_ = Palette::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    palette_ = Palette::kEight;
  }
}

int TerminalConsole::colourNumber(int pcColour) const {
  const Rgb rgb = PcColourRgb(pcColour);
  switch (palette_) {
    case Palette::kDirect: {
      // Direct-colour terminals take values below 8 as their own palette;
      // black goes as the darkest grey there is instead.
      const int packed = (rgb.red << 16) | (rgb.green << 8) | rgb.blue;
      return packed < 8 ? 0x010101 : packed;
    }
    case Palette::kRedefined: return 16 + pcColour;
    case Palette::kXterm256: return NearestXterm256(rgb);
    case Palette::kSixteen: return AnsiColourOf(pcColour);
    case Palette::kEight:
    case Palette::kMonochrome: return AnsiColourOf(pcColour) & 7;
  }
  return 0;
}

// Pairs are made as first needed; pair 0 is the terminal's own and never
// used, which leaves black on black, shown as a blank anyway.
int TerminalConsole::pairFor(int foreground, int background) {
  int pair = 0;
  if (palette_ == Palette::kEight) {
    pair = (AnsiColourOf(foreground) & 7) * 8 + (AnsiColourOf(background) & 7);
    if (pair == 0) pair = 7 * 8;  // dark grey on black: grey, as near as eight colours get
  } else {
    pair = foreground * 16 + background;
  }
  if (!pairReady_[static_cast<std::size_t>(pair)]) {
    const int foregroundNumber = palette_ == Palette::kEight ? (pair / 8) : colourNumber(foreground);
    const int backgroundNumber = palette_ == Palette::kEight ? (pair % 8) : colourNumber(background);
    init_extended_pair(pair, foregroundNumber, backgroundNumber);
    pairReady_[static_cast<std::size_t>(pair)] = true;
  }
  return pair;
}

}  // namespace map2dmf
