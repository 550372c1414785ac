/*
 * Moves texts between disk and the editor's linked lines. A typed name becomes a full host path,
 * readFile turns bytes into TextLine entries through readSource and readSink, and writeTextImage
 * turns the lines back into bytes, gathered by Writer in the shared buffer files.transfer.
 * Ordinary files go through a SafeSave that is begun, written and then committed or abandoned,
 * while devices are written straight through a DOS handle. Failures and interruptions travel in
 * shared state: files.criticalError waits for checkIo to report and clear it, and
 * keys.abortRequested and keys.commandFailed stop loops and commands. initFiles has to run first,
 * since it installs the critical error handler and registers the commands.
 */
#include "editor/files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "editor/blocks.h"
#include "editor/commands.h"
#include "editor/filereader.h"
#include "editor/keys.h"
#include "editor/messages.h"
#include "editor/screen.h"
#include "common/settings.h"
#include "platform/pc/heap.h"
#include "platform/pc/pcrun.h"
#include "platform/host/safesave.h"
#include "platform/ui/strutil.h"

FilesState files;

// These byte arrays carry their length in the first byte and the characters after it, so users
// start at index 1 and take the count from index 0.
const uint8_t endOfFileMark[2] = {1, 26};
const uint8_t backupExtension[4] = {3, 'B', 'A', 'K'};
// Keep this in capitals: isNewTextName raises the other name to capitals but compares with these
// bytes as they are.
const uint8_t newTextName[11] = {10, 'N', 'O', 'N', 'A', 'M', 'E', '.', 'A', 'S', 'M'};

namespace {

// Numbers for messageText and reportEditorError. checkIo hands plain DOS results to
// reportEditorError too, so both kinds share one range of numbers.
constexpr int msgFileAccessDenied = 5;
constexpr int msgNoBlock = 26;
constexpr int msgCannotReadDevice = 34;
constexpr int msgPathNotFound = 3;
constexpr int msgNoWildcards = 49;
constexpr int msgBackupRename = 104;
constexpr int msgBadDirectory = 122;
constexpr int msgCritical = 128;
constexpr int msgDiskFull = 240;
constexpr int msgNewFile = 301;
constexpr int msgNotSaved = 306;
constexpr int msgWriteTo = 310;
constexpr int msgNewDirectory = 317;
constexpr int msgOverwrite = 319;
constexpr int msgPathname = 320;
constexpr int msgReadFile = 321;
constexpr int msgReading = 325;
constexpr int msgWorking = 327;
constexpr int msgExtension = 377;
constexpr int msgSaveAsName = 386;
constexpr int msgSaveReadOnly = 391;
constexpr int msgChangedOnDisk = 392;
constexpr int msgTextKept = 393;

std::string_view newName() { return std::string_view(reinterpret_cast<const char*>(newTextName + 1), newTextName[0]); }


// Runs in the middle of a DOS call, so it just records the error. The flag stays set until checkIo
// reports it or a caller clears it; code that deals with a failure in its own way must clear it,
// or the next checkIo would report it for an unrelated call.
void criticalHandler(int code, char) {
    files.criticalError = true;
    files.criticalCode = uint8_t(code);
}

char upperChar(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// A colon counts as a separator as well, so the last name in C:prog.asm is prog.asm. The result is
// npos for a bare name.
size_t lastSeparator(std::string_view s) { return s.find_last_of(":\\/"); }

bool hasCapitals(std::string_view s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z') return true;
    return false;
}

bool hasSmallLetters(std::string_view s) {
    for (char c : s)
        if (c >= 'a' && c <= 'z') return true;
    return false;
}

// An extension added to a name follows its case: capitals for a name written
// in capitals, small letters otherwise (prog -> prog.asm, PROG -> PROG.ASM).
std::string extensionInCaseOf(std::string_view leaf, std::string_view extension) {
    std::string e(extension);
    // A name without letters, or with both kinds, does not count as capitals: 123 and Prog both
    // get small letters.
    bool capitals = hasCapitals(leaf) && !hasSmallLetters(leaf);
    for (char& c : e) {
        if (capitals && c >= 'a' && c <= 'z') c = char(c - 32);
        if (!capitals && c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return e;
}

// Where the extension's dot is in the last name (npos without one; a leading
// dot makes a hidden name, not an extension).
size_t extensionDotOf(std::string_view name) {
    size_t sep = lastSeparator(name);
    size_t start = sep == std::string_view::npos ? 0 : sep + 1;
    size_t dot = name.find_last_of('.');
    // Comparing with the start of the last name also rules out a dot in a folder: in a.b/prog the
    // dot is at 1 and the name starts at 4, so there is no extension. A dot at the very end does
    // count, as in "prog.".
    return dot == std::string_view::npos || dot <= start ? std::string_view::npos : dot;
}

void markSaveFailed(const FileName& name, bool failed) {
    int at = -1;
    for (int i = 0; i < files.failedSaveCount; ++i)
        if (files.failedSaves[i] == name.view()) at = i;
    if (failed && at < 0) {
        if (files.failedSaveCount < failedSaveSlots) files.failedSaves[files.failedSaveCount++] = name;
        else files.failedSaves[failedSaveSlots - 1] = name;
    } else if (!failed && at >= 0) {
        // The order of the list has no meaning, so the last entry fills the gap: taking entry 0
        // out of three moves entry 2 there and leaves a count of 2.
        files.failedSaves[at] = files.failedSaves[--files.failedSaveCount];
    }
}

bool lastSaveFailed(const FileName& name) {
    for (int i = 0; i < files.failedSaveCount; ++i)
        if (files.failedSaves[i] == name.view()) return true;
    return false;
}

// An existing directory entry (file or directory) of that name.
bool entryExists(const FileName& name, uint8_t& attr) {
    attr = 0;
    return dosGetAttributes(name.str(), attr) == dosOk;
}

// Writes n bytes of the transfer buffer; false (message shown) on an error or a short write.
bool writeChunk(DosHandle h, int n) {
    // Nothing to write counts as success, which lets Writer flush an empty buffer.
    if (n <= 0) return true;
    uint32_t done = 0;
    int rc = dosWrite(h, files.transfer + 1, uint32_t(n), done);
    if (checkIo(rc)) return false;
    // DOS tells of a full disk by writing fewer bytes than asked without an error code, so the
    // count has to be compared as well.
    if (done < uint32_t(n)) {
        reportEditorError(msgDiskFull);
        return false;
    }
    return true;
}

void closeHandle(DosHandle h) {
    if (h != dosNoHandle) checkIo(dosClose(h));
}

// Several windows can show one text, known by its textId. They must agree on the mark, or closing
// one of them could ask, or fail to ask, about the same changes.
void setModifiedForText(uint16_t textId, bool modified) {
    forEachWindow([&](EditWindow* w) {
        if (w->textId == textId) w->modified = modified;
    });
}

bool pushedKeysPending() { return keys.pushedCount > 0; }

// --------------------------------------------------------------- reading

struct ReadContext {
    DosHandle handle;
    bool sawEnd;
    bool sawEndMark;     // a ^Z ended the text
    int chunks;          // buffers read so far
    uint8_t tail[2];     // the last two bytes of the text
    int tailCount;
    // An abort makes the whole read fail; running out of memory (truncated) keeps the lines read
    // so far and lets the read succeed.
    bool aborted;
    bool truncated;
    // Bytes that must stay free on the heap beyond the line being allocated.
    int reserve;
    int linesRead;
    uint64_t offset;     // bytes read before this buffer
    uint64_t endMarkAt;  // where the ^Z that ended the text is
    uint64_t nulBytes;   // NUL characters in the lines read
};

// Supplies readTextLines with bytes. An end of file, a ^Z, an abort and a truncated text all look
// alike from outside, dosOk or 0 with got at 0, so readFile has to look in the context to learn
// which it was.
int readSource(void* ctx, uint8_t* buffer, uint32_t count, uint32_t& got) {
    auto* r = static_cast<ReadContext*>(ctx);
    got = 0;
    if (r->sawEnd || r->truncated) return 0;
    // The keyboard every eight buffers (32 KB): with a terminal each poll costs a
    // look at it and a screen update, and the abort key is still seen at once.
    if (r->chunks++ % 8 == 0) pollKeyboard();
    if (keys.abortRequested || pcRun.stopRequested) {
        r->aborted = true;
        return 0;
    }
    int rc = dosRead(r->handle, buffer, count, got);
    if (rc != dosOk) return rc;
    // The text ends at the first ^Z. With the mark at index 2 of a buffer, got is cut to 2 and
    // endMarkAt becomes offset + 2; sawEnd then keeps later calls from reading on.
    if (const void* z = std::memchr(buffer, 26, got)) {
        got = uint32_t(static_cast<const uint8_t*>(z) - buffer);
        r->sawEnd = true;
        r->sawEndMark = true;
        r->endMarkAt = r->offset + got;
    }
    r->offset += got;
    if (got >= 2) {
        r->tail[0] = buffer[got - 2];
        r->tail[1] = buffer[got - 1];
        r->tailCount = 2;
    } else if (got == 1) {
        r->tail[0] = r->tail[1];
        r->tail[1] = buffer[0];
        if (r->tailCount < 2) ++r->tailCount;
    }
    if (got == 0) r->sawEnd = true;
    return dosOk;
}

// Takes one finished line and links it in after the window's current line, which then moves on to
// it. That is how the lines keep the order of the file, and why readFile must put the cursor back
// afterwards.
bool readSink(void* ctx, const uint8_t* chars, int length) {
    auto* r = static_cast<ReadContext*>(ctx);
    if (r->aborted || r->truncated) return false;
    if (keys.abortRequested) {
        r->aborted = true;
        return false;
    }
    EditWindow* w = editor.currentWindow;
    int n = length + 1;
    if (n > maxLineLength) n = maxLineLength;  // a 200-character line keeps its last character
    // The heap is asked before allocating, so that reading stops while the reserve is still whole
    // and the editor has memory left to go on with.
    size_t need = size_t(roundedBufferSize(n)) + 16 + size_t(r->reserve);
    TextLine* l = heapMaxAvail() >= need ? allocLine(n) : nullptr;
    if (!l) {
        r->truncated = true;
        showTruncated();
        // A shortened text is kept, so the command must not count as failed. The modified mark
        // records that the window no longer matches the file.
        keys.commandFailed = false;
        w->modified = true;
        return false;
    }
    if (length > 0) {
        // The copy is limited by the capacity the line really got, not by the length read.
        // Characters are stored from index 1.
        std::memcpy(l->text + 1, chars, size_t(length > l->capacity ? l->capacity : length));
        // Each search starts one past the last hit, with the length shrinking to match; at the end
        // of the line that length is 0 and the search finds nothing.
        for (const uint8_t* p = chars; (p = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(chars + length - p))));
             ++p)
            ++r->nulBytes;
    }
    TextLine* at = w->currentLine;
    l->prev = at;
    l->next = at->next;
    if (at->next) at->next->prev = l;
    at->next = l;
    w->currentLine = l;
    ++r->linesRead;
    return true;
}

// Breaks the current line at the cursor, the cursor staying where it was.
bool breakLineKeepCursor() {
    EditWindow* w = editor.currentWindow;
    TextLine* l = w->currentLine;
    int16_t column = w->column;
    int16_t row = w->cursorRow;
    uint16_t number = w->lineNumber;
    bool indent = w->autoIndent;
    w->autoIndent = false;  // the rest of the line keeps its own blanks
    bool ok = splitLine(column);
    w->autoIndent = indent;
    if (!ok) return false;
    // Put back because readFile needs the cursor on the first half: readSink links the new lines
    // in after it, ahead of the part that was cut off.
    w->currentLine = l;
    w->column = column;
    w->cursorRow = row;
    w->lineNumber = number;
    return true;
}

// --------------------------------------------------------------- writing

// Writes n bytes of the transfer buffer to a new file being saved; false
// (nothing shown yet: the reason is in s.error) when the host refuses them.
bool writeSafeChunk(SafeSave& s, int n) { return n <= 0 || safeSaveWrite(s, files.transfer + 1, size_t(n)); }

// Joins small pieces into larger writes. The bytes lie in files.transfer from index 1 on, which is
// shared, so two Writers must not be in use at once. Once a write has failed, failed stays set and
// put and flush refuse to go on, so a caller may check late without gaps appearing in the output.
struct Writer {
    DosHandle handle = dosNoHandle;
    SafeSave* safe = nullptr;  // set: the bytes go to a new file beside the old one
    int gathered = 0;
    bool failed = false;
    bool chunk(int n) { return safe ? writeSafeChunk(*safe, n) : writeChunk(handle, n); }
    bool put(const uint8_t* bytes, int n) {
        if (failed) return false;
        // A piece is not split: when it does not fit behind what is gathered, that is written
        // first and the piece starts a new buffer. A single piece therefore must not be longer
        // than chunkLimit.
        if (gathered + n > chunkLimit) {
            if (!chunk(gathered)) {
                failed = true;
                return false;
            }
            gathered = 0;
        }
        std::memcpy(files.transfer + 1 + gathered, bytes, size_t(n));
        gathered += n;
        return true;
    }
    bool flush() {
        if (failed) return false;
        bool ok = chunk(gathered);
        gathered = 0;
        failed = !ok;
        return ok;
    }
};

// On failure h is dosNoHandle and the error has been reported, so the caller just returns and has
// nothing to close.
bool createForWriting(const FileName& name, DosHandle& h) {
    h = dosNoHandle;
    int rc = dosCreate(name.str(), h);
    if (checkIo(rc)) {
        h = dosNoHandle;
        return false;
    }
    return true;
}

const uint8_t crlf[2] = {13, 10};

}  // namespace

// --------------------------------------------------------------- names

std::string_view shortFileName(const FileName& name) {
    // The result points into name and lasts no longer than it does.
    std::string_view v = name.view();
    size_t sep = lastSeparator(v);
    return sep == std::string_view::npos ? v : v.substr(sep + 1);
}

std::string shownFileName(const FileName& name) { return dosShownName(name.str()); }

// Looks at the last name alone and ignores case, so /src/noname.asm is a new text too, and saving
// it asks for a name.
bool isNewTextName(const FileName& name) {
    std::string_view leaf = shortFileName(name);
    std::string_view n = newName();
    if (leaf.size() != n.size()) return false;
    for (size_t i = 0; i < n.size(); ++i)
        if (upperChar(leaf[i]) != n[i]) return false;
    return true;
}

bool hasExtension(std::string_view name) { return extensionDotOf(name) != std::string_view::npos; }

// A lexical absolute form, for a name whose folder cannot be found (the open
// that follows reports it).
static std::string absoluteLexically(const std::string& s) {
    std::string r = s;
    // Drive C: is taken as the host's root: C:\src\a.asm becomes /src/a.asm. Another drive letter
    // is left in the name.
    if (r.size() >= 2 && r[1] == ':' && upperChar(r[0]) == 'C') r.erase(0, 2);
    for (char& c : r)
        if (c == '\\') c = '/';
    if (!r.empty() && r[0] == '/') return r;
    if (r.size() >= 2 && r[0] == '~' && r[1] == '/') {
        std::string home = dosGetEnv("HOME");
        return home + r.substr(1);
    }
    std::string cwd;
    dosGetCurrentDir(cwd);
    // The root already ends in a slash, so a.asm there gives /a.asm and not //a.asm.
    return cwd == "/" ? "/" + r : cwd + "/" + r;
}

// Takes the first word of the input, so "  a.asm rest" is read as a.asm. An empty result has two
// causes, and tooLong tells them apart: blank input, which callers pass over quietly, or a path
// that does not fit, which they report.
FileName normaliseFileName(std::string_view typed, bool& tooLong) {
    tooLong = false;
    std::string s;
    size_t i = 0;
    while (i < typed.size() && typed[i] == ' ') ++i;
    for (; i < typed.size() && typed[i] != ' '; ++i) s += typed[i];
    if (s.empty()) return FileName{};
    std::string full;
    int rc = dosOk;
    if (!dosHostPath(s, full, rc)) {
        // The failure is settled here, so the flag must not be left for a later checkIo to find.
        files.criticalError = false;
        // Another drive: the name stays as given, and using it reports the drive.
        full = rc == dosPathNotFound ? absoluteLexically(s) : s;
    }
    if (full.size() > size_t(FileName::capacity())) {
        tooLong = true;
        return FileName{};
    }
    return FileName(full);
}

// Leaves the name alone when it has an extension, is a device or there is nothing to add. Since a
// final dot counts as an extension, typing "prog." keeps the default one away.
FileName withDefaultExtension(const FileName& name, std::string_view extension) {
    if (name.empty() || extension.empty() || hasExtension(name.view()) || isDevice(name)) return name;
    FileName out = name;
    out.push('.');
    // An empty result means that the name has no room for its extension. The size test asks for
    // the dot and at least one character more.
    return out.append(extensionInCaseOf(shortFileName(name), extension)) && out.size() > name.size() + 1
               ? out : FileName{};
}

// Replaces the extension rather than adding one: prog.asm gives prog.bak, PROG.ASM gives PROG.BAK,
// and prog gives prog.bak. The result is empty when the name gets too long.
FileName backupName(const FileName& name) {
    std::string_view v = name.view();
    size_t dot = extensionDotOf(v);
    FileName backup(dot == std::string_view::npos ? v : v.substr(0, dot));
    backup.push('.');
    std::string_view bak(reinterpret_cast<const char*>(backupExtension + 1), backupExtension[0]);
    return backup.append(extensionInCaseOf(shortFileName(name), bak)) ? backup : FileName{};
}

// remembered is both the answer proposed and the place where the new one is kept. It changes just
// before the successful return, so an abort, an empty answer or a refused path leaves the former
// proposal standing.
FileName promptFileName(int message, std::string_view defaultExt, bool noExtension, FileName& remembered) {
    std::string shown = remembered.empty() ? std::string() : shownFileName(remembered);
    String255 answer = promptLongInput(messageText(message).view(), 68, shown, FileName::capacity());
    if (keys.abortRequested || answer.empty()) return FileName{};
    bool tooLong = false;
    FileName name = normaliseFileName(answer.view(), tooLong);
    if (tooLong) {
        // A cut path would name some other file.
        reportEditorError(msgPathNotFound);
        return FileName{};
    }
    if (name.empty()) return name;
    if (!noExtension) {
        FileName given = name;
        name = withDefaultExtension(name, defaultExt);
        // With the extension the name may be too long, or be a file spelt otherwise.
        if (!name.empty() && !(name == given.view())) name = normaliseFileName(name.view(), tooLong);
        if (name.empty() || tooLong) {
            reportEditorError(msgPathNotFound);
            return FileName{};
        }
    }
    remembered = name;
    return name;
}

// --------------------------------------------------------------- DOS results

bool checkIo(int dosResult) {
    // A critical error outranks the result code, even dosOk, and is cleared so that it is shown
    // once. The return value is true for a failure, the reverse of most functions here.
    if (files.criticalError) {
        // A critical code of 0 is replaced, since 0 in lastReported is its starting value and
        // would look as if nothing had happened.
        files.lastReported = files.criticalCode == 0 ? 13 : files.criticalCode;
        files.criticalError = false;
        reportEditorError(msgCritical);
        return true;
    }
    if (dosResult != dosOk) {
        files.lastReported = dosResult;
        reportEditorError(dosResult);
        return true;
    }
    return false;
}

// Has to open the name for reading to find out, so a name that is missing or may not be read gives
// false. A failed open can also leave files.criticalError set.
bool isDevice(const FileName& name) {
    DosHandle h = dosNoHandle;
    if (dosOpen(name.str(), dosReadOnly, h) != dosOk) return false;
    uint16_t info = 0;
    bool device = dosIoctlGetInfo(h, info) == dosOk && (info & ioctlIsDevice);
    dosClose(h);
    return device;
}

// True for something that can be opened for reading and is no device. A file that is there but may
// not be read gives false; entryExists is the test that goes by the directory entry.
bool fileExists(const FileName& name) {
    if (isDevice(name)) return false;
    DosHandle h = dosNoHandle;
    if (dosOpen(name.str(), dosReadOnly, h) != dosOk) return false;
    dosClose(h);
    return true;
}

// --------------------------------------------------------------- open and read

namespace {

// A comma goes in where the digits still to come are a multiple of three: for 1234567 that is
// before the second digit (six left) and the fifth (three left), giving 1,234,567.
std::string withThousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

uint64_t fileSizeOf(const FileName& name) {
    std::string host;
    int rc = dosOk;
    return dosHostPath(name.str(), host, rc) ? fileIdentityOf(host).size : 0;
}

}  // namespace

// Names one cause, the first that applies in the order tested, and gives an empty string when
// reading changed nothing. With no bytes after ^Z and 1500 NULs the text holds "1,500 NUL bytes",
// whatever the splits and tab cuts are.
std::string textChangedByReading(uint64_t bytesAfterEndMark, uint64_t nulBytes, uint32_t splits, uint32_t tabCuts) {
    std::string what;
    if (bytesAfterEndMark > 0) what = withThousands(bytesAfterEndMark) + " bytes after ^Z not read";
    else if (nulBytes > 0) what = withThousands(nulBytes) + (nulBytes == 1 ? " NUL byte" : " NUL bytes");
    else if (splits > 0) what = withThousands(splits) + (splits == 1 ? " long line split" : " long lines split");
    else if (tabCuts > 0)
        what = withThousands(tabCuts) + (tabCuts == 1 ? " line cut after its tabs" : " lines cut after their tabs");
    if (what.empty()) return what;
    return " Binary or non-text file: " + what + " - DO NOT SAVE";
}

// Gives the current window its text in one of four ways: the empty new text, the lines of another
// window that has the file open, a file that does not exist yet, or the contents read by readFile.
// Nothing here clears lines already in the window, and readFile inserts at the cursor.
bool openFile(FileName name) {
    EditWindow* w = editor.currentWindow;
    if (!w || keys.abortRequested) return false;
    // The new text's name, in whatever folder: a new, empty text, even when
    // a file of that name is on disk.
    if (name.empty() || isNewTextName(name)) name.assign(newName());
    if (isDevice(name)) {
        reportEditorError(msgCannotReadDevice);
        return false;
    }
    // A file that is open already is shared and not read again, so there is one set of lines and
    // edits in either window go to the same text. The new text is left out, since several unnamed
    // texts have nothing in common.
    if (!(name == newName()) && editor.windowCount > 0) {
        EditWindow* other = nullptr;
        forEachWindow([&](EditWindow* o) {
            if (!other && o != w && o->fileName == name.view()) other = o;
        });
        if (other) {
            // Must come before textId is replaced, because it is the window's old text that is
            // given up, and just when no other window shows it.
            if (!textShownElsewhere(w)) releaseText(w);
            w->textId = other->textId;
            w->fileName = other->fileName;
            w->modified = other->modified;
            w->leftColumn = other->leftColumn;
            w->hostLineEnds = other->hostLineEnds;
            w->onDiskKnown = other->onDiskKnown;
            w->onDisk = other->onDisk;
            w->topLine = w->currentLine = other->topLine;
            w->cursorRow = 1;
            w->column = 1;
            forgetPositions();
            return true;
        }
    }
    w->fileName = name;
    w->hostLineEnds = false;
    w->onDiskKnown = false;
    if (name == newName()) return true;
    DosHandle h = dosNoHandle;
    // isDevice has just tried the same name and may have left the flag set; only this open should
    // count.
    files.criticalError = false;
    int rc = dosOpen(name.str(), dosReadOnly, h);
    if (rc != dosOk) {
        if (files.criticalError) {
            checkIo(rc);
            return false;
        }
        uint8_t attr = 0;
        if (rc != dosFileNotFound && entryExists(name, attr)) {
            // It is there but cannot be read: never create over it.
            checkIo(rc);
            return false;
        }
        // A new file: prove that it can be written, without deleting or
        // replacing anything that is there (a link that points nowhere stays).
        std::string host;
        int hr = dosOk;
        if (!dosHostPath(name.str(), host, hr) || probeCreatable(host) != 0) {
            files.criticalError = false;
            reportEditorError(msgFileAccessDenied);
            return false;
        }
        showPromptMessage(messageText(msgNewFile).view());
        // There is no file yet, so an empty identity is recorded as known. saveToFile then has
        // something to compare with if a file turns up under the name before the first save.
        w->onDiskKnown = true;
        w->onDisk = FileIdentity{};
        w->modified = false;
        screen.screenDirty = true;
        return true;
    }
    // This open was just a test; readFile opens the file for itself.
    dosClose(h);
    screen.screenDirty = true;
    if (!pushedKeysPending()) redrawAll();
    return readFile(name, false);
}

bool readFile(const FileName& name, bool asBlock) {
    EditWindow* w = editor.currentWindow;
    if (!w) return false;
    showPromptMessage(messageText(msgReading).view());
    DosHandle h = dosNoHandle;
    int rc = dosOpen(name.str(), dosReadOnly, h);
    if (checkIo(rc)) return false;
    // Only an ordinary file is read as a text (what was checked before may
    // have been replaced meanwhile by a FIFO or a device).
    uint16_t info = 0;
    if (dosIoctlGetInfo(h, info) == dosOk && (info & ioctlIsDevice)) {
        dosClose(h);
        reportEditorError(msgCannotReadDevice);
        return false;
    }
    // The identity is taken before the first byte is read, so a change made to the file during
    // reading still shows up as a difference when the text is saved.
    if (!asBlock) {
        std::string host;
        int hr = dosOk;
        w->onDiskKnown = dosHostPath(name.str(), host, hr);
        w->onDisk = w->onDiskKnown ? fileIdentityOf(host) : FileIdentity{};
    }
    // Changed for the time of the read. Each way out after this point has to put it back, as the
    // failed break below does.
    int reserveBefore = editor.memoryReserve;
    editor.memoryReserve = reserveReading;
    if (!breakLineKeepCursor()) {
        dosClose(h);
        editor.memoryReserve = reserveBefore;
        return false;
    }
    TextLine* rememberedTop = w->topLine;
    TextLine* rememberedLine = w->currentLine;
    int16_t rememberedColumn = w->column;
    int16_t rememberedRow = w->cursorRow;
    uint16_t rememberedNumber = w->lineNumber;
    editor.exactSizing = true;
    if (asBlock) {
        w->modified = true;
    } else {
        // Cleared before reading, not after, because readSink sets it again when memory runs out
        // and that mark must survive.
        w->modified = false;
        w->lineNumber = 1;
    }
    ReadContext r{};
    r.handle = h;
    r.reserve = editor.memoryReserve;
    FileReadResult result = readTextLines(readSource, &r, ideSettings.tabSize, readSink, &r);
    closeHandle(h);
    // A host text file (bare LF line ends, no CR LF) is written back as it was found.
    if (!asBlock) w->hostLineEnds = result.lfEnds > 0 && result.crlfEnds == 0 && !r.sawEndMark;
    // Reports but does not return: the broken line still has to be joined and exactSizing switched
    // off.
    if (result.dosResult != dosOk) checkIo(result.dosResult);
    editor.memoryReserve = reserveBefore;

    TextLine* lastRead = w->currentLine;
    if (asBlock) {
        // With no line added there is just the break to undo.
        if (r.linesRead == 0) {
            joinLines(rememberedLine, rememberedColumn);
        } else {
            bool endedWithLineEnd = r.tailCount > 0 && r.tail[r.tailCount - 1] == 10 && !r.truncated;
            TextPos end;
            // Where the file ended with a line end, the cut-off half stays a line of its own and
            // the block ends at its column 1. Otherwise the half is joined to the last line read.
            // Reading "X", line end, "Y" into abcd at column 3 gives abX and Ycd, with the block
            // ending at column 2 of the second line.
            if (endedWithLineEnd && lastRead->next) {
                end = TextPos{lastRead->next, 1};
            } else {
                // Taken before the join, which makes the line longer; the block has to end behind
                // the characters read.
                int col = lineLength(lastRead) + 1;
                joinLines(lastRead, col);
                end = TextPos{lastRead, int16_t(col)};
            }
            w->currentLine = end.line;
            w->column = end.column;
            editor.blockBegin = TextPos{rememberedLine, rememberedColumn};
            editor.blockEnd = end;
            clearBlockFlags();
            editor.blockHidden = false;
        }
    }
    // Goes back to the first half and joins the first line read to it, which is why blockBegin
    // could be set to that place beforehand.
    if (w->currentLine != rememberedLine) {
        w->topLine = rememberedTop;
        w->currentLine = rememberedLine;
        w->column = rememberedColumn;
        w->cursorRow = rememberedRow;
        w->lineNumber = asBlock ? rememberedNumber : 1;
        joinLines(rememberedLine, rememberedColumn);
    }
    editor.exactSizing = false;
    resyncAllWindows();
    forgetPositions();
    screen.screenDirty = true;
    takeSavedLine();
    clearPrompt();
    if (!r.aborted && !r.truncated) {
        uint64_t fileSize = fileSizeOf(name);
        // The mark itself is not counted: 100 bytes with ^Z at offset 40 leave 59. The comparison
        // keeps the unsigned subtraction from wrapping when the size is 0 or the file has shrunk
        // since.
        uint64_t after = r.sawEndMark && fileSize > r.endMarkAt ? fileSize - r.endMarkAt - 1 : 0;
        std::string told = textChangedByReading(after, r.nulBytes, result.splits, result.tabCuts);
        if (!told.empty()) {
            // Shown like a text cut short for memory: until Esc, the command not failed.
            showErrorText(told);
            keys.commandFailed = false;
        }
    }
    // A text cut short for memory stays (marked modified); an abort or a read
    // error fails the command.
    return !r.aborted && result.dosResult == dosOk;
}

// --------------------------------------------------------------- save

int fileLineImage(const TextLine* line, uint8_t* out, bool compress) {
    // Returns the number of bytes put in out, without a line end. Compressing does not make a line
    // longer, so room for the line's own length is enough.
    int len = lineLength(line);
    int tab = ideSettings.tabSize;
    // A tab size of 0 would divide by zero below, and with 1 there is nothing to gain.
    if (!compress || tab < 2) {
        if (len > 0) std::memcpy(out, line->text + 1, size_t(len));
        return len;
    }
    int n = 0;
    int blanks = 0;
    for (int i = 1; i <= len; ++i) {
        // Column i starts a tab stop, so the blanks just before it can become tabs. With size 8,
        // ab, six blanks and c: at column 9 the six blanks go and (6 + 7) / 8 = 1 tab takes their
        // place. A single blank stays but remains counted: one at column 8 and eight more make 9
        // at column 17, and (9 + 7) / 8 = 2 tabs cover both stops.
        if (i % tab == 1 && blanks >= 2) {
            n -= blanks;
            for (int t = 0; t < (blanks + tab - 1) / tab; ++t) out[n++] = 9;
            blanks = 0;
        }
        uint8_t c = line->text[i];
        out[n++] = c;
        blanks = c == ' ' ? blanks + 1 : 0;
    }
    return n;
}

bool makeBackup(const FileName& name) {
    FileName backup = backupName(name);
    if (backup.empty()) {
        reportEditorError(msgBackupRename);
        return false;
    }
    uint8_t attr = 0;
    // A DOS rename does not replace an existing file, so the old backup has to go first. On
    // failure the flag is cleared, because the message about the backup already tells of it.
    if (entryExists(backup, attr)) {
        if (dosDelete(backup.str()) != dosOk) {
            files.criticalError = false;
            reportEditorError(msgBackupRename);
            return false;
        }
    }
    if (dosRename(name.str(), backup.str()) != dosOk) {
        files.criticalError = false;
        reportEditorError(msgBackupRename);
        return false;
    }
    return true;
}

namespace {

// The text in its file form through out: lines, their ends, the closing ^Z
// (not to a device, not to a text that had host line ends). False when the
// writing failed or an abort or a stop request ended it.
bool writeTextImage(EditWindow* w, Writer& out, bool device, bool noKeyPolling) {
    uint8_t image[2 * maxLineLength + 16];
    int linesSincePoll = 0;
    for (TextLine* l = firstLine(w); l; l = l->next) {
        // A poll every few dozen lines: each costs clock reads and a look at the terminal.
        if (!noKeyPolling && linesSincePoll++ % 64 == 0) pollKeyboard();
        if (keys.abortRequested || keys.commandFailed || pcRun.stopRequested) return false;
        int n = fileLineImage(l, image, ideSettings.compressTabs);
        // Line ends stand between lines and the last line gets none: the lines A, B and an empty
        // one become A, end, B, end.
        if (l->next) {
            if (!w->hostLineEnds) image[n++] = 13;
            image[n++] = 10;
        }
        if (!out.put(image, n)) return false;
    }
    if (!out.flush()) return false;
    // The ^Z is put at the start of the transfer buffer, so the gathered bytes must have been
    // flushed before this.
    if (!device && !w->hostLineEnds) {
        std::memcpy(files.transfer + 1, endOfFileMark + 1, endOfFileMark[0]);
        return out.chunk(endOfFileMark[0]);
    }
    return true;
}

// A save the host refused: the number for the kind of failure, and a text
// that names the host's reason and says that nothing was lost.
void reportSaveFailed(const std::string& reason, int errnoValue) {
    int number = (errnoValue == ENOSPC || errnoValue == EFBIG || errnoValue == EDQUOT) ? msgDiskFull
               : errnoValue == EACCES || errnoValue == EPERM || errnoValue == EROFS ? msgFileAccessDenied
               : dosWriteError;
    // The text shown is put together here and not looked up by number, so the error number and the
    // count are kept up to date by hand.
    editor.lastErrorNumber = number;
    ++editor.errorCount;
    files.lastReported = number;
    std::string text = " " + reason + "." + std::string(messageText(msgTextKept).view());
    // If the reason does not fit the prompt line it is dropped whole, and the assurance that the
    // text was kept is shown alone.
    if (text.size() > size_t(promptWidth)) text = std::string(messageText(msgTextKept).view());
    showErrorText(text);
}

// Every window of the text gets the new identity. One left with the old would ask about a changed
// file at its next save, though the editor itself had changed it.
void rememberOnDisk(uint16_t textId, const std::string& host) {
    FileIdentity id = fileIdentityOf(host);
    forEachWindow([&](EditWindow* o) {
        if (o->textId == textId) {
            o->onDisk = id;
            o->onDiskKnown = true;
        }
    });
}

// The host's reason without the path in front.
std::string reasonOnly(const std::string& error) {
    // Cuts after the last colon and blank: "/src/a.asm: Permission denied" becomes "Permission
    // denied". Without one the error stays whole.
    size_t colon = error.rfind(": ");
    return colon == std::string::npos ? error : error.substr(colon + 2);
}

// A text to an ordinary file: new file beside, backup kept, renamed into place.
bool saveToFile(EditWindow* w, const FileName& name, bool noKeyPolling) {
    // All refusals and questions come before safeSaveBegin, so answering no leaves nothing to
    // clean up.
    uint8_t attr = 0;
    if (entryExists(name, attr) && (attr & attrDirectory)) {
        reportEditorError(msgFileAccessDenied);
        return false;
    }
    std::string host;
    int rc = dosOk;
    if (!dosHostPath(name.str(), host, rc)) {
        checkIo(rc);
        return false;
    }
    if (fileIsReadOnly(host) && !askYesNo(messageText(msgSaveReadOnly).view())) return false;
    // onDisk describes the file the window was loaded from, so the comparison makes sense just
    // when that same name is being saved.
    bool sameName = w->fileName == name.view();
    if (sameName && w->onDiskKnown && !sameFileIdentity(fileIdentityOf(host), w->onDisk) &&
        !askYesNo(messageText(msgChangedOnDisk).view()))
        return false;
    // writeTextImage stops as soon as it sees this flag, so a request left from before must not
    // end the new save.
    keys.abortRequested = false;
    SafeSave safe;
    if (!safeSaveBegin(safe, host)) {
        reportSaveFailed(reasonOnly(safe.error), safe.errorNumber);
        return false;
    }
    // The backup beside the file that gets the text (a link's target).
    std::string backupHost;
    int brc = dosOk;
    // The backup takes its last name from the name given but its folder from the real target. If
    // /src/a.asm is a link to /data/b.asm, the backup is /data/a.bak. An empty backupHost asks for
    // none, as writeBlock does.
    if (!lastSaveFailed(name) && dosHostPath(backupName(name).str(), backupHost, brc)) {
        size_t slash = backupHost.find_last_of('/');
        size_t targetSlash = safe.target.find_last_of('/');
        if (slash != std::string::npos && targetSlash != std::string::npos)
            backupHost = safe.target.substr(0, targetSlash + 1) + backupHost.substr(slash + 1);
    } else {
        backupHost.clear();
    }
    files.criticalError = false;
    Writer out;
    out.safe = &safe;
    bool complete = writeTextImage(w, out, false, noKeyPolling);
    if (!complete) {
        safeSaveAbandon(safe);
        // An abort by the user leaves safe.error empty and needs no message; a refusal by the host
        // does.
        if (!safe.error.empty()) reportSaveFailed(reasonOnly(safe.error), safe.errorNumber);
        return false;
    }
    if (!safeSaveCommit(safe, backupHost)) {
        reportSaveFailed(reasonOnly(safe.error), safe.errorNumber);
        return false;
    }
    // Waits for the commit, so a save that fails at any step leaves the text marked as modified.
    setModifiedForText(w->textId, false);
    markSaveFailed(name, false);
    if (sameName) rememberOnDisk(w->textId, safe.target);
    return true;
}

}  // namespace

// Asks for a name first when the text has none, then sends the text to saveToFile or, for a
// device, straight to a DOS handle. With noKeyPolling the loop over the lines does not poll the
// keyboard.
bool saveText(FileName name, bool noKeyPolling) {
    EditWindow* w = editor.currentWindow;
    if (!w) return false;
    keys.abortable = true;
    showPromptMessage(messageText(msgWorking).view());
    if (isNewTextName(name)) {
        // Esc or an empty answer writes nothing: the text has no file yet.
        String255 answer = promptLongInput("Save file as : ", 77, "", FileName::capacity());
        if (keys.abortRequested || answer.empty()) return false;
        bool tooLong = false;
        FileName given = normaliseFileName(answer.view(), tooLong);
        if (tooLong) {
            reportEditorError(msgPathNotFound);
            return false;
        }
        if (given.empty()) return false;
        name = withDefaultExtension(given, defaultExtension());
        // Set before writing, so that saveToFile sees the name as the window's own and records the
        // file's identity after the save.
        w->fileName = name;
        files.lastOpenName = name;
        showPromptMessage(messageText(msgWorking).view());
    }
    bool device = isDevice(name);
    if (!device) return saveToFile(w, name, noKeyPolling);
    DosHandle h;
    if (!createForWriting(name, h)) return false;
    Writer out;
    out.handle = h;
    bool complete = writeTextImage(w, out, true, noKeyPolling);
    // Closed whether or not the writing succeeded. Closing can bring up a write error late, so its
    // result counts too.
    if (checkIo(dosClose(h))) complete = false;
    if (complete) setModifiedForText(w->textId, false);
    return complete;
}

// --------------------------------------------------------------- block to a file or the printer

bool writeBlock(const FileName& name) {
    if (!blockUsable()) {
        reportEditorError(msgNoBlock);
        return false;
    }
    keys.abortable = true;
    showPromptMessage(messageText(msgWorking).view());
    bool device = isDevice(name);
    // To a file: a new file beside, renamed into place once whole, as a save.
    SafeSave safe;
    std::string host;
    int hr = dosOk;
    DosHandle h = dosNoHandle;
    if (!device) {
        uint8_t attr = 0;
        if (entryExists(name, attr) && (attr & attrDirectory)) {
            reportEditorError(msgFileAccessDenied);
            return false;
        }
        if (!dosHostPath(name.str(), host, hr)) {
            checkIo(hr);
            return false;
        }
        if (!safeSaveBegin(safe, host)) {
            reportSaveFailed(reasonOnly(safe.error), safe.errorNumber);
            return false;
        }
    } else if (!createForWriting(name, h)) {
        return false;
    }
    Writer out;
    out.handle = h;
    if (!device) out.safe = &safe;
    uint8_t image[maxLineLength + 16];
    bool complete = true;
    const TextPos& b = editor.blockBegin;
    const TextPos& e = editor.blockEnd;
    for (TextLine* l = b.line; l; l = l->next) {
        pollKeyboard();
        if (keys.abortRequested || keys.commandFailed || pcRun.stopRequested) {
            complete = false;
            break;
        }
        // The end column is just past the block: from column 3 to column 6 of one line, columns 3,
        // 4 and 5 are written.
        int from = l == b.line ? b.column : 1;
        int to = l == e.line ? e.column - 1 : lineLength(l);
        int n = 0;
        // The block may reach past the space a line has; those columns are written as blanks.
        for (int c = from; c <= to && n < maxLineLength; ++c) image[n++] = c <= l->capacity ? l->text[c] : ' ';
        // The last line gets no end of its own. A block that ends at column 1 writes nothing from
        // that line and so finishes with the line end before it.
        if (l != e.line) {
            image[n++] = 13;
            image[n++] = 10;
        }
        if (!out.put(image, n)) {
            complete = false;
            break;
        }
        if (l == e.line) break;
    }
    if (complete) {
        complete = out.flush();
        // The flush has to come first here as well, since the ^Z reuses the start of the same
        // buffer.
        if (complete && !device) {
            std::memcpy(files.transfer + 1, endOfFileMark + 1, endOfFileMark[0]);
            complete = out.chunk(endOfFileMark[0]);
        }
    }
    if (device) {
        if (checkIo(dosClose(h))) complete = false;
        return complete;
    }
    if (!complete) {
        safeSaveAbandon(safe);
        if (!safe.error.empty()) reportSaveFailed(reasonOnly(safe.error), safe.errorNumber);
        return false;
    }
    // The empty name means that no backup is kept of a file replaced by a block.
    if (!safeSaveCommit(safe, "")) {
        reportSaveFailed(reasonOnly(safe.error), safe.errorNumber);
        return false;
    }
    return true;
}

bool printBlock() {
    if (!blockUsable()) {
        reportEditorError(msgNoBlock);
        return false;
    }
    keys.abortable = true;
    showPromptMessage(messageText(msgWorking).view());
    uint16_t info = 0;
    // The printer handle stays open from one print to the next. It is opened afresh when there is
    // none or when it no longer answers as a device.
    if (files.printer == dosNoHandle || dosIoctlGetInfo(files.printer, info) != dosOk ||
        !(info & ioctlIsDevice)) {
        files.printer = dosNoHandle;
        if (checkIo(dosOpen("LPT1", dosWriteOnly, files.printer))) {
            files.printer = dosNoHandle;
            return false;
        }
        dosIoctlGetInfo(files.printer, info);
        // Raw mode passes control characters through untouched. The DOS call that sets the device
        // word wants its high byte zero, so just the low byte of what was read goes back.
        dosIoctlSetInfo(files.printer, uint16_t((info & 0xFF) | ioctlRawMode));
    }
    const TextPos& e = editor.blockEnd;
    uint8_t image[maxLineLength + 16];
    for (TextLine* l = editor.blockBegin.line; l; l = l->next) {
        pollKeyboard();
        if (keys.abortRequested || keys.commandFailed) return false;
        int to = l == e.line ? e.column - 1 : lineLength(l);
        int n = 0;
        for (int c = 1; c <= to && n < maxLineLength; ++c) image[n++] = c <= l->capacity ? l->text[c] : ' ';
        image[n++] = 13;
        image[n++] = 10;
        uint32_t done = 0;
        int rc = dosWrite(files.printer, image, uint32_t(n), done);
        if (checkIo(rc)) return false;
        if (l == e.line) break;
    }
    return true;
}

// --------------------------------------------------------------- closing

bool closeCurrentWindow(bool exitValue) {
    // False can mean that the window stayed open or just that exitValue was false, so a caller
    // passing false cannot tell the two apart.
    EditWindow* w = editor.currentWindow;
    if (!w) return false;
    if (editor.windowCount > 0 && w->modified) {
        // Another window still holds the text, so nothing is lost and nothing is asked; the mark
        // is passed on to the windows that stay.
        if (textShownElsewhere(w)) {
            setModifiedForText(w->textId, true);
        } else {
            String255 question(" ");
            const auto notSavedText = messageText(msgNotSaved);
            std::string_view notSaved = notSavedText.view();
            // Space for the name beside the message and two more characters, at least 1. The test
            // comes first because the subtraction is unsigned and would wrap: with a width of 80
            // and a message of 20, 58 are left.
            size_t room = promptWidth > int(notSaved.size()) + 2 ? size_t(promptWidth) - notSaved.size() - 2 : 1;
            question.append(fitNameToField(shownFileName(w->fileName), room));
            question.append(notSaved);
            keys.abortable = true;
            uint8_t k = askKey(question.view(), "YN\x1b");
            if (k == 'Y') {
                if (!saveText(w->fileName, false) || keys.commandFailed) return false;
            } else if (k != 'N') {
                keys.abortRequested = true;
                return false;
            }
        }
    }
    showPromptMessage(messageText(msgWorking).view());
    // Set just around closeWindow, so that a later closing is not taken for the last one before
    // leaving.
    editor.closingLastForExit = exitValue && editor.windowCount == 1;
    closeWindow();
    editor.closingLastForExit = false;
    if (exitRequestHook) exitRequestHook(exitValue);
    return exitValue;
}

// --------------------------------------------------------------- commands

void closeCommand() { closeCurrentWindow(true); }

FileName promptReadName() { return promptFileName(msgReadFile, defaultExtension(), false, files.lastReadName); }

void readBlockCommand() {
    FileName name = promptReadName();
    if (name.empty()) return;
    readFile(name, true);
}

namespace {

// Save under a new name; true when the text was written.
bool saveUnderNewName() {
    EditWindow* w = editor.currentWindow;
    if (!w) return false;
    // A throwaway, so that the prompt starts empty and the answer does not become a proposal
    // elsewhere.
    FileName none;
    FileName name = promptFileName(msgSaveAsName, defaultExtension(), false, none);
    if (name.empty()) return false;
    if (fileExists(name) && !askYesNo(messageText(msgOverwrite).view())) return false;
    if (!saveText(name, false) || keys.commandFailed) return false;
    // saveText asked again when the name was NONAME.ASM; the window has the answer.
    FileName written = isNewTextName(name) ? w->fileName : name;
    // All windows of the text take the new name; one left behind would save the shared lines to
    // the old file.
    uint16_t id = w->textId;
    forEachWindow([&](EditWindow* o) {
        if (o->textId == id) o->fileName = written;
    });
    return true;
}

}  // namespace

void saveAsCommand() { saveUnderNewName(); }

void saveCommand() {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    TextPos at{w->currentLine, w->column};
    if (!isNewTextName(w->fileName)) saveText(w->fileName, false);
    else saveAsCommand();
    // Saving may ask questions and move things on, so the cursor goes back to where it was,
    // provided its line still belongs to a window.
    if (editor.currentWindow && findWindowOfLine(at.line)) gotoPosition(at);
}

void writeBlockCommand() {
    if (!blockUsable()) {
        reportEditorError(msgNoBlock);
        return;
    }
    FileName name = promptFileName(msgWriteTo, defaultExtension(), false, files.lastBlockName);
    if (name.empty()) return;
    if (fileExists(name) && !askYesNo(messageText(msgOverwrite).view())) return;
    writeBlock(name);
}

void saveAndCloseCommand() {
    EditWindow* w = editor.currentWindow;
    if (!w) return;
    if (!isNewTextName(w->fileName)) {
        // With one window left the save runs without polling the keyboard.
        bool ok = saveText(w->fileName, editor.windowCount <= 1);
        if (ok && !keys.commandFailed) closeWindow();
        return;
    }
    // Closed only when the text was written under the name given.
    if (!saveUnderNewName()) return;
    w = editor.currentWindow;
    if (w && !isNewTextName(w->fileName)) closeWindow();
}

void openWindowCommand() {
    // Kept because openWindow comes before the name is known: abandonOpenWindow goes back to this
    // count, and success sets it to one more.
    int before = editor.windowCount;
    if (!openWindow()) return;
    FileName name = promptFileName(msgPathname, defaultExtension(), false, files.lastOpenName);
    // The flags are tested before the name, because an empty name alone is valid here: openFile
    // takes it as a new text.
    if (keys.abortRequested || keys.commandFailed || !openFile(name)) {
        abandonOpenWindow(before);
        return;
    }
    editor.windowCount = before + 1;
    ++files.windowsOpened;
    screen.redrawInterruptible = false;
    screen.screenDirty = true;
}

void printBlockCommand() { printBlock(); }

void changeDirectoryCommand() {
    std::string cwd;
    dosGetCurrentDir(cwd);
    String255 answer = promptLongInput(messageText(msgNewDirectory).view(), 68, cwd, int(maxHostPath));
    if (keys.abortRequested || answer.empty()) return;
    bool tooLong = false;
    FileName name = normaliseFileName(answer.view(), tooLong);
    if (tooLong) {
        reportEditorError(msgPathNotFound);
        return;
    }
    if (name.empty()) return;
    files.criticalError = false;
    if (dosChangeDir(name.str()) != dosOk) {
        // With dosOk passed in, checkIo reports the waiting critical error and nothing else.
        if (files.criticalError) checkIo(dosOk);
        else reportEditorError(msgBadDirectory);
    }
}

void defaultExtensionCommand() {
    for (;;) {
        String80 answer = promptInput(messageText(msgExtension).view(), 6, defaultExtension());
        if (keys.abortRequested || answer.empty()) return;
        std::string_view v = answer.view();
        if (v.find_first_of("?*") != std::string_view::npos) {
            reportEditorError(msgNoWildcards);
            // The question is asked again, so the refused answer must not leave the command marked
            // as failed.
            keys.commandFailed = false;
            continue;
        }
        // A leading dot is dropped before the cut to three characters, so .text gives TEX. A dot
        // alone stores length 0.
        if (!v.empty() && v[0] == '.') v.remove_prefix(1);
        if (v.size() > 3) v = v.substr(0, 3);
        uint8_t* area = installationArea.defaultExtension;
        area[0] = uint8_t(v.size());
        // The length comes first, then three places filled up with blanks: c is stored as 1, C,
        // blank, blank.
        for (size_t i = 0; i < 3; ++i) area[1 + i] = i < v.size() ? uint8_t(upperChar(v[i])) : ' ';
        return;
    }
}

// --------------------------------------------------------------- start

void initFiles() {
    files.lastOpenName.clear();
    files.lastReadName.clear();
    files.lastBlockName.clear();
    std::memset(files.transfer, 0, sizeof files.transfer);
    files.criticalError = false;
    files.criticalCode = 0;
    files.lastReported = 0;
    files.failedSaveCount = 0;
    files.windowsOpened = 0;
    // Installed before the printer is tried, since that open can itself raise a critical error.
    dosSetCriticalHandler(criticalHandler);
    // The rest of the state is reset at each call, but the printer is tried just once per run, so
    // a second call does not lose the open handle.
    static bool printerOpened = false;
    if (!printerOpened) {
        printerOpened = true;
        files.printer = dosNoHandle;
        uint16_t info = 0;
        if (dosOpen("LPT1", dosWriteOnly, files.printer) == dosOk) {
            if (dosIoctlGetInfo(files.printer, info) == dosOk)
                dosIoctlSetInfo(files.printer, uint16_t((info & 0xFF) | ioctlRawMode));
        } else {
            // Having no printer at the start is not reported; printBlock tries again and reports
            // it when something is to be printed.
            files.printer = dosNoHandle;
        }
    }
    registerEditorCommand(commandClose, closeCommand);
    registerEditorCommand(commandCloseSecond, closeCommand);
    registerEditorCommand(commandCloseThird, closeCommand);
    registerEditorCommand(commandReadBlock, readBlockCommand);
    registerEditorCommand(commandSave, saveCommand);
    registerEditorCommand(commandWriteBlock, writeBlockCommand);
    registerEditorCommand(commandSaveAndClose, saveAndCloseCommand);
    registerEditorCommand(commandOpenWindow, openWindowCommand);
    registerEditorCommand(commandPrintBlock, printBlockCommand);
    registerEditorCommand(commandChangeDirectory, changeDirectoryCommand);
    registerEditorCommand(commandDefaultExtension, defaultExtensionCommand);
    registerEditorCommand(commandSaveAs, saveAsCommand);
}
