// The mouse, where the terminal reports it: a small queue of mouse events in
// screen cells (1-based column and row of the 80 x 25 screen), filled by the
// terminal's input (or a test) and taken by the editor and the menus, as a
// mouse driver's event queue would be. Reporting is on only while the program
// has the terminal: never while a shell or the debugger runs.
#pragma once
#include <cstdint>

enum class MouseAction : uint8_t { press, release, drag, wheelUp, wheelDown };
constexpr uint8_t mouseLeft = 0, mouseMiddle = 1, mouseRight = 2;
constexpr uint8_t mouseShift = 1, mouseAlt = 2, mouseCtrl = 4;

struct MouseEvent {
    MouseAction action;
    uint8_t button;     // mouseLeft, mouseMiddle, mouseRight (press, release, drag)
    uint8_t modifiers;  // mouseShift | mouseAlt | mouseCtrl
    int16_t column;     // 1..80
    int16_t row;        // 1..25
};

void mouseInit();                  // empty queue
bool mousePut(const MouseEvent& e);  // false when the queue is full (the event is dropped)
bool mouseEventWaiting();
bool mouseTakeEvent(MouseEvent& e);  // false when none
void mouseClear();
