#include <curses.h>
#include <term.h>
#include <termcap.h>

#include "terminal/terminfo_output.h"

namespace map2dmf {
namespace {

// tputs hands its characters one by one to a function that takes nothing
// else; each call collects them here, on the thread that asked.
thread_local std::string* tputsTarget = nullptr;

int Collect(int character) {
  tputsTarget->push_back(static_cast<char>(character));
  return character;
}

}  // namespace

std::string TerminfoOutput(const char* text) {
  std::string out;
  if (text == nullptr) return out;
  // Padding is reckoned from the line's speed: a speed of 0 asks for none.
  ospeed = 0;
  tputsTarget = &out;
  tputs(text, 1, Collect);
  tputsTarget = nullptr;
  return out;
}

}  // namespace map2dmf
