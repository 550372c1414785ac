// The board debugger's screen: zeph11 [*] PROG.S19 on the kit's 80 x 25
// screen. It loads the object file into the simulated board, the debug map
// beside it (labels) and the listing beside it (source lines), and shows the
// registers, the code around PC (source lines from the listing, else a
// disassembly with labels), memory, the SCI console, a function-key bar and a
// prompt line. The keys step, run, set breakpoints and change registers and
// memory; F10 or Alt-X goes back.
#pragma once

// Runs the debugger on objectFile (a host path). Returns the exit code: 0 after
// F10 or Alt-X, 1 when the file cannot be loaded, holds no code, or its debug
// map does not check (said on standard error before the screen opens).
int debuggerMain(const char* objectFile);
