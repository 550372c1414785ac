// When the program is ended from outside (hang-up, terminate), every modified
// text is written beside its file as NAME.ASM.save before the terminal is given
// back, so that no typed work is lost.
#pragma once
#include <string>

// Writes one copy per modified text; returns how many were written. Uses only
// the host file system (no screen, no prompts, no DOS state changes).
int writeEmergencyCopies();
// Where the copy of a text named fileName goes (the host path).
std::string emergencyCopyPath(const std::string& fileName);
