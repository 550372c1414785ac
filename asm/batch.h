// quor11 --assemble FILE [options]: assembles a file from the command line
// without touching the screen.
#pragma once

// argv[0] is the program, argv[1] "--assemble"; returns the exit code.
int BatchAssembleMain(int argc, char** argv);
