// Where a program of the kit finds the data files it ships with (the help
// file; the simulated board's monitor image): beside the program itself, as in
// the build folder, then in the kit's data folder of the installation the
// program belongs to. The data folder is found from the program's own place,
// so an installation under any PREFIX (or unpacked under any root) works: for
// PREFIX/bin/quor11 it is PREFIX/share/quor11. The step from the program's
// folder to the data folder is fixed when the kit is configured
// (QUOR11_DATA_FROM_PROGRAM, "../share/quor11" by default).
#pragma once
#include <string>
#include <vector>

// The folder of the running program (from /proc/self/exe), "" when unknown.
std::string programFolder();

// The host folders to look in, in order: the program's folder, then the data
// folder of its installation. Folders are absolute host names without a
// trailing '/'; the list is empty when the program's place is unknown.
std::vector<std::string> programDataFolders();

// Pure piece: the same for a program living in folder, with the step from the
// program's folder to the data folder given ("../share/quor11"). "." and ".."
// steps are resolved by name, as the data folder is named, not followed.
std::vector<std::string> dataFoldersFor(const std::string& folder, const std::string& step);
