#include "platform/pc/mouse.h"

namespace {

constexpr int queueSize = 32;

struct MouseState {
    MouseEvent queue[queueSize];
    int head;
    int count;
};
MouseState mouse;

}  // namespace

void mouseInit() { mouse = MouseState{}; }

bool mousePut(const MouseEvent& e) {
    if (mouse.count == queueSize) return false;
    // Moves while the button is held come faster than anyone reads them: a
    // drag replaces the drag before it when that is still waiting.
    if (e.action == MouseAction::drag && mouse.count > 0) {
        MouseEvent& last = mouse.queue[(mouse.head + mouse.count - 1) % queueSize];
        if (last.action == MouseAction::drag) {
            last = e;
            return true;
        }
    }
    mouse.queue[(mouse.head + mouse.count) % queueSize] = e;
    ++mouse.count;
    return true;
}

bool mouseEventWaiting() { return mouse.count > 0; }

bool mouseTakeEvent(MouseEvent& e) {
    if (mouse.count == 0) return false;
    e = mouse.queue[mouse.head];
    mouse.head = (mouse.head + 1) % queueSize;
    --mouse.count;
    return true;
}

void mouseClear() { mouse.head = mouse.count = 0; }
