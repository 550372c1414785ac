/*
 * Runs the full-screen debugger: debuggerMain loads an object file into a simulated board, reads
 * the map and the listing beside it, and then loops over drawing the panes, reading a key and
 * acting on it. The panes and the commands share the state in D. Code rows are built anew from
 * D.cursor for each drawing and each key, and all execution goes through stepOnce, with drainSci
 * and feedSci carrying characters between the board and the console. The heap has to be set up
 * before a file is read, and the board has to exist before anything is drawn.
 */
#include "debugger/screen.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "debugger/console.h"
#include "debugger/debugmap.h"
#include "debugger/disasm.h"
#include "debugger/listing.h"
#include "platform/pc/bda.h"
#include "platform/pc/clock.h"
#include "platform/host/datafiles.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/ui/help.h"
#include "platform/pc/keyboard.h"
#include "platform/ui/lineedit.h"
#include "platform/ui/screen.h"
#include "platform/ui/strutil.h"
#include "platform/host/terminal.h"
#include "platform/pc/video.h"
#include "sim/board.h"
#include "sim/loader.h"

namespace {

// Screen rows (1-based) of the panes.
constexpr int promptRow = 1, codeTitleRow = 2, codeTop = 3, codeRows = 12, memoryTitleRow = 15,
              memoryTop = 16, memoryRows = 4, consoleTitleRow = 20, consoleTop = 21, consoleRows = 4,
              barRow = 25;
// Code rows are padded to codeWidth + 1, columns 1 to 59, and the registers take columns 60 to 80,
// which is the 21 cells drawRegisters clears. The two numbers have to move together.
constexpr int codeWidth = 58, registersColumn = 60;
constexpr uint8_t paneRule = 0xB3;  // the box-drawing vertical line

// Colours, as the environment's screens use them.
constexpr uint8_t attrPane = 0x17, attrTitle = 0x30, attrChanged = 0x1E, attrPcLine = 0x70,
                  attrCursorLine = 0x3F, attrPrompt = 0x0F, attrBar = 0x70, attrBarKey = 0x74,
                  attrBreak = 0x1C, attrMemoryCursor = 0x4F;

// Key words' scan codes.
constexpr int keyF1 = uiExtended + 0x3B, keyF2 = uiExtended + 0x3C, keyF4 = uiExtended + 0x3E,
              keyF5 = uiExtended + 0x3F, keyF6 = uiExtended + 0x40, keyF7 = uiExtended + 0x41,
              keyF8 = uiExtended + 0x42, keyF10 = uiExtended + 0x44, keyShiftF8 = uiExtended + 0x5B,
              keyCtrlF2 = uiExtended + 0x5F, keyAltX = uiExtended + 0x2D, keyTab = 9;

// The pane that takes the keys; Tab goes through them in this order. With the console in focus,
// letters such as G and R go to the SCI instead of being commands.
enum class Focus { code, memory, console };

// A copy taken before the program or the user changes something; drawRegisters compares it with
// the CPU to colour what changed. Without a new copy before each action, older changes would stay
// marked.
struct Registers {
    uint8_t a, b, ccr;
    uint16_t x, y, sp, pc;
};

// One row of the code pane. hasAddress means that the row can be selected and can carry a
// breakpoint: a listed line that shows an address but has no bytes leaves it false.
struct CodeRow {
    bool hasAddress = false;
    uint16_t address = 0;
    int length = 0;
    std::string text;
};

// The debugger's state: one per run of the program.
struct Debugger {
    std::unique_ptr<sim::Board> board;
    std::string objectName;  // as shown
    // Kept after loading because resetBoard needs the entry address again.
    sim::LoadResult loaded;
    debugger::DebugMap map;
    debugger::Listing listing;
    bool hasListing = false;
    // One bit for each address of the 64K space, so a 16-bit address is always a valid index.
    std::bitset<65536> breakpoints;
    Registers before{};           // before the last step or run
    uint64_t cycleMark = 0;       // the counter's last reset
    uint16_t cursor = 0;          // the code pane's selected address
    uint16_t memoryAddress = 0;   // first byte shown in the memory pane
    int memoryCursor = 0;         // byte under the cursor, 0..63
    // Which digit of the byte under the memory cursor the next hex key replaces; it flips after
    // each digit typed.
    bool highNibble = true;
    Focus focus = Focus::code;
    std::string message;          // on the prompt line
    // The receiving end of the board's transmit wire. It keeps its place between calls of
    // drainSci, so a character that is half sent at one look is completed at a later one.
    sim::SerialReceiver rx;
};

Debugger D;

// The values are matched to the fields by position, so the order here has to follow the
// declaration of Registers.
Registers registersOf(const sim::Cpu& c) { return {c.a, c.b, c.ccr, c.x, c.y, c.sp, c.pc}; }

// digits is a least width, filled with zeros: hex(5, 4) gives "0005", while a value that needs
// more digits is written in full.
std::string hex(unsigned value, int digits) {
    char text[8];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Cuts or fills to exactly width characters. The panes rely on this to wipe what an earlier,
// longer text left on the screen.
std::string padded(std::string text, size_t width) {
    if (text.size() > width) text.resize(width);
    text.resize(width, ' ');
    return text;
}

// ---------------------------------------------------------------------------
// Files beside the object file

enum class FileRead { ok, unreadable, noRoom };

// The whole file in a block of the heap (null for an empty file), for the
// caller to give back.
FileRead readIntoHeap(const std::string& path, char*& block, size_t& size) {
    // Both results are set before the first way out, so the caller finds a null block and size 0
    // whenever nothing was read.
    block = nullptr;
    size = 0;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return FileRead::unreadable;
    struct stat st;
    FileRead result = FileRead::ok;
    // Folders and devices are refused here; the size used below is meaningful for a regular file.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result = FileRead::unreadable;
    } else if (st.st_size > 0) {
        block = static_cast<char*>(heapAlloc(size_t(st.st_size)));
        if (!block) result = FileRead::noRoom;
        // read may deliver less than asked for, so the loop goes on from the bytes already there.
        // size ends as the count actually read, which the parsers then work with.
        while (block && size < size_t(st.st_size)) {
            ssize_t n = read(fd, block + size, size_t(st.st_size) - size);
            if (n <= 0) break;  // the file grew shorter: what was read
            size += size_t(n);
        }
    }
    close(fd);
    return result;
}

// The file beside objectFile with the extension ext, its name matched without
// regard to case (the assembler may have written capitals). "" when none.
std::string besideObject(const std::string& objectFile, const char* ext) {
    size_t slash = objectFile.rfind('/');
    // For "/PROG.S19" the slash is at 0, and the folder has to be "/" and not the empty text that
    // substr(0, 0) would give.
    std::string folder = slash == std::string::npos ? "." : objectFile.substr(0, slash == 0 ? 1 : slash);
    std::string base = slash == std::string::npos ? objectFile : objectFile.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.resize(dot);
    std::string want = base + "." + ext;
    // For "OUT/PROG.S19" and "map" this is "OUT/PROG.map". It is tried before the folder is
    // searched, so the exact spelling wins over "PROG.MAP" when both are there.
    std::string exact = (slash == std::string::npos ? std::string() : folder + "/") + want;
    struct stat st;
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return exact;
    std::string found;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            // The first match in the folder's own order is taken; that order is not sorted.
            if (strcasecmp(e->d_name, want.c_str()) == 0) {
                found = folder + "/" + e->d_name;
                break;
            }
        }
        closedir(d);
    }
    return found;
}

std::string lastName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Code rows

std::string withLabels(const std::string& text) {
    // Four-digit addresses become labels where one has that value.
    std::string out;
    // Works on the text alone, so an immediate word such as "#$1000" is replaced as well as an
    // address. Two-digit operands have too few digits and stay numbers.
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '$' && i + 4 < text.size() + 1 && i + 5 <= text.size()) {
            bool four = true;
            for (size_t k = 1; k <= 4; k++) four = four && std::isxdigit(static_cast<unsigned char>(text[i + k]));
            // A fifth hex digit means that the four are part of something longer, which is then
            // left alone.
            bool more = i + 5 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 5]));
            if (four && !more) {
                const debugger::Label* l = debugger::labelAt(D.map, uint16_t(std::stoul(text.substr(i + 1, 4), nullptr, 16)));
                if (l) {
                    out += l->name;
                    // Skips the four digits; the loop's own step passes the '$'.
                    i += 4;
                    continue;
                }
            }
        }
        out += text[i];
    }
    return out;
}

// Five bytes are fetched because disassemble may read that many, whatever the length turns out to
// be. The address wraps, so for $FFFE the last three bytes come from $0000 to $0002. The result is
// the length, and cycles is filled only when asked for.
int disassembleAt(uint16_t address, std::string& text, std::string& bytes, int* cycles = nullptr) {
    uint8_t code[5];
    for (int i = 0; i < 5; i++) code[i] = sim::boardPeek(*D.board, uint16_t(address + i));
    debugger::Instruction in = debugger::disassemble(code, address);
    bytes.clear();
    for (int i = 0; i < in.length; i++) bytes += hex(code[i], 2);
    text = withLabels(in.text);
    if (cycles) *cycles = in.cycles;
    return in.length;
}

// Either way the result is four characters wide, which keeps the columns after it in line; that is
// why the count is cut to two digits.
std::string cycleColumn(int cycles) {
    if (cycles < 0) return "    ";
    char text[8];
    std::snprintf(text, sizeof text, "[%02d]", cycles % 100);
    return text;
}

CodeRow disassembledRow(uint16_t address) {
    CodeRow row;
    std::string text, bytes;
    row.hasAddress = true;
    row.address = address;
    int cycleCount = -1;
    row.length = disassembleAt(address, text, bytes, &cycleCount);
    const debugger::Label* label = debugger::labelAt(D.map, address);
    std::string cycles = cycleColumn(cycleCount);
    std::string mnemonic = text, operand;
    // disassemble trims trailing blanks and label names hold none, so a blank found here is
    // followed by an operand and the search for its start succeeds.
    size_t blank = text.find(' ');
    if (blank != std::string::npos) {
        mnemonic = text.substr(0, blank);
        operand = text.substr(text.find_first_not_of(' ', blank));
    }
    // The same columns as in listedRow: 4 for the address, 1, 4 for the cycles, 1, 8 for the bytes
    // and 3 blanks, so label and source text both start after 21 characters. A change to one row
    // format has to be made in the other too.
    row.text = hex(address, 4) + " " + cycles + " " + padded(bytes, 8) + "   " + padded(label ? label->name : "", 9) +
               padded(mnemonic, 5) + (operand.empty() ? "" : " " + operand);
    return row;
}

CodeRow listedRow(const debugger::ListedLine& l) {
    CodeRow row;
    std::string bytes;
    // Four bytes fill the eight-character column. row.length below still counts them all, so
    // moving down from a long FCB line gets past the whole of it.
    for (int i = 0; i < l.byteCount && i < 4; i++) bytes += hex(l.bytes[i], 2);
    if (l.hasAddress && l.byteCount > 0) {
        row.hasAddress = true;
        row.address = l.address;
        row.length = l.byteCount;
    }
    std::string cycles = cycleColumn(l.cycles);
    row.text = (l.hasAddress ? hex(l.address, 4) : "    ") + " " + cycles + " " + padded(bytes, 8) + "   " + l.source;
    return row;
}

// Where the instruction before address starts: the listing's line that ends
// there, else the nearest start whose disassembly ends there.
uint16_t previousInstruction(uint16_t address) {
    for (size_t i = 0; i < D.listing.count; i++) {
        const debugger::ListedLine& l = D.listing.lines[i];
        if (l.hasAddress && l.byteCount > 0 && uint16_t(l.address + l.byteCount) == address) return l.address;
    }
    std::string text, bytes;
    // The nearest fit wins. A byte that is no instruction has length 1, so it ends the search at
    // back 1 just as a one-byte instruction does.
    for (int back = 1; back <= 5; back++) {
        if (disassembleAt(uint16_t(address - back), text, bytes) == back) return uint16_t(address - back);
    }
    // Reached when no start up to five bytes back fits exactly; one byte back still lets the
    // cursor move.
    return uint16_t(address - 1);
}

// The listing's lines from line on, as many as the pane has rows left.
void addListedRows(std::vector<CodeRow>& rows, size_t line) {
    // Lines without an address, such as comments, are added too, so the pane reads like the
    // listing itself.
    for (; line < D.listing.count && int(rows.size()) < codeRows; line++) rows.push_back(listedRow(D.listing.lines[line]));
}

// The rows of the code pane with the selected address among them.
std::vector<CodeRow> buildCodeRows(uint16_t anchor, int& anchorRow) {
    std::vector<CodeRow> rows;
    int at = debugger::listingLineAt(D.listing, anchor);
    if (at >= 0) {
        int first = at - codeRows / 3;
        if (first < 0) first = 0;
        anchorRow = at - first;
        addListedRows(rows, size_t(first));
        return rows;
    }
    // The instructions before the anchor, each shown from the listing where
    // it is listed; the walk back decides where each one starts.
    uint16_t before[codeRows / 3];
    int back = 0;
    for (uint16_t start = anchor; back < codeRows / 3 && start > 0; back++) {
        uint16_t p = previousInstruction(start);
        // Stepping back from a low address can wrap to the top of memory; the walk stops there
        // instead of showing $FFFF above $0000.
        if (p >= start) break;
        before[back] = start = p;
    }
    while (back > 0) {
        int listed = debugger::listingLineAt(D.listing, before[--back]);
        // before was filled from the nearest instruction outwards, so it is emptied from its end
        // to put the lowest address on top.
        rows.push_back(listed >= 0 ? listedRow(D.listing.lines[size_t(listed)]) : disassembledRow(before[back]));
    }
    anchorRow = int(rows.size());
    uint16_t address = anchor;
    while (int(rows.size()) < codeRows) {
        // Listed code ahead is shown from the listing again.
        int listed = address == anchor ? -1 : debugger::listingLineAt(D.listing, address);
        if (listed >= 0) {
            // From the first listed address on, the listing fills the pane. Going on with
            // disassembly would lose the comments and label lines between instructions.
            addListedRows(rows, size_t(listed));
            break;
        }
        CodeRow row = disassembledRow(address);
        rows.push_back(row);
        address = uint16_t(address + row.length);
        if (address < row.address) break;  // wrapped past $FFFF
    }
    return rows;
}

// ---------------------------------------------------------------------------
// Drawing

void drawTitle(int row, int column, int width, const std::string& title) {
    writeAt(column, row, padded(title, size_t(width)), attrTitle);
}

void drawPrompt() { writeAt(1, promptRow, padded(D.message, screenColumns), attrPrompt); }

void drawCode() {
    const sim::Cpu& c = D.board->cpu;
    drawTitle(codeTitleRow, 1, codeWidth + 1,
              std::string(D.focus == Focus::code ? "\x10" : " ") + "Code  " + D.objectName +
                  (D.hasListing ? "" : "  (no listing: disassembled)"));
    int anchorRow = 0;
    std::vector<CodeRow> rows = buildCodeRows(D.cursor, anchorRow);
    for (int r = 0; r < codeRows; r++) {
        int screenRow = codeTop + r;
        // Near the listing's end or $FFFF there are fewer rows than the pane has; the rest has to
        // be blanked or the previous drawing would show through.
        if (r >= int(rows.size())) {
            writeAt(1, screenRow, padded("", codeWidth + 1), attrPane);
            continue;
        }
        const CodeRow& row = rows[size_t(r)];
        bool isPc = row.hasAddress && row.address == c.pc;
        bool isBreak = row.hasAddress && D.breakpoints[row.address];
        // The cursor colour wins over the PC colour, but only while the code pane has the focus.
        // The mark in the second column still shows the PC when its row is also the selected one.
        uint8_t attr = r == anchorRow && D.focus == Focus::code ? attrCursorLine : isPc ? attrPcLine : attrPane;
        std::string text = std::string(1, isBreak ? '\x07' : ' ') + (isPc ? '\x10' : ' ') + row.text;
        writeAt(1, screenRow, padded(text, codeWidth + 1), attr);
        // The breakpoint mark turns red on the row's own background: the pane's 0x17 becomes 0x1C.
        if (isBreak) putCell(1, screenRow, 0x07, uint8_t((attr & 0xF0) | 0x0C));
    }
}

void drawRegisters() {
    const sim::Cpu& c = D.board->cpu;
    const Registers& was = D.before;
    drawTitle(codeTitleRow, registersColumn, screenColumns - registersColumn + 1, " Registers");
    // A rule in the pane's first column keeps a long source line of the code
    // pane, cut at the pane's edge, from reading on into the registers.
    for (int r = codeTop; r < memoryTitleRow; r++) {
        writeAt(registersColumn, r, padded("", 21), attrPane);
        putCell(registersColumn, r, paneRule, attrPane);
    }
    auto field = [](int column, int row, const char* name, const std::string& value, bool changed) {
        writeAt(column, row, name, attrPane);
        writeAt(column + 3, row, value, changed ? attrChanged : attrPane);
    };
    int col = registersColumn + 1;
    field(col, 3, "A", hex(c.a, 2), c.a != was.a);
    field(col + 8, 3, "B", hex(c.b, 2), c.b != was.b);
    // D is A and B side by side, so a change of either marks it.
    field(col, 4, "D", hex(unsigned(c.a << 8 | c.b), 4), c.a != was.a || c.b != was.b);
    field(col, 5, "X", hex(c.x, 4), c.x != was.x);
    field(col, 6, "Y", hex(c.y, 4), c.y != was.y);
    field(col, 7, "SP", hex(c.sp, 4), c.sp != was.sp);
    field(col, 8, "PC", hex(c.pc, 4), c.pc != was.pc);
    const char* names = "SXHINZVC";
    writeAt(col, 9, "CC", attrPane);
    for (int i = 0; i < 8; i++) {
        uint8_t bit = uint8_t(0x80 >> i);
        bool changed = (c.ccr ^ was.ccr) & bit;
        writeAt(col + 3 + 2 * i, 9, std::string(1, names[i]), changed ? attrChanged : attrPane);
        writeAt(col + 3 + 2 * i, 10, (c.ccr & bit) ? "1" : "0", changed ? attrChanged : attrPane);
    }
    writeAt(col, 12, "Cycles " + std::to_string(c.cycles), attrPane);
    writeAt(col, 13, "Since  " + std::to_string(c.cycles - D.cycleMark), attrPane);
    // The first condition that holds is shown, so a halt hides STOP or WAI.
    const char* state = c.halt == sim::Halt::illegalOpcode ? "illegal opcode"
                        : c.halt == sim::Halt::swi          ? "at SWI"
                        : c.stopped                         ? "STOP"
                        : c.waiting                         ? "WAI"
                                                            : "";
    writeAt(col, 14, state, attrPane);
}

void drawMemory() {
    drawTitle(memoryTitleRow, 1, screenColumns,
              std::string(D.focus == Focus::memory ? "\x10" : " ") + "Memory");
    for (int r = 0; r < memoryRows; r++) {
        // Rows wrap at the end of memory: from $FFF0 on, the second row shows $0000.
        uint16_t base = uint16_t(D.memoryAddress + 16 * r);
        std::string text = " " + hex(base, 4) + "  ", chars;
        for (int i = 0; i < 16; i++) {
            uint8_t v = sim::boardPeek(*D.board, uint16_t(base + i));
            text += hex(v, 2) + (i == 7 ? "  " : " ");
            chars += (v >= 0x20 && v < 0x7F) ? char(v) : '.';
        }
        writeAt(1, memoryTop + r, padded(text + " " + chars, screenColumns), attrPane);
    }
    if (D.focus == Focus::memory) {
        int r = D.memoryCursor / 16, i = D.memoryCursor % 16;
        // A blank, four address digits and two blanks fill columns 1 to 7, so byte 0 starts in
        // column 8. The wider gap after byte 7 adds one: byte 8 is at 8 + 24 + 1 = 33. This has to
        // follow the layout of the text built above.
        int column = 8 + 3 * i + (i > 7 ? 1 : 0);
        fillAttr(column, memoryTop + r, 2, attrMemoryCursor);
        // This call counts rows and columns from 0, while the drawing calls above count from 1,
        // hence the two subtractions.
        biosSetCursorPosition(memoryTop + r - 1, column - 1 + (D.highNibble ? 0 : 1));
    }
}

void drawConsole() {
    drawTitle(consoleTitleRow, 1, screenColumns,
              std::string(D.focus == Focus::console ? "\x10" : " ") + "SCI console" +
                  (D.focus == Focus::console ? "  (keys typed go to the SCI; Tab leaves)" : ""));
    size_t count = debugger::consoleLineCount();
    for (int r = 0; r < consoleRows; r++) {
        size_t line = count >= size_t(consoleRows) ? count - consoleRows + size_t(r) : size_t(r);
        writeAt(1, consoleTop + r, padded(std::string(debugger::consoleLine(line)), screenColumns), attrPane);
    }
}

void drawBar() {
    const char* keys[][2] = {{"F1", "Help"}, {"F2", "Break"}, {"F4", "Here"}, {"F5", "Run"},
                             {"F7", "Step"}, {"F8", "Over"}, {"G", "Go to"}, {"R", "Reg"},
                             {"Tab", "Pane"}, {"F10", "Back"}};
    int column = 1;
    writeAt(1, barRow, padded("", screenColumns), attrBar);
    // Each entry takes a blank, the key, a hyphen and the label: "F1" and "Help" take 8 columns.
    // The ten entries come to exactly 80, so a longer label or another key would run past the bar.
    for (auto& k : keys) {
        writeAt(column + 1, barRow, k[0], attrBarKey);
        column += 1 + int(std::strlen(k[0]));
        writeAt(column, barRow, std::string("-") + k[1], attrBar);
        column += 1 + int(std::strlen(k[1]));
    }
}

void drawAll() {
    // The cursor stays hidden while the panes are written, and comes back only for the memory
    // pane, after drawMemory has put it on the selected digit.
    hideCursor();
    drawPrompt();
    drawCode();
    drawRegisters();
    drawMemory();
    drawConsole();
    drawBar();
    if (D.focus == Focus::memory) normalCursor();
}

// ---------------------------------------------------------------------------
// The SCI

// What the board sent since the last look; true when anything came.
bool drainSci() {
    sim::Board& b = *D.board;
    // Set anew at each look, because the program may have changed the SCI's settings since the
    // last one.
    D.rx.fmt = sim::boardSciFormat(b);
    sim::SerialChar c;
    bool any = false;
    while (sim::serialReceive(D.rx, b.sci.txWire, sim::boardNowNs(b), c)) {
        // A break puts no character into the console but still counts as something received. Of
        // the data only the low eight bits are shown.
        if (!c.isBreak) debugger::consolePut(uint8_t(c.data & 0xFF));
        any = true;
    }
    // Drops the part of the wire the receiver has finished with; otherwise the record of it would
    // go on growing through a long run.
    sim::wireDropBefore(b.sci.txWire, D.rx.scanNs);
    return any;
}

// One typed key to the SCI's receiver once it is on and has room.
void feedSci() {
    sim::Board& b = *D.board;
    int key = debugger::consoleNextTyped();
    // The key stays in the queue while the receiver is off (bit 0x04 of SCCR2 clear) or the last
    // character has not been read yet (RDRF set). Sending anyway would lose it or overrun the
    // receiver.
    if (key < 0 || !(b.reg[sim::rSCCR2] & 0x04) || (b.sci.scsr & sim::scRDRF)) return;
    uint64_t now = sim::boardNowNs(b);
    // An earlier character is still on its way over the wire; a second one must not overlap it.
    if (b.sci.rxWire.endNs > now) return;
    sim::boardSciSend(b, sim::serialEncode(sim::boardSciFormat(b), uint8_t(key), now));
    // Removed only once it is on the wire. Each call sends one key at most, so a queue empties
    // over several calls.
    debugger::consoleTakeTyped();
}

// ---------------------------------------------------------------------------
// Running

void stepOnce() {
    sim::Board& b = *D.board;
    sim::Cpu& c = b.cpu;
    // The CPU halted in front of the SWI because stopOnSwi is set. To get past it, the halt is
    // cleared and the stop switched off for this one run, then switched on again so that the next
    // SWI halts as before.
    if (c.halt == sim::Halt::swi) {
        // Go through the SWI as the board would.
        c.halt = sim::Halt::none;
        c.stopOnSwi = false;
        sim::boardRun(b, c.cycles + 1);
        c.stopOnSwi = true;
        return;
    }
    // A limit one cycle ahead makes the board run a single instruction. In WAI or STOP there is
    // none to run, so 200 cycles at a time let the board's time move on towards whatever may wake
    // the CPU.
    sim::boardRun(b, (c.waiting || c.stopped) ? c.cycles + 200 : c.cycles + 1);
}

// What ends a run besides breakpoints, halts and keys. address uses run's target, returnTo uses
// target and stack, leaveRoutine uses stack alone, and none uses neither.
enum class Goal { none, address, returnTo, leaveRoutine };

// Leaving a routine or an interrupt handler (the goal leaveRoutine, with the
// stack pointer it had when the run began): its RTS or RTI is the one met with
// the stack pointer no lower than that (the routines it calls and the
// interrupts taken meanwhile return with less), and having run it leaves the
// stack pointer above that (an interrupt taken before it does not).
constexpr uint8_t opRts = 0x39, opRti = 0x3B;
bool isReturn(uint8_t opcode) { return opcode == opRts || opcode == opRti; }

// Runs until a breakpoint, the goal, a halt, or F5/Esc. The panes are redrawn a
// few times a second and the console whenever bytes come.
void run(Goal goal, uint16_t target, uint16_t stack) {
    sim::Board& b = *D.board;
    sim::Cpu& c = b.cpu;
    // Taken once for the whole run, so the registers pane marks what differs from the start and
    // not just what the last instruction changed.
    D.before = registersOf(c);
    D.message = " Running - F5 or Esc stops";
    drawAll();
    uint64_t lastLook = clockMicros(), lastDraw = lastLook;
    // The address the run starts from is not tested against breakpoints or the goal. Without this,
    // a run continued from a breakpoint would stop again at once.
    bool first = true;
    std::string why;
    while (why.empty()) {
        // The clock and the keyboard are looked at only between batches of 2048 steps, since
        // asking after each instruction would slow the run. The stop conditions are still tested
        // at each step.
        for (int i = 0; i < 2048 && why.empty(); i++) {
            if (!first) {
                // The breakpoint is tested before the goal, so where both are at one address the
                // message names the breakpoint.
                if (D.breakpoints[c.pc]) why = "Breakpoint at $" + hex(c.pc, 4);
                else if (goal == Goal::address && c.pc == target) why = "At $" + hex(c.pc, 4);
                else if (goal == Goal::returnTo && c.pc == target && c.sp >= stack) why = "Stepped over to $" + hex(c.pc, 4);
                if (!why.empty()) break;
            }
            // Has to be worked out before the step, which changes both PC and SP. A routine
            // entered with SP $01F0 leaves by RTS with $01F2, which is above stack. If an
            // interrupt is taken in place of the RTS, nine bytes are pushed, SP drops to $01E7,
            // and the run goes on.
            bool returning = goal == Goal::leaveRoutine && isReturn(sim::boardPeek(b, c.pc)) && c.sp >= stack;
            first = false;
            stepOnce();
            if (returning && c.sp > stack) why = "Returned to $" + hex(c.pc, 4);
            if (c.halt == sim::Halt::swi) why = "SWI at $" + hex(c.haltPc, 4);
            if (c.halt == sim::Halt::illegalOpcode) why = "Illegal opcode at $" + hex(c.haltPc, 4) + " (no handler at $FFF8)";
            if (c.stopped && !b.scheduled) why = "STOP at $" + hex(c.pc, 4);
            if (c.waiting && (c.ccr & sim::ccI) && (c.ccr & sim::ccX)) why = "WAI with every interrupt masked";
        }
        uint64_t now = clockMicros();
        // A look every 20 ms, and one more when the run has just ended, so output sent by the last
        // instructions still appears.
        if (now - lastLook >= 20000 || !why.empty()) {
            lastLook = now;
            if (drainSci()) drawConsole();
            feedSci();
            if (keyPressed()) {
                int key = uiReadKey();
                // F5 and Esc stop the run whichever pane has the focus, so an Esc cannot be sent
                // to the program. Other characters are queued for the SCI only while the console
                // has the focus.
                if (key == keyF5 || key == uiKeyEsc) why = "Stopped at $" + hex(c.pc, 4);
                else if (D.focus == Focus::console && key > 0 && key < 256) debugger::consoleType(char(key));
            }
            if (keyboardState.starved) why = "Stopped";
        }
        // The costlier panes are redrawn four times a second; the console is redrawn above as soon
        // as something arrives.
        if (now - lastDraw >= 250000) {
            lastDraw = now;
            drawCode();
            drawRegisters();
            drawMemory();
        }
    }
    drainSci();
    // The code pane follows the program to where it stopped; during the run it stayed at the old
    // cursor.
    D.cursor = c.pc;
    D.message = " " + why;
}

// Runs one instruction without going through run, so breakpoints play no part. The SCI is served
// once before and after the panes would see it: output is collected first, then one waiting key
// may be sent.
void step() {
    sim::Cpu& c = D.board->cpu;
    D.before = registersOf(c);
    stepOnce();
    drainSci();
    feedSci();
    D.cursor = c.pc;
    D.message = c.halt == sim::Halt::illegalOpcode ? " Illegal opcode at $" + hex(c.haltPc, 4) + " (no handler at $FFF8)" : "";
}

void stepOver() {
    sim::Board& b = *D.board;
    sim::Cpu& c = b.cpu;
    uint8_t op = sim::boardPeek(b, c.pc);
    // $8D is BSR; $9D, $AD and $BD are forms of JSR, and $18 in front of $AD makes the one indexed
    // by Y. What is no call is simply stepped.
    bool call = op == 0x8D || op == 0x9D || op == 0xAD || op == 0xBD ||
                (op == 0x18 && sim::boardPeek(b, uint16_t(c.pc + 1)) == 0xAD) ||
                (op == 0xCD && sim::boardPeek(b, uint16_t(c.pc + 1)) == 0xAD) ||
                (op == 0x1A && sim::boardPeek(b, uint16_t(c.pc + 1)) == 0xAD);
    if (!call) {
        step();
        return;
    }
    std::string text, bytes;
    int length = disassembleAt(c.pc, text, bytes);
    // The target is the address the call pushes as its return address. JSR $E100 at $E000 with SP
    // $01FF gives target $E003 and stack $01FF. Inside a recursive call $E003 may be reached with
    // a lower SP, and the run does not stop there.
    run(Goal::returnTo, uint16_t(c.pc + length), c.sp);
}

void resetBoard() {
    sim::Board& b = *D.board;
    D.before = registersOf(b.cpu);
    sim::boardReset(b);
    // Has to follow boardReset, which sets the PC itself; an entry address from the object file
    // takes precedence over that. Breakpoints and the cycle mark are left alone.
    if (D.loaded.hasEntry) b.cpu.pc = D.loaded.entry;
    b.cpu.stopOnSwi = true;
    D.cursor = b.cpu.pc;
    D.message = " Reset: PC $" + hex(b.cpu.pc, 4);
}

// ---------------------------------------------------------------------------
// Prompts

// An address or a label: a label's name (any case), else hex digits with or
// without '$'.
bool parseAddress(std::string text, uint16_t& out) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return false;
    // Labels come before numbers: with a label named FACE, the text FACE gives the label's value,
    // and $FACE is the way to write the number.
    if (const debugger::Label* l = debugger::labelNamed(D.map, text)) {
        out = l->value;
        return true;
    }
    if (text[0] == '$') text.erase(0, 1);
    // Four digits at most, all checked below, so stoul has something to convert and the result
    // fits in 16 bits.
    if (text.empty() || text.size() > 4) return false;
    for (char ch : text)
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    out = uint16_t(std::stoul(text, nullptr, 16));
    return true;
}

// Shows the cursor for the time of the input only. False means the input was given up, and the
// callers then just clear the message.
bool ask(const std::string& prompt, std::string& answer) {
    normalCursor();
    writeAt(1, promptRow, padded("", screenColumns), attrPrompt);
    bool ok = lineEdit(1, promptRow, prompt, attrPrompt, 40, answer);
    hideCursor();
    return ok;
}

// Moves what a pane shows, never the PC: the memory pane if it has the focus, otherwise the code
// pane's cursor.
void goTo() {
    std::string text;
    if (!ask(D.focus == Focus::memory ? " Memory at address or label: " : " Go to address or label: ", text)) {
        D.message.clear();
        return;
    }
    uint16_t address;
    if (!parseAddress(text, address)) {
        D.message = " No such address or label: " + text;
        return;
    }
    if (D.focus == Focus::memory) {
        D.memoryAddress = address;
        D.memoryCursor = 0;
    } else {
        D.cursor = address;
    }
    D.message.clear();
}

void changeRegister() {
    std::string text;
    if (!ask(" Register=value (A B D X Y SP PC CC): ", text)) {
        D.message.clear();
        return;
    }
    // An equals sign or a blank separates the two parts, so "A 12" works like "A=12". The value
    // goes through parseAddress and may therefore be a label; plain digits are hexadecimal.
    size_t eq = text.find_first_of("= ");
    std::string name = text.substr(0, eq), value = eq == std::string::npos ? "" : text.substr(eq + 1);
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    uint16_t v;
    if (eq == std::string::npos || !parseAddress(value, v)) {
        D.message = " Write a register, = and a value: A=12, X=$1000, PC=START";
        return;
    }
    sim::Cpu& c = D.board->cpu;
    // Copied before the change, so the register just set shows up as changed.
    D.before = registersOf(c);
    // The 8-bit registers take the low byte of the value: A=1234 sets A to $34. D is split, the
    // high byte into A and the low byte into B, and a new PC takes the code cursor with it.
    if (name == "A") c.a = uint8_t(v);
    else if (name == "B") c.b = uint8_t(v);
    else if (name == "D") c.a = uint8_t(v >> 8), c.b = uint8_t(v);
    else if (name == "X") c.x = v;
    else if (name == "Y") c.y = v;
    else if (name == "SP") c.sp = v;
    else if (name == "PC") c.pc = v, D.cursor = v;
    else if (name == "CC" || name == "CCR") c.ccr = uint8_t(v);
    else {
        D.message = " No register " + name;
        return;
    }
    D.message.clear();
}

// ---------------------------------------------------------------------------
// Keys of the panes

void codeKey(int key, std::vector<CodeRow>& rows, int anchorRow) {
    if (key == uiKeyDown || key == uiKeyUp) {
        int step = key == uiKeyDown ? 1 : -1;
        // Looks for the next row that can be selected and passes over comments and lines without
        // bytes, so one key press may move by several rows.
        for (int r = anchorRow + step; r >= 0 && r < int(rows.size()); r += step) {
            if (rows[size_t(r)].hasAddress) {
                D.cursor = rows[size_t(r)].address;
                return;
            }
        }
        // No selectable row is left in the pane. Moving down goes past the selected instruction by
        // its length, and the pane is then rebuilt around the new address; if the row has no
        // address, the length comes from disassembling at the cursor.
        if (step > 0) {
            int length = rows.empty() ? 1 : rows[size_t(anchorRow)].length;
            if (rows.empty() || !rows[size_t(anchorRow)].hasAddress) {
                std::string text, bytes;
                length = disassembleAt(D.cursor, text, bytes);
            }
            D.cursor = uint16_t(D.cursor + length);
        } else {
            D.cursor = previousInstruction(D.cursor);
        }
    }
}

void memoryKey(int key) {
    // Moving sideways goes by whole bytes and always lands on the first digit of the byte.
    if (key == uiKeyRight) D.memoryCursor++, D.highNibble = true;
    else if (key == uiKeyLeft) D.memoryCursor--, D.highNibble = true;
    else if (key == uiKeyDown) D.memoryCursor += 16;
    else if (key == uiKeyUp) D.memoryCursor -= 16;
    else if (key == uiKeyPgDn) D.memoryAddress = uint16_t(D.memoryAddress + 64);
    else if (key == uiKeyPgUp) D.memoryAddress = uint16_t(D.memoryAddress - 64);
    else if (key > 0 && key < 256 && std::isxdigit(key)) {
        uint16_t address = uint16_t(D.memoryAddress + D.memoryCursor);
        uint8_t v = sim::boardPeek(*D.board, address);
        int digit = std::isdigit(key) ? key - '0' : std::toupper(key) - 'A' + 10;
        // One digit is replaced and the other kept. On $3C, typing A gives $AC and moves to the
        // second digit; typing 5 then gives $A5 and goes on to the next byte.
        v = D.highNibble ? uint8_t((digit << 4) | (v & 0x0F)) : uint8_t((v & 0xF0) | digit);
        // A refused write shows a message, but the cursor still moves on below as if the digit had
        // been taken.
        if (!sim::boardPoke(*D.board, address, v)) D.message = " No memory at $" + hex(address, 4);
        else D.message.clear();
        // The cursor may now be 64, one past the pane. The loops below scroll by rows to bring it
        // back into 0..63 without changing the byte it stands for: 64 from $0000 becomes 48 from
        // $0010, both $0040.
        if (!D.highNibble) D.memoryCursor++;
        D.highNibble = !D.highNibble;
    }
    while (D.memoryCursor >= 64) D.memoryCursor -= 16, D.memoryAddress = uint16_t(D.memoryAddress + 16);
    while (D.memoryCursor < 0) D.memoryCursor += 16, D.memoryAddress = uint16_t(D.memoryAddress - 16);
}

// ---------------------------------------------------------------------------
// Help

void showHelp() {
    // The current folder comes first, so a help file there is used before the one in the program's
    // data folders.
    std::vector<std::string> names{"quor11.hlp"};
    for (const std::string& folder : programDataFolders()) names.push_back(folder + "/quor11.hlp");
    std::string found;
    for (const std::string& n : names) {
        struct stat st;
        if (stat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // An absolute path is turned into its DOS form before it is given to helpOpen; a
            // relative name is passed on as it is.
            found = n[0] == '/' ? hostDirToDos(n.substr(0, n.rfind('/'))) + "\\quor11.hlp" : n;
            break;
        }
    }
    const uint8_t colors[8] = {0x1E, 0x17, 0x1E, 0x38, 0x17, 0x0E, 0x70, 0x0F};
    HelpHandle handle = nullptr;
    if (found.empty() || helpOpen(found, 15, 2, 22, 2, colors, handle) != helpOk) {
        D.message = " Problem with the help file quor11.hlp";
        return;
    }
    // 0 stands for no such topic. The topic is found by its title, so if the title is changed in
    // the help file the index opens instead.
    int topic = 0;
    for (const HelpTopic& t : handle->topics)
        if (t.title == "The board debugger") topic = t.number;
    if (topic == 0 || !helpShowTopic(handle, topic)) {
        int chosen;
        while ((chosen = helpShowIndex(handle, 20, 3, 23)) != 0) helpShowTopic(handle, chosen);
    }
    helpClose(handle);
}

// ---------------------------------------------------------------------------
// Start and the key loop

// Said when the heap pool (QUOR11_HEAP) is too small for what the debugger keeps.
int noRoomFor(const std::string& what) {
    std::fprintf(stderr, "zeph11: the heap pool has no room for %s (see QUOR11_HEAP)\n", what.c_str());
    return 1;
}

// Gives back the blocks that last as long as the session. The file contents read at the start are
// given back right after parsing and do not belong here.
void releaseAll() {
    debugger::debugMapFree(D.map);
    debugger::listingFree(D.listing);
    debugger::consoleFree();
}

void initPlatform() {
    clockInit();
    biosDataInit();
    videoInit();
    keyboardInit();
    screenUnitInit();
    dosInit();
    lineEditInit();
}

}  // namespace

int debuggerMain(const char* objectFile) {
    std::string heapError;
    // Comes before anything else, since the map, the listing and the console all take their blocks
    // from this heap.
    if (!heapInitFromEnvironment(heapError)) {
        std::fprintf(stderr, "zeph11: %s\n", heapError.c_str());
        return 1;
    }
    D = Debugger{};
    D.board = std::make_unique<sim::Board>();
    sim::Board& b = *D.board;
    sim::boardInit(b, sim::defaultBoard());
    D.objectName = lastName(objectFile);
    D.loaded = sim::loadImageFile(b, objectFile);
    // An object file without data records is turned into a load of 0 bytes, so that it gets the
    // plainer message below instead of the loader's error.
    if (!D.loaded.ok && std::strstr(D.loaded.error, "no data records")) D.loaded.bytes = 0, D.loaded.ok = true;
    if (!D.loaded.ok) {
        std::fprintf(stderr, "zeph11: %s: %s\n", objectFile, D.loaded.error);
        return 1;
    }
    if (D.loaded.bytes == 0) {
        std::fprintf(stderr, "zeph11: %s holds no code: nothing to debug\n", objectFile);
        return 1;
    }
    // Comes after the load, so that the reset sees the vectors the file brought along.
    sim::boardReset(b);
    b.resets = 0;
    if (D.loaded.hasEntry) {
        b.cpu.pc = D.loaded.entry;
    } else if (sim::boardPeek(b, 0xFFFE) == 0xFF && sim::boardPeek(b, 0xFFFF) == 0xFF) {
        b.cpu.pc = D.loaded.low;  // no start address: the lowest byte loaded
    }
    // run and stepOnce count on this: with it an SWI halts the CPU and works as a stop written
    // into the program.
    b.cpu.stopOnSwi = true;

    std::vector<std::string> notes;
    std::string mapFile = besideObject(objectFile, "map");
    char* bytes;
    size_t size;
    // A missing map costs only the labels and becomes a note. A map that is there but does not
    // check ends the program, since wrong labels would mislead more than none.
    FileRead read = mapFile.empty() ? FileRead::unreadable : readIntoHeap(mapFile, bytes, size);
    if (read == FileRead::noRoom) return noRoomFor("the debug map " + lastName(mapFile));
    if (read == FileRead::unreadable) {
        notes.push_back("no debug map (no labels)");
    } else {
        bool parsed = debugger::debugMapParse(bytes, size, D.map);
        // The labels have been copied into their own block, so the file's bytes can go at once and
        // leave the room to the listing.
        heapFree(bytes);
        if (D.map.noRoom) return noRoomFor("the debug map " + lastName(mapFile));
        if (!parsed) {
            std::fprintf(stderr, "zeph11: %s: the debug map is refused: %s.\nAssemble %s again.\n",
                         lastName(mapFile).c_str(), D.map.error.c_str(), D.objectName.c_str());
            return 1;
        }
    }
    std::string listFile = besideObject(objectFile, "lst");
    read = listFile.empty() ? FileRead::unreadable : readIntoHeap(listFile, bytes, size);
    if (read == FileRead::ok) {
        bool parsed = debugger::listingParse(bytes, size, D.listing);
        heapFree(bytes);
        // listingParse fails only for lack of room, so its false can be turned into noRoom here.
        read = parsed ? read : FileRead::noRoom;
        // A file in which no listed line was recognized counts as no listing, and the code is then
        // disassembled throughout.
        D.hasListing = D.listing.count > 0;
    }
    if (read == FileRead::noRoom) return noRoomFor("the listing " + lastName(listFile));
    if (!debugger::consoleInit()) return noRoomFor("the SCI console");
    if (!D.hasListing) {
        std::string name = listFile.empty() ? D.objectName : lastName(listFile);
        // The name a listing would have had: "PROG.S19" gives "PROG.lst". A name without a dot
        // just gets the extension added.
        if (listFile.empty()) name = name.substr(0, name.rfind('.') == std::string::npos ? name.size() : name.rfind('.')) + ".lst";
        notes.push_back("no listing " + name + ": code disassembled");
    }

    // The screen is set up only after the files have been read, so that the errors above are
    // printed on an ordinary terminal.
    initPlatform();
    bool headless = std::getenv("QUOR11_HEADLESS") != nullptr;
    if (!headless && (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))) {
        std::fputs("zeph11: the debugger needs a terminal (to run without one: zeph11 --run PROG.S19)\n", stderr);
        return 1;
    }
    if (!headless && !terminalStart()) {
        std::fputs("zeph11: cannot use this terminal (/dev/tty)\n", stderr);
        return 1;
    }
    screenUnit.stdoutToScreen = true;

    D.before = registersOf(b.cpu);
    D.cursor = b.cpu.pc;
    D.memoryAddress = 0x0000;
    D.rx.fmt = sim::boardSciFormat(b);
    if (notes.empty()) {
        D.message = " " + D.objectName + ": " + std::to_string(D.map.count) + " labels, " +
                    std::to_string(D.listing.count) + " listed lines";
    } else {
        D.message = " " + D.objectName + ":";
        for (size_t i = 0; i < notes.size(); i++) D.message += (i ? ", " : " ") + notes[i];
    }
    for (;;) {
        drawAll();
        int anchorRow = 0;
        // Built again from the same cursor as in drawAll, so anchorRow and the rows are the ones
        // on the screen when the key arrives.
        std::vector<CodeRow> rows = buildCodeRows(D.cursor, anchorRow);
        int key = uiReadKey();
        if (keyboardState.starved) break;  // no terminal and no keys left
        if (key == keyF10 || key == keyAltX) break;
        // Cleared after the drawing and before the command, so a message stays visible until the
        // next key and a command can leave a new one.
        D.message.clear();
        if (key == keyTab) {
            D.focus = D.focus == Focus::code ? Focus::memory : D.focus == Focus::memory ? Focus::console : Focus::code;
        } else if (D.focus == Focus::console && key > 0 && key < 256 && key != uiKeyEsc) {
            debugger::consoleType(char(key));
            feedSci();
        } else if (key == keyF1) {
            showHelp();
        } else if (key == keyF2) {
            if (anchorRow < int(rows.size()) && rows[size_t(anchorRow)].hasAddress) {
                uint16_t a = rows[size_t(anchorRow)].address;
                // Switches the breakpoint of the selected row on or off. The row is checked first
                // because it may have no address to put one on.
                D.breakpoints[a] = !D.breakpoints[a];
                D.message = std::string(D.breakpoints[a] ? " Breakpoint at $" : " No breakpoint at $") + hex(a, 4);
            }
        } else if (key == keyF4) {
            // Runs to the selected address. If that is the current PC, the run goes on until the
            // program comes back to it, since the first step is not tested.
            run(Goal::address, D.cursor, 0);
        } else if (key == keyF5) {
            run(Goal::none, 0, 0);
        } else if (key == keyF6) {
            D.cycleMark = b.cpu.cycles;
        } else if (key == keyF7) {
            step();
        } else if (key == keyF8) {
            stepOver();
        } else if (key == keyShiftF8) {
            // The stack pointer of this moment marks the routine to leave. Bytes it has pushed so
            // far do no harm: they are pulled again before its RTS, which is then met with a
            // higher SP.
            run(Goal::leaveRoutine, 0, b.cpu.sp);
        } else if (key == keyCtrlF2) {
            // Neither G nor R is a hex digit, so taking them as commands before the memory pane
            // sees the key loses nothing there.
            resetBoard();
        } else if (key == 'g' || key == 'G') {
            goTo();
        } else if (key == 'r' || key == 'R') {
            changeRegister();
        } else if (D.focus == Focus::memory) {
            memoryKey(key);
        } else if (D.focus == Focus::code) {
            if (key == uiKeyHome) D.cursor = b.cpu.pc;
            else codeKey(key, rows, anchorRow);
        }
    }
    // The terminal is given back first, then the heap blocks. Nothing may be drawn after this, as
    // the panes read from those blocks.
    terminalStop();
    screenUnit.stdoutToScreen = false;
    releaseAll();
    return 0;
}
