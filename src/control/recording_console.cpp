/*
 * Takes console calls without a screen: while recording_ is set, they are appended to calls_ in
 * the order made. Reads are answered at once, so a conversion runs on without a user, and the
 * answers are the same with recording off. callsOf and textWritten read the list back.
 */
#include "control/recording_console.h"

#include <utility>

#include "platform/interrupt.h"

namespace map2dmf {

using Kind = ConsoleCall::Kind;

void RecordingConsole::clearScreen() { record({.kind = Kind::kClearScreen}); }

void RecordingConsole::setTextSize(int rows) { record({.kind = Kind::kSetTextSize, .first = rows}); }

void RecordingConsole::selectTextMode() { record({.kind = Kind::kSelectTextMode}); }

void RecordingConsole::selectGraphicsMode() { record({.kind = Kind::kSelectGraphicsMode}); }

void RecordingConsole::setColour(int foreground, int background) {
  // Both colours go in first and second; the colour field is left at its default.
  record({.kind = Kind::kSetColour, .first = foreground, .second = background});
}

void RecordingConsole::setCursor(int row, int column) {
  record({.kind = Kind::kSetCursor, .first = row, .second = column});
}

void RecordingConsole::writeText(std::string_view bytes, bool lineEnd) {
  // Testing here as well as in record spares copying the text when recording is off.
  if (recording_) record(TextCall(std::string(bytes), lineEnd));
}

std::string RecordingConsole::pollKey() {
  // Runs before the record and regardless of recording_, so an interrupt thrown here leaves no
  // poll in the list.
  CheckInterrupt();
  record({.kind = Kind::kPollKey});
  return "\r";
}

std::string RecordingConsole::readLine() {
  record({.kind = Kind::kReadLine});
  return {};
}

void RecordingConsole::plotPoint(std::int16_t x, std::int16_t y, int colour) {
  if (recording_) record(PlotCall(x, y, colour));
}

void RecordingConsole::lineTo(std::int16_t x, std::int16_t y, int colour) {
  if (recording_) record(LineCall(x, y, colour));
}

std::vector<ConsoleCall> RecordingConsole::callsOf(Kind kind) const {
  std::vector<ConsoleCall> matching;
  for (const ConsoleCall& call : calls_) {
    if (call.kind == kind) matching.push_back(call);
  }
  return matching;
}

// Clears and cursor moves are ignored, so this is the text in writing order, not its layout: "AB"
// without a line end, then "C" with one, give "ABC\n".
std::string RecordingConsole::textWritten() const {
  std::string text;
  for (const ConsoleCall& call : calls_) {
    if (call.kind != Kind::kWriteText) continue;
    text += call.text;
    if (call.lineEnd) text += '\n';
  }
  return text;
}

void RecordingConsole::record(ConsoleCall call) {
  if (recording_) calls_.push_back(std::move(call));
}

ConsoleCall PlotCall(int x, int y, int colour) {
  return {.kind = Kind::kPlotPoint, .first = x, .second = y, .colour = colour};
}

ConsoleCall LineCall(int x, int y, int colour) {
  return {.kind = Kind::kLineTo, .first = x, .second = y, .colour = colour};
}

ConsoleCall TextCall(std::string text, bool lineEnd) {
  return {.kind = Kind::kWriteText, .text = std::move(text), .lineEnd = lineEnd};
}

}  // namespace map2dmf
