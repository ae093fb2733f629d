// A switch for measuring the program from outside (the benchmarks start it
// as a new process): with the environment variable HELIODEX_EXIT_AFTER_PAINT
// set, the program ends after the first paint of its main window, or with a
// package on the command line after the first paint once that package has
// opened, and prints the CPU time it used by then ("cpu_ms=N") on standard
// output. Not an option of the command line: nothing a user needs.
#pragma once

class QWidget;

namespace heliodex {

// True when the environment asks the program to end after its first paint.
bool exit_after_paint_requested();

// Ends the event loop at the next paint of `window` or of a widget inside
// it, printing the process's CPU time so far.
void exit_after_next_paint(QWidget& window);

}  // namespace heliodex
