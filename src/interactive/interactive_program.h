#pragma once
// The interactive program once its arguments are read: the run on the
// terminal, this host's files and clock, ended from outside by the ending
// signals. However it ends, every file written so far is flushed and the
// terminal is given back before the last word is printed.

namespace map2dmf {

// Runs to the end and gives the exit status: kExitSuccess after "STOP",
// kExitFailure after a failure (its report printed again once the terminal
// is back), kExitInterrupted on the break key or an ending signal. Says so
// when the terminal is too small for the program.
int RunInteractiveProgram();

}  // namespace map2dmf
