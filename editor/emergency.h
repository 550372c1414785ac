// When the program is ended from outside (hang-up, terminate), every modified
// text is written beside its file as NAME.ASM.save before the terminal is given
// back, so that no typed work is lost. A copy is always a new file (O_EXCL |
// O_NOFOLLOW): where the name is taken (an older copy, a planted link) it is
// NAME.ASM.save.1, .2 ...; where nothing can be written beside the file it goes
// to the user's private folder ($XDG_STATE_HOME/quor11, else
// ~/.local/state/quor11, mode 0700), never a shared one. A copy that could not
// be written whole is removed. What happened to each text is told on the error
// output once the terminal is back (emergencyReport).
#pragma once
#include <string>

// Writes one copy per modified text; returns how many were written. Uses only
// the host file system (no screen, no prompts, no DOS state changes).
int writeEmergencyCopies();
// One line per modified text: where its copy is, or why there is none.
const std::string& emergencyReport();

struct EmergencyState {
    std::string report;
};
extern EmergencyState emergency;
// Where the copy of a text named fileName goes (the host path).
std::string emergencyCopyPath(const std::string& fileName);
