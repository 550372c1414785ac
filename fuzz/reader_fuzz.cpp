// Random files through the editor's reader, as F3 and the command line open
// them: every input must load (or be refused with a message) without a crash
// or undefined behaviour, every line within the line length, and a save of what
// was loaded must read back as the same text.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor/filereader.h"
#include "editor/files.h"
#include "editor/keys.h"
#include "editor/screen.h"
#include "editor/textbuf.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

namespace {

std::vector<std::string> linesOf(const EditWindow* w) {
    std::vector<std::string> out;
    for (const TextLine* l = firstLine(w); l; l = l->next)
        out.emplace_back(reinterpret_cast<const char*>(l->text + 1), size_t(lineLength(l)));
    return out;
}

// A line as the comparison takes it: a CR at the end of a line is not kept by
// a save with bare LF line ends (CR LF reads as a line end), so it is left out
// on both sides, with the blanks before it.
std::string compared(std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    return line;
}

std::vector<std::string> textOf(const EditWindow* w) {
    std::vector<std::string> out;
    for (const std::string& line : linesOf(w)) out.push_back(compared(line));
    return out;
}

FileName nameOf(const char* leaf) {
    bool tooLong = false;
    return normaliseFileName(leaf, tooLong);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char tmpl[] = "/tmp/quor11readXXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir || chdir(dir) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t flags = size > 0 ? data[0] : 0;
    if (size > 0) {
        ++data;
        --size;
    }
    if (FILE* f = std::fopen("IN.ASM", "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::remove("OUT.ASM");
    dosInit();
    videoInit();
    keyboardInit();
    heapInit((flags & 1) ? 64 * 1024 : 0);  // a small pool cuts texts short too
    initEditorState();
    initScreen();
    ideSettings.tabSize = 2 + (flags >> 4);
    ideSettings.compressTabs = (flags & 2) != 0;
    createFirstWindow();
    EditWindow* w = editor.currentWindow;
    if (!w) return 0;
    if (!openFile(nameOf("IN.ASM"))) return 0;
    for (const TextLine* l = firstLine(w); l; l = l->next)
        if (lineLength(l) > maxLineLength || lineLength(l) > l->capacity) std::abort();
    if (w->modified || (flags & 1)) return 0;  // cut short for memory: not the whole text
    // A line of 200 characters (tabs expanded up to the last column) is
    // saved whole and read back, as any line of 200 or more, as 199 and the rest.
    std::vector<std::string> first;
    for (const std::string& line : linesOf(w)) {
        // (Unless its last character is a CR saved with a bare LF behind it:
        // that reads back as a CR LF line end.)
        bool crLf = w->hostLineEnds && line.substr(std::min(line.size(), size_t(fileReadMaxLine - 1))) == "\r";
        if (line.size() >= size_t(fileReadMaxLine) && !crLf) {
            first.push_back(compared(line.substr(0, fileReadMaxLine - 1)));
            first.push_back(compared(line.substr(fileReadMaxLine - 1)));
        } else {
            first.push_back(compared(line));
        }
    }
    if (!saveText(nameOf("OUT.ASM"), true)) return 0;
    // Read back into a fresh editor.
    heapInit(0);
    initEditorState();
    initScreen();
    createFirstWindow();
    w = editor.currentWindow;
    if (!w || !openFile(nameOf("OUT.ASM"))) std::abort();
    std::vector<std::string> second = textOf(w);
    if (!(flags & 2) && second != first) {
        // Saved and read back must be unchanged: the two texts, for whoever finds it.
        auto shown = [](const std::vector<std::string>& t, size_t i) {
            std::string out;
            if (i >= t.size()) return std::string("-");
            for (unsigned char c : t[i]) {
                char hex[8];
                std::snprintf(hex, sizeof hex, c >= 32 && c < 127 ? "%c" : "\\x%02X", c);
                out += hex;
            }
            return out;
        };
        for (size_t i = 0; i < first.size() || i < second.size(); ++i)
            std::fprintf(stderr, "%zu: [%s]\n   [%s]\n", i + 1, shown(first, i).c_str(), shown(second, i).c_str());
        std::abort();
    }
    return 0;
}
