// Long random key streams: the editor must stay consistent after every command.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor/blocks.h"
#include "ui_fixture.h"

using namespace uitest;

namespace {

// Moves each test into a directory of its own, since random keys can reach the commands that write
// files, and goes back before removing it.
struct Fuzz : EditorUi {
    std::string oldDir;
    std::string tempDir;
    void SetUp() override {
        EditorUi::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        // mkdtemp writes the final name into this array, so it has to be writable and cannot be a
        // string literal.
        char pattern[] = "/tmp/quor11-keyfuzz-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tempDir = pattern;
        ASSERT_EQ(chdir(tempDir.c_str()), 0);  // saves land here
    }
    void TearDown() override {
        // A failed assertion in runFuzz returns before it clears the hook, so it is cleared here
        // too, before the base class takes the editor down.
        afterCommandHook = nullptr;
        if (!oldDir.empty()) {
            EXPECT_EQ(chdir(oldDir.c_str()), 0);
        }
        std::string cmd = "rm -rf '" + tempDir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        EditorUi::TearDown();
    }
};

// Set to 0 at the start of each run, while the number of checks keeps adding up over the runs.
int failures = 0;
int checks = 0;

// Leaves the calling function at the first broken rule, because later checks follow pointers that
// earlier ones have tested. It therefore fits only functions returning void. The first ten
// failures are reported, the others just counted.
#define CHECK(cond)                                                     \
    do {                                                                \
        if (!(cond)) {                                                  \
            if (failures++ < 10) ADD_FAILURE() << "broken: " #cond << " after command " << keys.lastCommand; \
            return;                                                     \
        }                                                               \
    } while (0)

// Searches in both directions, as the starting line may be anywhere in the text. The target is
// only compared and never followed, so a pointer to a freed line is found out without reading it.
bool inText(const TextLine* from, const TextLine* target) {
    for (const TextLine* l = from; l; l = l->prev)
        if (l == target) return true;
    for (const TextLine* l = from; l; l = l->next)
        if (l == target) return true;
    return false;
}

bool inAnyText(const TextLine* target) {
    for (const EditWindow& w : editor.windowPool)
        if (w.inUse && w.topLine && inText(w.topLine, target)) return true;
    return false;
}

// Runs after every command through the hook and once more after each burst of keys. It reads the
// editor state without changing it, and it accepts an editor with no windows if there is no
// current one either.
void checkConsistency() {
    ++checks;
    EditWindow* first = editor.firstWindow;
    if (!first) {
        CHECK(editor.currentWindow == nullptr);
        return;
    }
    // The ring, in screen order, covers rows 2 .. lastEditorRow.
    int n = 0;
    bool currentSeen = false;
    // Each window must start with its status row right below the previous window, so a gap or an
    // overlap shows up as a wrong row here.
    int expectRow = 2;
    std::set<uint16_t> texts;
    EditWindow* v = first;
    do {
        CHECK(v->inUse);
        CHECK(v->next->prev == v);
        CHECK(v->statusRow == expectRow);
        CHECK(v->firstTextRow == v->statusRow + 1);
        CHECK(v->lastRow - v->firstTextRow + 1 >= 2);
        expectRow = v->lastRow + 1;
        if (v == editor.currentWindow) currentSeen = true;
        CHECK(v->column >= 1 && v->column <= 200);
        CHECK(v->leftColumn >= 1);
        CHECK(v->cursorRow >= 1 && v->cursorRow <= v->lastRow - v->firstTextRow + 1);
        // The cursor row is the distance from the top line to the current line.
        const TextLine* l = v->topLine;
        // Stops at the end of the text, so a cursor row that is too large gives null and fails the
        // comparison below.
        for (int r = 1; r < v->cursorRow && l; ++r) l = l->next;
        CHECK(l == v->currentLine);
        // Line links of the text.
        const TextLine* f = firstLine(v);
        CHECK(f && f->prev == nullptr);
        int count = 0;
        // Walks the whole text and not just the visible part, since a command can damage links far
        // from the cursor.
        for (const TextLine* t = f; t; t = t->next) {
            CHECK(!t->next || t->next->prev == t);
            CHECK(t->capacity >= 1 && t->text);
            CHECK(lineLength(t) <= 200);
            ++count;
        }
        CHECK(count >= 1);
        // Windows of one text agree on it.
        for (const EditWindow& o : editor.windowPool)
            if (o.inUse && &o != v && o.textId == v->textId) CHECK(inText(o.topLine, v->topLine));
        texts.insert(v->textId);
        ++n;
        v = v->next;
    } while (v != first && n < 10);
    // The loop gives up after 10 windows, so a ring that never returns to its start fails here
    // instead of running forever.
    CHECK(v == first);
    CHECK(n <= 7);
    CHECK(currentSeen);
    // The last window has to end exactly on the last editor row.
    CHECK(expectRow == lastEditorRow + 1);
    // Block ends and markers point into open texts.
    if (editor.blockBegin.line) CHECK(inAnyText(editor.blockBegin.line));
    if (editor.blockEnd.line) CHECK(inAnyText(editor.blockEnd.line));
    for (const TextPos& m : editor.markers)
        if (m.line) CHECK(inAnyText(m.line));
}

// What the table binds, as key words, plus characters and stray keys.
std::vector<std::vector<uint16_t>> keyPool() {
    std::vector<std::vector<uint16_t>> pool;
    const uint8_t* p = keyboardInstallationArea.table + 2;
    // Each entry is a count n, n key bytes and a command number, and a count of 0 ends the table.
    // With n = 2 the command is at p[3] and the next entry at p + 4.
    while (*p) {
        int n = *p;
        int command = p[n + 1];
        // Left out: the directory change and the printer leave the test's sandbox.
        if (command != 127 && command != 51) {
            std::vector<uint16_t> words;
            for (int i = 1; i <= n; ++i) {
                // A zero byte announces an extended key whose code is in the next byte. Both bytes
                // are included in n, hence the extra step.
                if (p[i] == 0) {
                    words.push_back(keyWord(p[i + 1], 0));
                    ++i;
                } else {
                    words.push_back(keyForAscii(p[i]));
                }
            }
            pool.push_back(words);
        }
        p += n + 2;
    }
    return pool;
}

// The seed fixes both the text and the keys, so a failing run can be repeated. A heap size other
// than 0 rebuilds the editor on a heap of that size, and shared opens a second window on the same
// text.
void runFuzz(unsigned seed, int rounds, size_t heapBytes, bool shared = false) {
    SCOPED_TRACE(seed);
    if (heapBytes) {
        // The heap comes first, and the window pointers into the old one are cleared before a new
        // window is made.
        heapInit(heapBytes);
        initEditorState();
        editor.currentWindow = editor.firstWindow = nullptr;
        createFirstWindow();
        editor.windowCount = 1;
    }
    std::mt19937 rng(seed);
    std::vector<std::string> start;
    for (int i = 0; i < 300; ++i) {
        std::string s;
        int len = int(rng() % 60);
        // Every 37th line has 190 to 199 characters, so that insertions and joins meet the limit
        // of 200.
        if (i % 37 == 0) len = 190 + int(rng() % 10);
        for (int k = 0; k < len; ++k) s.push_back(char(" abcLDAA#$,;X0123\t"[rng() % 18]));
        start.push_back(s);
    }
    setText(editor.currentWindow, start);
    if (shared) {
        // A second window on the same text, below the first.
        EditWindow* a = editor.currentWindow;
        // The first window gives up its lower rows so that the two cover the screen without a gap,
        // as the check demands.
        a->lastRow = 13;
        EditWindow* b = shareWindow(a, 14, 24);
        b->currentLine = b->topLine = a->topLine;
        b->cursorRow = 1;
        b->column = 1;
    }
    forgetPositions();
    std::vector<std::vector<uint16_t>> pool = keyPool();
    // Set only now, when text and windows are complete; the check would not hold halfway through
    // the setup.
    afterCommandHook = checkConsistency;
    failures = 0;
    int restarts = 0;
    for (int round = 0; round < rounds && failures == 0; ++round) {
        int burst = 1 + int(rng() % 12);
        for (int i = 0; i < burst; ++i) {
            // About 45 in 100 picks are printable characters, 45 are bound key sequences, 5 are
            // extended keys and 5 are control codes.
            unsigned pick = rng() % 100;
            if (pick < 45) {
                user.pending.push_back(key(char(' ' + rng() % 95)));
            } else if (pick < 90) {
                for (uint16_t k : pool[rng() % pool.size()]) user.pending.push_back(k);
            } else if (pick < 95) {
                user.pending.push_back(keyWord(uint8_t(rng() % 0x90), 0));  // any extended key
            } else {
                user.pending.push_back(keyForAscii(uint8_t(rng() % 32)));
            }
        }
        pcRun.pollInput = feedKeys;
        editorLoop();
        checkConsistency();
        if (keys.quitEditor || !editor.currentWindow) {
            // Every window closed: the next editor run starts with a new one.
            createFirstWindow();
            editor.windowCount = 1;
            // On a small heap the new window may not come about, so it is tested before it is
            // filled.
            if (editor.currentWindow) setText(editor.currentWindow, start);
            forgetPositions();
            ++restarts;
            continue;
        }
        // Line numbers and offsets may lag while keys are waiting or the screen is not yet drawn,
        // so they are compared only once both are done.
        if (keys.inputExhausted && !screen.screenDirty) {
            // Settled: what the status lines show is what a recount gives.
            EditWindow* v = editor.firstWindow;
            do {
                ASSERT_EQ(v->lineNumber, countLineNumber(v)) << "round " << round;
                ASSERT_EQ(v->byteOffset, byteOffset(v)) << "round " << round;
                v = v->next;
            } while (v != editor.firstWindow);
        }
    }
    afterCommandHook = nullptr;
    std::printf("seed %u: %d checks, %d editor runs, %d lines at the end\n", seed, checks, restarts + 1,
                editor.currentWindow ? lineCount(editor.currentWindow) : 0);
    EXPECT_EQ(failures, 0);
    EXPECT_GT(checks, rounds);
}

TEST_F(Fuzz, RandomKeysKeepTheEditorConsistent) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) runFuzz(seed, 4000, 0);
}

// With 160 KB, commands have to cope with running short of memory and still leave consistent text.
TEST_F(Fuzz, RandomKeysWithLittleMemory) { runFuzz(7u, 4000, 160 * 1024); }

// An edit in one window can remove lines the other is showing, so both must keep pointing into the
// same text.
TEST_F(Fuzz, RandomKeysInTwoWindowsOfOneText) {
    for (unsigned seed : {11u, 12u}) runFuzz(seed, 3000, 0, true);
}

}  // namespace
