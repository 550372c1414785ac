#include "editor/history.h"

#include <cstring>

#include "editor/find.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "platform/pc/heap.h"

namespace {

// One step: lines [start, start + oldCount) of the text before the change
// became lines [start, start + newCount) after it. The line images follow the
// record: the old lines, then the new ones, each as length, characters, length
// (the trailing length lets the trimming walk backwards).
struct Step {
    Step* olderAll;       // age order over every text
    Step* newerAll;
    Step* olderInText;    // this text's history
    Step* newerInText;
    uint16_t textId;
    uint32_t start;
    uint32_t oldCount, newCount;
    uint32_t oldBytes, newBytes;
    uint32_t cursorLineBefore, cursorLineAfter;  // 0-based line numbers
    int16_t cursorColumnBefore, cursorColumnAfter;
    bool typing;          // one typed character or a run of them on one line
    uint8_t lastTyped;
    uint16_t typedCount;
    uint8_t* oldImage() { return reinterpret_cast<uint8_t*>(this + 1); }
    uint8_t* newImage() { return oldImage() + oldBytes; }
};

struct TextHistory {
    bool used;
    uint16_t textId;
    Step* oldest;
    Step* newest;
    Step* applied;        // last step done; null when all are undone (or none)
    Step* savedAt;        // the saved state is the one after this step (null: before all)
    bool savedValid;      // the saved state can still be reached
};

// The lines a command may change: everything between two lines it leaves alone.
struct Span {
    bool active;
    uint16_t textId;
    EditWindow* window;   // a window that shows the text
    TextLine* before;     // untouched line before the span; null = the text's start
    TextLine* after;      // untouched line after it; null = the text's end
    uint32_t start;       // line number (0-based) of the span's first line
    uint32_t count;
    uint8_t* image;       // length, characters, length per line
    size_t bytes;
    bool imageInPool;
    bool modifiedBefore;  // the window's Save indicator when the span was opened
};

constexpr int historyTexts = windowPoolSize + 1;
constexpr int margin = 2;              // untouched lines kept between an edit and the anchors
constexpr size_t localImageBytes = (2 * margin + 3) * (maxLineLength + 10);
constexpr uint16_t typedRunLimit = 64;

struct HistoryState {
    TextHistory texts[historyTexts];
    Step* oldestAll;
    Step* newestAll;
    size_t bytes;
    int stepCount;
    Span spans[2];
    int command;
    uint8_t typed;
    bool open;
    bool modifiedBefore;
    uint32_t cursorLine;
    int16_t cursorColumn;
    uint16_t cursorText;
    Step* applying;        // never released while it is put back
    uint8_t localImage[localImageBytes];
    bool localImageTaken;
};
HistoryState history;

TextHistory* entryFor(uint16_t textId, bool create) {
    for (TextHistory& t : history.texts)
        if (t.used && t.textId == textId) return &t;
    if (!create) return nullptr;
    for (TextHistory& t : history.texts) {
        if (t.used) continue;
        t = TextHistory{true, textId, nullptr, nullptr, nullptr, nullptr, true};
        return &t;
    }
    return nullptr;
}

void unlinkStep(Step* s) {
    if (s->olderAll) s->olderAll->newerAll = s->newerAll;
    else history.oldestAll = s->newerAll;
    if (s->newerAll) s->newerAll->olderAll = s->olderAll;
    else history.newestAll = s->olderAll;
    history.bytes -= heapBlockBytes(s);
    --history.stepCount;
}

// Releases s and every later step of its text (all of them undone ones, or the
// text's whole history when s is its oldest).
void dropFrom(TextHistory& t, Step* s) {
    bool appliedGone = false;
    for (Step* x = t.applied; x; x = x->olderInText)
        if (x == s) appliedGone = true;
    if (appliedGone) t.applied = s->olderInText;
    if (s->olderInText) s->olderInText->newerInText = nullptr;
    else t.oldest = nullptr;
    t.newest = s->olderInText;
    while (s) {
        Step* following = s->newerInText;
        if (t.savedAt == s) t.savedValid = false;
        unlinkStep(s);
        heapFree(s);
        s = following;
    }
}

// The oldest step of a text goes; the state after it becomes the start.
void dropOldest(TextHistory& t) {
    Step* s = t.oldest;
    if (!s) return;
    if (!t.applied) {
        // Nothing of it is done: all of the text's steps are undone ones.
        dropFrom(t, s);
        return;
    }
    if (t.savedAt == s) t.savedAt = nullptr;
    else if (!t.savedAt) t.savedValid = false;
    if (t.applied == s) t.applied = nullptr;
    t.oldest = s->newerInText;
    if (t.oldest) t.oldest->olderInText = nullptr;
    else t.newest = nullptr;
    unlinkStep(s);
    heapFree(s);
}

void forgetEntry(TextHistory& t) {
    if (t.oldest) dropFrom(t, t.oldest);
    t = TextHistory{};
}

// ---------------------------------------------------------------- line images

int imageLength(const TextLine* l) {
    int n = lineLength(l);
    return n > 255 ? 255 : n;
}

uint8_t* putImage(uint8_t* out, const TextLine* l) {
    int n = imageLength(l);
    *out++ = uint8_t(n);
    std::memcpy(out, l->text + 1, size_t(n));
    out += n;
    *out++ = uint8_t(n);
    return out;
}

bool sameImage(const uint8_t* image, const TextLine* l) {
    int n = imageLength(l);
    return image[0] == n && std::memcmp(image + 1, l->text + 1, size_t(n)) == 0;
}

// Line number (0-based) of a line by walking back to the text's start.
uint32_t walkNumber(const TextLine* l) {
    uint32_t n = 0;
    for (const TextLine* p = l->prev; p; p = p->prev) ++n;
    return n;
}

EditWindow* windowOfText(uint16_t textId, EditWindow* preferred) {
    if (preferred && preferred->inUse && preferred->textId == textId && preferred->currentLine) return preferred;
    for (EditWindow& w : editor.windowPool)
        if (w.inUse && w.textId == textId && w.currentLine) return &w;
    return nullptr;
}

TextLine* firstOf(EditWindow* w) {
    TextLine* l = w->currentLine;
    while (l->prev) l = l->prev;
    return l;
}

// ---------------------------------------------------------------- capture

void releaseSpan(Span& s) {
    if (s.imageInPool) heapFree(s.image);
    else if (s.image) history.localImageTaken = false;
    s = Span{};
}

// Opens a span over the lines from..to (both in the window's text, from not
// after to), widened by the margin on both sides.
bool openSpan(Span& s, EditWindow* w, TextLine* from, TextLine* to, uint32_t fromNumber) {
    s = Span{};
    TextLine* first = from;
    uint32_t start = fromNumber;
    for (int i = 0; i < margin && first->prev; ++i) {
        first = first->prev;
        --start;
    }
    TextLine* last = to;
    for (int i = 0; i < margin && last->next; ++i) last = last->next;
    size_t bytes = 0;
    uint32_t count = 0;
    for (TextLine* l = first;; l = l->next) {
        bytes += size_t(imageLength(l)) + 2;
        ++count;
        if (l == last) break;
    }
    uint8_t* image = nullptr;
    bool inPool = false;
    if (bytes <= localImageBytes && !history.localImageTaken) {
        image = history.localImage;
        history.localImageTaken = true;
    } else {
        // The copy must not take what the command itself may need.
        while (!spaceFor(long(heapBlockSize(bytes)), 2 * editor.memoryReserve) && historyGiveWay()) {
        }
        if (spaceFor(long(heapBlockSize(bytes)), 2 * editor.memoryReserve))
            image = static_cast<uint8_t*>(heapAlloc(bytes));
        if (!image) return false;
        inPool = true;
    }
    uint8_t* out = image;
    for (TextLine* l = first;; l = l->next) {
        out = putImage(out, l);
        if (l == last) break;
    }
    s.active = true;
    s.textId = w->textId;
    s.window = w;
    s.before = first->prev;
    s.after = last->next;
    s.start = start;
    s.count = count;
    s.image = image;
    s.bytes = bytes;
    s.imageInPool = inPool;
    s.modifiedBefore = w->modified;
    return true;
}

// The span of a command that works at the cursor.
bool openCursorSpan(Span& s, EditWindow* w) {
    return openSpan(s, w, w->currentLine, w->currentLine, currentLineIndex(w));
}

// A span over two lines of one text in either order.
bool openSpanOver(Span& s, EditWindow* w, TextLine* a, TextLine* b) {
    uint32_t na = walkNumber(a), nb = walkNumber(b);
    if (na <= nb) return openSpan(s, w, a, b, na);
    return openSpan(s, w, b, a, nb);
}

bool openWholeText(Span& s, EditWindow* w) {
    TextLine* first = firstOf(w);
    TextLine* last = w->currentLine;
    while (last->next) last = last->next;
    return openSpan(s, w, first, last, 0);
}

// A text the history cannot follow any more (its capture failed).
void loseText(uint16_t textId) {
    if (TextHistory* t = entryFor(textId, false)) forgetEntry(*t);
}

void openSpans(int command) {
    EditWindow* w = editor.currentWindow;
    Span* s = history.spans;
    bool ok = true;
    switch (command) {
    case historyTypedCharacter:
    case commandUndoDelete: case commandRestoreLine: case commandTab: case commandLiteral:
    case commandEnter: case commandLineBreak: case commandDeleteChar: case commandBackspace:
    case commandDeleteWord: case commandDeleteToEnd: case commandDeleteLine:
    case commandReadBlock:  // read a file in at the cursor
    case commandCopyBlock:  // copy the block to the cursor
        ok = openCursorSpan(s[0], w);
        break;
    case commandReplace:
        ok = openWholeText(s[0], w);
        break;
    case commandRepeatSearch:
        if (findState.lastSearchCommand != SearchCommand::replace) return;
        ok = openWholeText(s[0], w);
        break;
    case commandMoveBlock:
    case commandDeleteBlock: {
        TextLine* b = editor.blockBegin.line;
        TextLine* e = editor.blockEnd.line;
        if (editor.blockHidden || !b || !e) return;
        EditWindow* holder = findWindowOfLine(b);
        if (!holder) return;
        if (command == commandDeleteBlock) {
            ok = openSpanOver(s[0], holder, b, e);
        } else if (holder->textId == w->textId) {
            // Block and cursor in one text: one span over both.
            uint32_t nc = currentLineIndex(w), nb = walkNumber(b), ne = walkNumber(e);
            uint32_t lo = nc < nb ? nc : nb;
            TextLine* loLine = nc < nb ? w->currentLine : b;
            TextLine* hiLine = nc > ne ? w->currentLine : e;
            ok = openSpan(s[0], w, loLine, hiLine, lo);
        } else {
            ok = openSpanOver(s[0], holder, b, e);
            if (ok) {
                ok = openCursorSpan(s[1], w);
                if (!ok) loseText(w->textId);
                ok = true;
            }
        }
        if (!ok) loseText(holder->textId);
        return;
    }
    default:
        return;
    }
    if (!ok) loseText(w->textId);
}

// ---------------------------------------------------------------- recording

bool canMerge(const Step* previous, const Step* next, const TextHistory& t) {
    if (!previous || !previous->typing || !next->typing) return false;
    if (t.applied != previous || t.newest != previous) return false;
    if (t.savedValid && t.savedAt == previous) return false;
    if (previous->oldCount != 1 || previous->newCount != 1 || next->oldCount != 1 || next->newCount != 1) return false;
    if (previous->start != next->start || previous->cursorLineAfter != next->cursorLineBefore) return false;
    if (previous->cursorColumnAfter != next->cursorColumnBefore) return false;
    if (previous->typedCount >= typedRunLimit) return false;
    // A run of typing ends after each word.
    return !(next->lastTyped == ' ' && previous->lastTyped != ' ');
}

Step* allocStep(size_t dataBytes) {
    size_t need = sizeof(Step) + dataBytes;
    for (;;) {
        if (spaceFor(long(heapBlockSize(need)), editor.memoryReserve)) {
            if (void* p = heapAlloc(need)) return static_cast<Step*>(p);
        }
        if (!historyGiveWay()) return nullptr;
    }
}

void appendStep(TextHistory& t, Step* s) {
    s->olderInText = t.newest;
    s->newerInText = nullptr;
    if (t.newest) t.newest->newerInText = s;
    else t.oldest = s;
    t.newest = s;
    t.applied = s;
    s->olderAll = history.newestAll;
    s->newerAll = nullptr;
    if (history.newestAll) history.newestAll->newerAll = s;
    else history.oldestAll = s;
    history.newestAll = s;
    history.bytes += heapBlockBytes(s);
    ++history.stepCount;
}

// The step of one span, or nothing when the lines are as they were.
void closeSpan(Span& s, EditWindow* cursorWindow) {
    EditWindow* w = windowOfText(s.textId, s.window);
    if (!w) return;
    TextLine* first = s.before ? s.before->next : firstOf(w);
    // Lines now between the anchors; the common lines at both ends are trimmed.
    uint32_t newCount = 0;
    uint32_t cursorAt = UINT32_MAX;
    bool cursorHere = cursorWindow && cursorWindow->textId == s.textId;
    for (TextLine* l = first; l && l != s.after; l = l->next) {
        if (cursorHere && l == cursorWindow->currentLine) cursorAt = s.start + newCount;
        ++newCount;
    }
    uint32_t k = s.count;
    uint32_t prefix = 0;
    const uint8_t* oldAt = s.image;
    TextLine* l = first;
    while (prefix < k && prefix < newCount && sameImage(oldAt, l)) {
        oldAt += oldAt[0] + 2;
        l = l->next;
        ++prefix;
    }
    uint32_t suffix = 0;
    const uint8_t* oldEnd = s.image + s.bytes;
    TextLine* r = s.after ? s.after->prev : nullptr;
    if (!s.after) {
        r = first;
        while (r && r->next) r = r->next;
    }
    while (prefix + suffix < k && prefix + suffix < newCount) {
        const uint8_t* rec = oldEnd - oldEnd[-1] - 2;
        if (!sameImage(rec, r)) break;
        oldEnd = rec;
        r = r->prev;
        ++suffix;
    }
    uint32_t oldCount = k - prefix - suffix;
    uint32_t changed = newCount - prefix - suffix;
    if (oldCount == 0 && changed == 0) return;

    TextHistory* t = entryFor(s.textId, true);
    if (!t) return;
    if (!t->oldest) {
        // The first step: the state before it is the saved one when the text
        // was not modified then.
        t->savedAt = nullptr;
        t->savedValid = !s.modifiedBefore;
    }
    // A new change ends what could be redone.
    if (t->applied) {
        if (t->applied->newerInText) dropFrom(*t, t->applied->newerInText);
    } else if (t->oldest) {
        bool savedAtStart = t->savedValid && !t->savedAt;
        dropFrom(*t, t->oldest);
        t->savedValid = savedAtStart;
        t->savedAt = nullptr;
    }
    size_t oldBytes = size_t(oldEnd - oldAt);
    size_t newBytes = 0;
    TextLine* newFirst = l;
    {
        TextLine* x = newFirst;
        for (uint32_t i = 0; i < changed; ++i, x = x->next) newBytes += size_t(imageLength(x)) + 2;
    }
    Step header{};
    header.textId = s.textId;
    header.start = s.start + prefix;
    header.oldCount = oldCount;
    header.newCount = changed;
    header.typing = history.command == historyTypedCharacter && oldCount == 1 && changed == 1;
    header.lastTyped = history.typed;
    header.typedCount = 1;
    bool cursorText = history.cursorText == s.textId;
    header.cursorLineBefore = cursorText ? history.cursorLine : header.start;
    header.cursorColumnBefore = cursorText ? history.cursorColumn : 1;
    if (cursorHere) {
        if (cursorAt == UINT32_MAX) cursorAt = walkNumber(cursorWindow->currentLine);
        header.cursorLineAfter = cursorAt;
        header.cursorColumnAfter = cursorWindow->column;
    } else {
        header.cursorLineAfter = header.start;
        header.cursorColumnAfter = 1;
    }
    Step* previous = t->newest;
    bool merge = canMerge(previous, &header, *t);
    const uint8_t* oldSource = oldAt;
    if (merge) {
        // The run keeps its first old line and its first cursor.
        oldBytes = previous->oldBytes;
        header.cursorLineBefore = previous->cursorLineBefore;
        header.cursorColumnBefore = previous->cursorColumnBefore;
        header.typedCount = uint16_t(previous->typedCount + 1);
    }
    history.applying = merge ? previous : nullptr;
    Step* step = allocStep(oldBytes + newBytes);
    history.applying = nullptr;
    if (!step) {
        // No room even with every other step gone: this text's history ends here.
        forgetEntry(*entryFor(s.textId, true));
        return;
    }
    // The text's entry may have changed while room was made.
    t = entryFor(s.textId, true);
    if (!t) {
        heapFree(step);
        return;
    }
    *step = header;
    step->oldBytes = uint32_t(oldBytes);
    step->newBytes = uint32_t(newBytes);
    if (merge && t->newest == previous) {
        std::memcpy(step->oldImage(), previous->oldImage(), oldBytes);
        t->applied = previous->olderInText;
        t->newest = previous->olderInText;
        if (t->newest) t->newest->newerInText = nullptr;
        else t->oldest = nullptr;
        unlinkStep(previous);
        heapFree(previous);
    } else {
        if (merge) {
            // The run's start went while room was made: this step stands alone.
            step->oldBytes = uint32_t(size_t(oldEnd - oldAt));
            heapFree(step);
            return;
        }
        std::memcpy(step->oldImage(), oldSource, oldBytes);
    }
    uint8_t* out = step->newImage();
    TextLine* x = newFirst;
    for (uint32_t i = 0; i < changed; ++i, x = x->next) out = putImage(out, x);
    appendStep(*t, step);
}

// ---------------------------------------------------------------- putting back

TextLine* lineAt(EditWindow* w, uint32_t number) {
    uint32_t at = currentLineIndex(w);
    TextLine* l = w->currentLine;
    while (l && at < number) {
        l = l->next;
        ++at;
    }
    while (l && at > number) {
        l = l->prev;
        --at;
    }
    return l;
}

bool setLine(TextLine* l, const uint8_t* image) {
    int n = image[0];
    if (n >= l->capacity && !growLine(l, n, false)) return false;
    std::memset(l->text, ' ', size_t(l->capacity) + 1);
    std::memcpy(l->text + 1, image + 1, size_t(n));
    return true;
}

void removeLine(TextLine* l) {
    if (editor.blockBegin.line == l || editor.blockEnd.line == l) {
        clearBlock();
        editor.blockHidden = true;
    }
    clearMarkersOnLine(l);
    fixLineLeaving(l);
    if (l->prev) l->prev->next = l->next;
    if (l->next) l->next->prev = l->prev;
    freeLine(l);
}

// The lines after prev (from the text's start when prev is null) that the step
// names become the lines of insert.
bool replaceLines(EditWindow* w, TextLine* prev, const uint8_t* remove, uint32_t removeCount,
                  const uint8_t* insert, uint32_t insertCount) {
    TextLine* l = prev ? prev->next : firstOf(w);
    // The lines to go must be what the step says they are.
    {
        const uint8_t* image = remove;
        TextLine* x = l;
        for (uint32_t i = 0; i < removeCount; ++i) {
            if (!x || !sameImage(image, x)) return false;
            image += image[0] + 2;
            x = x->next;
        }
    }
    uint32_t common = removeCount < insertCount ? removeCount : insertCount;
    for (uint32_t i = 0; i < common; ++i) {
        if (!setLine(l, insert)) return false;
        insert += insert[0] + 2;
        prev = l;
        l = l->next;
    }
    for (uint32_t i = common; i < removeCount; ++i) {
        TextLine* following = l->next;
        if (!l->prev && !l->next) {
            // The last line of a text stays, empty.
            std::memset(l->text, ' ', size_t(l->capacity) + 1);
            break;
        }
        removeLine(l);
        l = following;
    }
    for (uint32_t i = common; i < insertCount; ++i) {
        TextLine* fresh = allocLine(insert[0] > 0 ? insert[0] : 1);
        if (!fresh) return false;
        std::memcpy(fresh->text + 1, insert + 1, insert[0]);
        insert += insert[0] + 2;
        TextLine* following = prev ? prev->next : firstOf(w);
        fresh->prev = prev;
        fresh->next = following;
        if (prev) prev->next = fresh;
        if (following) following->prev = fresh;
        prev = fresh;
    }
    return true;
}

// The cursor of the window on line number, found from base (line baseNumber),
// inside the window's rows.
void placeOn(EditWindow* w, TextLine* base, uint32_t baseNumber, uint32_t number, int16_t column) {
    TextLine* target = base;
    uint32_t at = baseNumber;
    while (at < number && target->next) {
        target = target->next;
        ++at;
    }
    while (at > number && target->prev) {
        target = target->prev;
        --at;
    }
    int16_t col = column < 1 ? int16_t(1) : column;
    int rows = windowTextRows(w);
    int row = 0;
    for (TextLine* l = w->topLine; l && row < rows; l = l->next, ++row) {
        if (l == target) {
            w->currentLine = target;
            w->cursorRow = int16_t(row + 1);
            w->column = col;
            return;
        }
    }
    TextLine* top = target;
    int above = 0;
    for (; above < rows / 2 && top->prev; ++above) top = top->prev;
    w->topLine = top;
    w->currentLine = target;
    w->cursorRow = int16_t(above + 1);
    w->column = col;
}

void putBack(bool redo) {
    EditWindow* w = editor.currentWindow;
    if (!w || !w->currentLine) return;
    TextHistory* t = entryFor(w->textId, false);
    if (!t) return;
    Step* s = redo ? (t->applied ? t->applied->newerInText : t->oldest) : t->applied;
    if (!s) return;
    TextLine* prev = s->start > 0 ? lineAt(w, s->start - 1) : nullptr;
    if (s->start > 0 && !prev) {
        forgetEntry(*t);
        return;
    }
    // What is known of the line before the change stays true across it.
    uint32_t knownNumber = 0, knownBytes = 0;
    bool known = prev && positionNear(w, prev, knownNumber, knownBytes);
    history.applying = s;
    bool ok = redo ? replaceLines(w, prev, s->oldImage(), s->oldCount, s->newImage(), s->newCount)
                   : replaceLines(w, prev, s->newImage(), s->newCount, s->oldImage(), s->oldCount);
    history.applying = nullptr;
    forgetPositions();
    // Steps may have gone while room was made.
    t = entryFor(w->textId, false);
    if (!ok || !t) {
        // The text is not what the history knows: it cannot be followed further.
        if (t) forgetEntry(*t);
        resyncAllWindows();
        screen.screenDirty = true;
        return;
    }
    t->applied = redo ? s : s->olderInText;
    TextLine* base = prev ? prev : firstOf(w);
    uint32_t baseNumber = prev ? s->start - 1 : 0;
    if (known) notePositionOf(w, prev, knownNumber, knownBytes);
    else if (!prev) notePositionOf(w, base, 1, 0);
    if (redo) placeOn(w, base, baseNumber, s->cursorLineAfter, s->cursorColumnAfter);
    else placeOn(w, base, baseNumber, s->cursorLineBefore, s->cursorColumnBefore);
    bool modified = !(t->savedValid && t->savedAt == t->applied);
    for (EditWindow& o : editor.windowPool)
        if (o.inUse && o.textId == t->textId) o.modified = modified;
    resyncAllWindows();
    screen.redrawInterruptible = false;
    screen.screenDirty = true;
}

}  // namespace

void initHistory() {
    for (TextHistory& t : history.texts) {
        // Steps of an earlier run went with the heap pool.
        t = TextHistory{};
    }
    history.oldestAll = history.newestAll = nullptr;
    history.bytes = 0;
    history.stepCount = 0;
    history.spans[0] = history.spans[1] = Span{};
    history.open = false;
    history.applying = nullptr;
    history.localImageTaken = false;
    registerEditorCommand(commandUndo, undoChange);
    registerEditorCommand(commandRedo, redoChange);
}

void historyBegin(int command, uint8_t typed) {
    if (history.open) historyEnd();
    EditWindow* w = editor.currentWindow;
    if (!w || !w->currentLine || !w->inUse) return;
    history.command = command;
    history.typed = typed;
    history.open = true;
    history.modifiedBefore = w->modified;
    history.cursorText = w->textId;
    history.cursorColumn = w->column;
    history.cursorLine = 0;
    openSpans(command);
    if (history.spans[0].active || history.spans[1].active) history.cursorLine = currentLineIndex(w);
}

void historyEnd() {
    if (!history.open) return;
    history.open = false;
    EditWindow* w = editor.currentWindow;
    bool usable = w && w->inUse && w->currentLine && !keys.quitEditor;
    for (Span& s : history.spans) {
        if (!s.active) continue;
        closeSpan(s, usable ? w : nullptr);
        releaseSpan(s);
    }
    if (usable && !w->modified) {
        // The text is as it was saved or read: that state is this point of its history.
        if (TextHistory* t = entryFor(w->textId, false)) {
            t->savedAt = t->applied;
            t->savedValid = true;
        }
    }
}

void historyForgetText(uint16_t textId) { loseText(textId); }

bool historyGiveWay() {
    Step* s = history.oldestAll;
    while (s && s == history.applying) s = s->newerAll;
    if (!s) return false;
    TextHistory* t = entryFor(s->textId, false);
    if (!t) return false;
    if (s == t->oldest) {
        dropOldest(*t);
    } else {
        // An undone step older than the text's first done one cannot be: the
        // oldest in age is always the oldest of its text.
        dropFrom(*t, s);
    }
    return true;
}

void undoChange() { putBack(false); }
void redoChange() { putBack(true); }

int historySteps(uint16_t textId) {
    TextHistory* t = entryFor(textId, false);
    int n = 0;
    if (t)
        for (Step* s = t->oldest; s; s = s->newerInText) ++n;
    return n;
}

int historyUndoable(uint16_t textId) {
    TextHistory* t = entryFor(textId, false);
    int n = 0;
    if (t)
        for (Step* s = t->applied; s; s = s->olderInText) ++n;
    return n;
}

size_t historyBytes() { return history.bytes; }
