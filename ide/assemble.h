// F4: assembles the current window from memory, shows the progress box, and on
// an error puts the cursor on the failing line with the message on row 1.
#pragma once
#include <cstdint>

#include "platform/pc/pstring.h"

struct AssembleCommandState {
    uint8_t status;         // 0 success, 1 error, 2 aborted
    uint32_t errorLine;
    PStr<255> errorMessage;
    int highlightedRow;     // row highlighted by the last error display (tests)
};
extern AssembleCommandState assembleResult;

void AssembleCommand();
