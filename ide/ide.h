// The environment's entry and outermost control: start-up box, editor runs,
// shut-down.
#pragma once
#include <cstdint>

#include "platform/pc/pstring.h"

struct IdeState {
    PStr<255> commandLineFileName;
    PStr<255> startFileName;
    bool noRoomForText;          // the heap pool could not hold an empty text: the run ended
    bool exitRequested;
    bool commPortOpen;
    uint8_t boxFrameColor;
    uint8_t boxTextColor;
    uint8_t helpColors[8];
    uint8_t pickColors[6];
    uint8_t menuColors[8];
    uint8_t barColors[2];
    uint8_t lastAltState;
    int commandDepth;  // a command of the environment is running (IdeCommand)
};
extern IdeState ide;

void initIdeState();      // the environment's own state, last of the start-up inits
void IdeStartUp();
void IdeMain(int argc, char** argv);
void IdeShutDown();

// The start-up box alone (drawn, held, taken away by a key), for tests.
void showStartUpBox();
// Colour arrays from colour-table entries 0, 1 and 2 (at the start of IdeStartUp).
void deriveIdeColors(uint8_t e0, uint8_t e1, uint8_t e2);
