/*
 * Each override turns its arguments into a ConsoleCall and appends it to a single list, which
 * callsOf and textWritten later read in order. The overrides and the expected-call shorthands
 * build their values through the same helpers, so a test can compare a recorded call with an
 * expected one as whole values.
 */
#include "support/recording_console.h"

#include <utility>

namespace map2dmf {

using Kind = ConsoleCall::Kind;

namespace {

// Fields a kind does not use keep their defaults, which the comparison of whole calls relies on:
// setColour(7, 1) gives first 7, second 1 and colour 0.
ConsoleCall Call(Kind kind, int first = 0, int second = 0, int colour = 0) {
  ConsoleCall call;
  call.kind = kind;
  call.first = first;
  call.second = second;
  call.colour = colour;
  return call;
}

}  // namespace

void RecordingConsole::clearScreen() { record(Call(Kind::kClearScreen)); }

void RecordingConsole::setTextSize(int rows) { record(Call(Kind::kSetTextSize, rows)); }

void RecordingConsole::selectTextMode() { record(Call(Kind::kSelectTextMode)); }

void RecordingConsole::selectGraphicsMode() { record(Call(Kind::kSelectGraphicsMode)); }

void RecordingConsole::setColour(int foreground, int background) {
  record(Call(Kind::kSetColour, foreground, background));
}

void RecordingConsole::setCursor(int row, int column) { record(Call(Kind::kSetCursor, row, column)); }

void RecordingConsole::writeText(std::string_view bytes, bool lineEnd) {
  record(TextCall(std::string(bytes), lineEnd));
}

std::string RecordingConsole::pollKey() {
  // The check comes before the record, so a stopped call leaves no entry in the list.
  stop_.throwIfStopped();
  record(Call(Kind::kPollKey));
  return "\r";
}

std::string RecordingConsole::readLine() {
  record(Call(Kind::kReadLine));
  // An empty line, at once; unlike pollKey, this call does not check the stop.
  return {};
}

void RecordingConsole::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  stop_.throwIfStopped();
  record(PlotCall(x, y, colour));
}

void RecordingConsole::lineTo(std::int16_t x, std::int16_t y, int colour) {
  stop_.throwIfStopped();
  record(LineCall(x, y, colour));
}

std::vector<ConsoleCall> RecordingConsole::callsOf(Kind kind) const {
  std::vector<ConsoleCall> matching;
  for (const ConsoleCall& call : calls_) {
    if (call.kind == kind) matching.push_back(call);
  }
  return matching;
}

// Calls of other kinds leave no mark: "A" with a line end, a setCursor, then "B" without one give
// "A\nB".
std::string RecordingConsole::textWritten() const {
  std::string text;
  for (const ConsoleCall& call : calls_) {
    if (call.kind != Kind::kWriteText) continue;
    text += call.text;
    if (call.lineEnd) text += '\n';
  }
  return text;
}

void RecordingConsole::record(ConsoleCall call) { calls_.push_back(std::move(call)); }

ConsoleCall PlotCall(int x, int y, int colour) { return Call(Kind::kPlotPoint, x, y, colour); }

ConsoleCall LineCall(int x, int y, int colour) { return Call(Kind::kLineTo, x, y, colour); }

ConsoleCall TextCall(std::string text, bool lineEnd) {
  ConsoleCall call = Call(Kind::kWriteText);
  call.text = std::move(text);
  call.lineEnd = lineEnd;
  return call;
}

}  // namespace map2dmf
