// DOS files over the host file system: names, handles, devices, directory
// search and the command processor.
#include "platform/host/dos.h"

#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/pc/keyboard.h"
#include "platform/host/safesave.h"
#include "platform/ui/screen.h"
#include "platform/host/signals.h"
#include "platform/host/terminal.h"

// The terminal may not be linked into every program (tests): then there is
// nothing to hand over.
extern void terminalSuspendForChild() __attribute__((weak));
extern void terminalResumeAfterChild() __attribute__((weak));
extern void terminalReturnFromChild() __attribute__((weak));

namespace {

enum Device { devNone = -1, devCon, devNul, devPrn, devLpt1, devLpt2, devLpt3, devAux,
              devCom1, devCom2, devCom3, devCom4, devCount };
const char* const deviceNames[devCount] = {"CON", "NUL", "PRN", "LPT1", "LPT2", "LPT3", "AUX",
                                           "COM1", "COM2", "COM3", "COM4"};

constexpr int handleCount = 40;

// Where printer output goes once something is printed.
enum PrinterSink { sinkNone, sinkFile, sinkSpool };

struct OpenFile {
    bool used = false;
    int fd = -1;          // host file; -1 for a device
    int device = devNone;
    int mode = dosReadWrite;
    bool raw = false;     // devices: raw (binary) mode
    bool written = false; // files: written since opened
    bool hostDevice = false;  // a host name that is no ordinary file (a FIFO, /dev/zero ...)
    PrinterSink sink = sinkNone;
    FILE* spool = nullptr;
    int sinkFd = -1;
    std::string besidePath;   // a file made by dosCreateBeside: its own name
    std::string targetPath;   // and the name it takes when it is kept
};

// The names of one folder by their spelling in capitals.
struct FolderIndex {
    struct Names {
        std::string name;  // a spelling found (the only one when count is 1)
        int count = 0;     // entries with this spelling in capitals
    };
    std::string path;
    uint64_t device = 0, inode = 0;
    int64_t stamp = 0;     // the folder's change time when read (-1: read again)
    bool racy = false;     // read in the tick of its last change
    int64_t readAt = 0;    // when it was read (ns)
    uint64_t lastUse = 0;
    std::unordered_map<std::string, Names> byCapitals;
};

}  // namespace

struct DosState {
    CriticalHandler criticalHandler = nullptr;
    bool breakCheck = false;
    OpenFile files[handleCount];
    void (*suspendForChild)() = nullptr;
    void (*resumeAfterChild)() = nullptr;
    void (*childScreenBack)() = nullptr;
    std::string lastReason;   // the host's words for the last failure
    std::vector<FolderIndex> folders;
    uint64_t folderUses = 0;
    uint64_t folderReads = 0;  // folders read for names, since dosInit
};

static DosState dosState;

namespace {

char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string upperAscii(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = upperAscii(c);
    return u;
}

bool sameIgnoringCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return a[i] == 0 && i == b.size();
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

int raiseCritical(int code, char drive) {
    if (dosState.criticalHandler) dosState.criticalHandler(code, drive);
    return dosCriticalBase + code;
}

int fromErrno(int e, int notFound) {
    if (e != 0) dosState.lastReason = std::strerror(e);
    switch (e) {
    case 0: return dosOk;
    case ENOENT: return notFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return dosPathNotFound;
    case EMFILE:
    case ENFILE: return dosTooManyOpenFiles;
    case EBADF: return dosInvalidHandle;
    case ENOMEM: return dosNotEnoughMemory;
    case EXDEV: return dosNotSameDevice;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return dosWriteError;
    default: return dosAccessDenied;
    }
}

// On this host a name is a device only when it is nothing but a device name
// (CON, NUL, PRN, AUX, LPT1..LPT3, COM1..COM4, in any case, with an optional
// ':'): nul.asm or a folder's NUL are ordinary host files.
int deviceOf(std::string name) {
    if (!name.empty() && name.back() == ':') name.pop_back();
    for (int d = 0; d < devCount; ++d)
        if (sameIgnoringCase(deviceNames[d], name)) return d;
    return devNone;
}

std::string joinPath(const std::string& dir, const std::string& name) {
    if (dir == "/") return "/" + name;
    return dir + "/" + name;
}

// Folder indexes: the names of a folder by their spelling in capitals, read
// once and kept while the folder is unchanged (its device, inode and change
// time), so that a run that looks up many names differing only in case from
// the files reads each folder once. Changes made through this layer update the
// index in place; a folder changed by someone else is read again. An index
// read within moments of the folder's last change may miss a change made in
// the same clock tick: such an index is read again when a name is missing.
constexpr size_t folderIndexSlots = 8;
// The host stamps changes from a clock that advances in ticks of a few
// milliseconds.
constexpr int64_t racyNs = 10000000;  // 10 ms

int64_t changeStamp(const struct stat& st);

int64_t realTimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

bool sameStamp(const FolderIndex& x, const struct stat& st) {
    return x.device == uint64_t(st.st_dev) && x.inode == uint64_t(st.st_ino) && x.stamp == changeStamp(st);
}

bool readFolderIndex(FolderIndex& x, const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return false;
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    x.byCapitals.clear();
    while (dirent* e = readdir(d)) {
        if (!std::strcmp(e->d_name, ".") || !std::strcmp(e->d_name, "..")) continue;
        auto& slot = x.byCapitals[upperAscii(std::string(e->d_name))];
        if (slot.count++ == 0) slot.name = e->d_name;
    }
    closedir(d);
    x.path = dir;
    x.device = uint64_t(st.st_dev);
    x.inode = uint64_t(st.st_ino);
    x.stamp = changeStamp(st);
    x.readAt = realTimeNs();
    x.racy = x.stamp + racyNs >= x.readAt;
    ++dosState.folderReads;
    return true;
}

// The index of dir, current or read now; null when the folder cannot be read.
FolderIndex* folderIndex(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return nullptr;
    FolderIndex* slot = nullptr;
    for (FolderIndex& x : dosState.folders)
        if (x.path == dir) slot = &x;
    if (slot && sameStamp(*slot, st)) {
        slot->lastUse = ++dosState.folderUses;
        return slot;
    }
    if (!slot) {
        if (dosState.folders.size() < folderIndexSlots) {
            dosState.folders.emplace_back();
            slot = &dosState.folders.back();
        } else {
            slot = &dosState.folders[0];
            for (FolderIndex& x : dosState.folders)
                if (x.lastUse < slot->lastUse) slot = &x;
        }
    }
    if (!readFolderIndex(*slot, dir)) {
        *slot = FolderIndex{};
        return nullptr;
    }
    slot->lastUse = ++dosState.folderUses;
    return slot;
}

// Before a change made here to the entries of dir: the index, when it is
// current, so that the change can be applied to it afterwards.
FolderIndex* currentIndexBeforeChange(const std::string& dir) {
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) return nullptr;
    for (FolderIndex& x : dosState.folders)
        if (x.path == dir) return sameStamp(x, st) ? &x : nullptr;
    return nullptr;
}

void indexAdd(FolderIndex& x, const std::string& leaf) {
    auto& slot = x.byCapitals[upperAscii(leaf)];
    if (slot.count++ == 0) slot.name = leaf;
}

void indexRemove(FolderIndex& x, const std::string& leaf) {
    auto it = x.byCapitals.find(upperAscii(leaf));
    if (it == x.byCapitals.end()) return;
    if (--it->second.count <= 0) x.byCapitals.erase(it);
    // With two spellings left the one remembered may be the one removed; a
    // single survivor is found again by reading the folder.
    else if (it->second.name == leaf) x.stamp = -1;
}

// After the change: the index takes the folder's new stamp (or is dropped).
void restamp(FolderIndex* x, const std::string& dir) {
    if (!x) return;
    struct stat st;
    if (x->stamp == -1 || stat(dir.c_str(), &st) != 0) {
        *x = FolderIndex{};
        return;
    }
    x->stamp = changeStamp(st);
}

// The entry of dir that answers to name: the exact spelling first, else the
// one entry that matches ignoring case; empty when none or when several do.
std::string matchEntry(const std::string& dir, const std::string& name) {
    struct stat st;
    if (lstat(joinPath(dir, name).c_str(), &st) == 0) return name;
    FolderIndex* x = folderIndex(dir);
    if (!x) return std::string();
    auto it = x->byCapitals.find(upperAscii(name));
    // A name missing from an index read in the tick of the folder's last change
    // may have come in that tick: the folder is read again, once a tick has passed.
    if (it == x->byCapitals.end() && x->racy && realTimeNs() - x->readAt >= racyNs && readFolderIndex(*x, dir))
        it = x->byCapitals.find(upperAscii(name));
    if (it == x->byCapitals.end() || it->second.count != 1) return std::string();
    return it->second.name;
}

bool hasWildcard(const std::string& s) { return s.find_first_of("?*") != std::string::npos; }

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return home;
    if (passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return std::string();
}

struct Resolved {
    int device = devNone;
    std::string host;     // full host path (device: its name)
    std::string dir;      // host directory that holds the last component
    std::string leaf;     // the last component, as matched or as given
    bool exists = false;
    bool isDir = false;
    mode_t mode = 0;
};

enum : unsigned { keepLastRaw = 1 };  // the last component is a search mask

// Names are host names: "/" and "\" both separate folders; a name is
// absolute from "/" (or "C:\", the host root), from the home folder after a
// leading "~/", else relative to the current folder; "." and ".." work as the
// host's. Each folder and the last name are the entry of that exact spelling,
// else the one entry that matches ignoring case; a new last name keeps the
// spelling given. A name longer than maxHostPath is not found (3).
int resolveName(const std::string& name, unsigned flags, Resolved& r) {
    r = Resolved{};
    if (name.empty() || name.size() > maxHostPath) return dosPathNotFound;
    for (unsigned char c : name)
        if (c < 0x20) return dosPathNotFound;  // control characters and NUL
    std::string rest = name;
    int device = deviceOf(rest);
    if (device != devNone) {
        r.device = device;
        r.host = deviceNames[device];
        r.leaf = r.host;
        r.exists = true;
        return dosOk;
    }
    if (rest.size() >= 2 && rest[1] == ':') {
        char drive = upperAscii(rest[0]);
        if (drive < 'A' || drive > 'Z') return dosInvalidDrive;
        if (drive != 'C') return raiseCritical(2, drive);
        rest.erase(0, 2);
    }
    if (rest.find(':') != std::string::npos) return dosPathNotFound;

    std::vector<std::string> parts;
    size_t i = 0;
    std::string cur;
    if (!rest.empty() && isSeparator(rest[0])) {
        cur = "/";
        i = 1;
    } else if (rest[0] == '~' && (rest.size() == 1 || isSeparator(rest[1])) && name[1] != ':') {
        cur = homeFolder();
        if (cur.empty()) return dosPathNotFound;
        i = rest.size() == 1 ? 1 : 2;  // "~" alone is the home folder itself
    } else {
        char buf[PATH_MAX];
        if (!getcwd(buf, sizeof buf)) return dosPathNotFound;
        cur = buf;
    }
    while (i <= rest.size()) {
        size_t j = i;
        while (j < rest.size() && !isSeparator(rest[j])) ++j;
        parts.push_back(rest.substr(i, j - i));
        i = j + 1;
    }
    // "PROG." is PROG: a name given with a final dot has no extension (a mask
    // keeps its own, "*." means names without an extension).
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string& p = parts[k];
        if (p == "." || p == ".." || p.empty() || p.back() != '.') continue;
        if (k + 1 == parts.size() && (flags & keepLastRaw)) continue;
        while (!p.empty() && p.back() == '.') p.pop_back();
        if (p.empty()) return dosPathNotFound;
    }
    // "C:" or "\" alone name the directory itself.
    if (parts.size() == 1 && parts[0].empty()) {
        r.dir = r.host = cur;
        r.exists = r.isDir = true;
        return dosOk;
    }
    auto up = [](std::string& dir) {
        size_t slash = dir.find_last_of('/');
        dir = slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
    };
    for (size_t k = 0; k + 1 < parts.size(); ++k) {
        const std::string& p = parts[k];
        if (hasWildcard(p)) return dosPathNotFound;
        if (p.empty() || p == ".") continue;  // "a//b" is "a/b", as on the host
        if (p == "..") {
            up(cur);
            continue;
        }
        std::string m = matchEntry(cur, p);
        if (m.empty()) return dosPathNotFound;
        std::string next = joinPath(cur, m);
        struct stat st;
        if (stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return dosPathNotFound;
        cur = next;
    }
    r.dir = cur;
    std::string leaf = parts.back();
    if (flags & keepLastRaw) {
        r.leaf = leaf;
        r.host = joinPath(cur, leaf);
        return r.host.size() >= PATH_MAX ? dosPathNotFound : dosOk;
    }
    if (hasWildcard(leaf)) return dosPathNotFound;
    if (leaf.empty() || leaf == "." || leaf == "..") {
        // a final separator, "." or "..": only a directory can be meant
        if (leaf == "..") up(cur);
        r.dir = r.host = cur;
        r.exists = r.isDir = true;
        return dosOk;
    }
    std::string m = matchEntry(cur, leaf);
    r.leaf = m.empty() ? leaf : m;
    r.host = joinPath(cur, r.leaf);
    if (r.host.size() >= PATH_MAX) return dosPathNotFound;
    if (!m.empty()) {
        struct stat st;
        if (stat(r.host.c_str(), &st) == 0) {
            r.exists = true;
            r.isDir = S_ISDIR(st.st_mode);
            r.mode = st.st_mode;
        }
    }
    return dosOk;
}

bool readOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }

int freeHandle() {
    for (int h = 0; h < handleCount; ++h)
        if (!dosState.files[h].used) return h;
    return dosNoHandle;
}

OpenFile* fileOf(DosHandle h) {
    if (h < 0 || h >= handleCount || !dosState.files[h].used) return nullptr;
    return &dosState.files[h];
}

int openDevice(int device, int mode, DosHandle& handle) {
    int h = freeHandle();
    if (h == dosNoHandle) return dosTooManyOpenFiles;
    OpenFile& f = dosState.files[h];
    f = OpenFile{};
    f.used = true;
    f.device = device;
    f.mode = mode;
    handle = h;
    return dosOk;
}

int openHost(const std::string& path, int flags, int mode, DosHandle& handle, int notFound) {
    int h = freeHandle();
    if (h == dosNoHandle) return dosTooManyOpenFiles;
    // Never waits in open (a FIFO without a writer would hold it for ever);
    // only an ordinary file is then read and written as one.
    int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return fromErrno(errno, notFound);
    struct stat st {};
    bool ordinary = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ordinary) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    OpenFile& f = dosState.files[h];
    f = OpenFile{};
    f.used = true;
    f.hostDevice = !ordinary;
    f.fd = fd;
    f.mode = mode;
    handle = h;
    return dosOk;
}

bool findInPath(const std::string& program, std::string& found) {
    if (program.find('/') != std::string::npos) {
        found = program;
        return access(program.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find(':', i);
        if (j == std::string::npos) j = p.size();
        std::string dir = p.substr(i, j - i);
        if (dir.empty()) dir = ".";
        std::string cand = dir + "/" + program;
        if (access(cand.c_str(), X_OK) == 0) {
            found = cand;
            return true;
        }
        i = j + 1;
    }
    return false;
}

void endPrinterJob(OpenFile& f) {
    if (f.sink == sinkSpool && f.spool) pclose(f.spool);
    if (f.sink == sinkFile && f.sinkFd >= 0) close(f.sinkFd);
    f.spool = nullptr;
    f.sinkFd = -1;
    f.sink = sinkNone;
}

// A printer that has nowhere to go raises the critical error (not ready).
int printerWrite(OpenFile& f, const void* buffer, uint32_t count, uint32_t& done) {
    if (f.sink == sinkNone) {
        const char* file = std::getenv("QUOR11_LPT1");
        std::string lpr;
        if (file && *file) {
            int fd = open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
            if (fd < 0) return raiseCritical(2, 0);
            f.sinkFd = fd;
            f.sink = sinkFile;
        } else if (findInPath("lpr", lpr)) {
            std::fflush(nullptr);
            std::string quoted = "'";
            for (char c : lpr) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            quoted += "'";
            f.spool = popen(quoted.c_str(), "we");
            if (!f.spool) return raiseCritical(2, 0);
            f.sink = sinkSpool;
        } else {
            return raiseCritical(2, 0);
        }
    }
    if (f.sink == sinkSpool) {
        done = uint32_t(std::fwrite(buffer, 1, count, f.spool));
        if (done < count) return raiseCritical(2, 0);
        return dosOk;
    }
    const char* p = static_cast<const char*>(buffer);
    while (done < count) {
        ssize_t n = write(f.sinkFd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return raiseCritical(2, 0);
        done += uint32_t(n);
    }
    return dosOk;
}

// The console reads what has been typed: in raw mode the keys as they are, in
// cooked mode a line up to Enter (echoed), ended by CR LF. It never waits.
int consoleRead(OpenFile& f, uint8_t* out, uint32_t count, uint32_t& got) {
    while (got < count && biosKeyWaiting()) {
        uint8_t ch = uint8_t(biosReadKey() & 0xFF);
        if (ch == 0) continue;  // extended keys have no character
        if (f.raw) {
            out[got++] = ch;
            continue;
        }
        if (ch == '\b') {
            if (got > 0) {
                --got;
                systemWrite("\b \b");
            }
            continue;
        }
        out[got++] = ch;
        if (ch == '\r') {
            systemWrite("\r\n");
            if (got < count) out[got++] = '\n';
            break;
        }
        systemWrite(std::string_view(reinterpret_cast<const char*>(&ch), 1));
    }
    return dosOk;
}

uint32_t packDosTime(time_t t) {
    tm local{};
    localtime_r(&t, &local);
    if (local.tm_year < 80) return (1u << 5 | 1u) << 16;  // 1 January 1980
    if (local.tm_year > 80 + 127) local.tm_year = 80 + 127;
    uint32_t date = uint32_t((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
    uint32_t time = uint32_t(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
    return date << 16 | time;
}

uint8_t attributesOf(const std::string& leaf, const struct stat& st) {
    uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) a |= attrDirectory;
    else a |= attrArchive;
    if (readOnlyMode(st.st_mode)) a |= attrReadOnly;
    if (!leaf.empty() && leaf[0] == '.' && leaf != "." && leaf != "..") a |= attrHidden;
    return a;
}

// One field (name or extension) against its mask: "?" takes one character or
// nothing at the end, "*" takes the rest of the field.
bool matchField(const std::string& mask, const std::string& text) {
    size_t t = 0;
    for (char m : mask) {
        if (m == '*') return true;
        if (m == '?') {
            if (t < text.size()) ++t;
            continue;
        }
        if (t >= text.size() || upperAscii(m) != upperAscii(text[t])) return false;
        ++t;
    }
    return t == text.size();
}

void splitName(const std::string& name, std::string& base, std::string& ext) {
    size_t dot = name.find_last_of('.');
    if (name == "." || name == ".." || dot == std::string::npos) {
        base = name;
        ext.clear();
        return;
    }
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
}

bool matchMask(const std::string& mask, const std::string& name) {
    std::string mb, me, nb, ne;
    splitName(mask, mb, me);
    splitName(name, nb, ne);
    return matchField(mb, nb) && matchField(me, ne);
}

bool representable(const char* name) {
    for (const char* p = name; *p; ++p) {
        unsigned char c = uint8_t(*p);
        if (c < 0x20 || c == '\\' || c == '?' || c == '*' || c == ':') return false;
    }
    return true;
}

// Search order: by the name in capitals, then by the name itself.
bool searchBefore(const std::string& a, const std::string& b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        char x = upperAscii(a[i]), y = upperAscii(b[i]);
        if (x != y) return uint8_t(x) < uint8_t(y);
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

int64_t changeStamp(const struct stat& st) {
    return int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads the names of the directory that match the pattern, sorted. The list is
// kept while the directory's change time stays the same; a change within the
// last clock ticks before the read may not have moved that time yet, so such a
// list is read again next time.
bool readEntries(DosFindData& f) {
    struct stat st;
    if (stat(f.hostDir.c_str(), &st) != 0) return false;
    DIR* d = opendir(f.hostDir.c_str());
    if (!d) return false;
    bool root = f.hostDir == "/";
    f.entries.clear();
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (root && (name == "." || name == "..")) continue;
        if (!representable(e->d_name) || !matchMask(f.pattern, name)) continue;
        f.entries.push_back(std::move(name));
    }
    closedir(d);
    std::sort(f.entries.begin(), f.entries.end(), searchBefore);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t nowNs = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    f.dirStamp = changeStamp(st);
    f.dirRacy = f.dirStamp + 100000000 >= nowNs;  // 100 ms
    return true;
}

int searchNext(DosFindData& f, bool first) {
    // A volume-label search finds nothing: the host has no labels.
    if (f.searchAttr == attrVolumeLabel) return dosNoMoreFiles;
    if (first) {
        if (!readEntries(f)) return dosPathNotFound;
        f.nextIndex = 0;
    } else {
        struct stat st;
        if (stat(f.hostDir.c_str(), &st) != 0) return dosNoMoreFiles;
        if (f.dirRacy || changeStamp(st) != f.dirStamp) {
            if (!readEntries(f)) return dosNoMoreFiles;
            f.nextIndex = size_t(std::upper_bound(f.entries.begin(), f.entries.end(), f.lastName,
                                                  searchBefore) - f.entries.begin());
        }
    }
    for (; f.nextIndex < f.entries.size(); ++f.nextIndex) {
        const std::string& name = f.entries[f.nextIndex];
        struct stat st;
        if (stat(joinPath(f.hostDir, name).c_str(), &st) != 0) continue;  // gone meanwhile
        uint8_t a = attributesOf(name, st);
        if ((a & (attrHidden | attrSystem | attrDirectory)) & ~f.searchAttr) continue;
        f.name = name;
        f.lastName = name;
        f.attr = a;
        f.size = S_ISDIR(st.st_mode) ? 0
               : st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(st.st_size);
        f.packedTime = packDosTime(st.st_mtime);
        ++f.nextIndex;
        return dosOk;
    }
    return dosNoMoreFiles;
}

void defaultHooks() {
    dosState.suspendForChild = terminalSuspendForChild ? &terminalSuspendForChild : nullptr;
    dosState.resumeAfterChild = terminalResumeAfterChild ? &terminalResumeAfterChild : nullptr;
    dosState.childScreenBack = terminalReturnFromChild ? &terminalReturnFromChild : nullptr;
}

}  // namespace

void dosSetCriticalHandler(CriticalHandler handler) { dosState.criticalHandler = handler; }

void dosInit() {
    for (OpenFile& f : dosState.files) {
        if (!f.used) continue;
        endPrinterJob(f);
        if (f.fd >= 0) close(f.fd);
    }
    dosState = DosState{};
    // Standard handles: input, output and error on the console, then AUX and PRN.
    const int standard[5] = {devCon, devCon, devCon, devAux, devPrn};
    for (int h = 0; h < 5; ++h) {
        dosState.files[h].used = true;
        dosState.files[h].device = standard[h];
        dosState.files[h].mode = h == 0 ? dosReadOnly : dosWriteOnly;
    }
    defaultHooks();
    // A full file-size limit or a closed spooler pipe must come back as an
    // error from write, not end the program: the signal owner sees to both.
    signalsInit();
}

bool dosHostPath(const std::string& dosName, std::string& hostPath, int& result) {
    Resolved r;
    result = resolveName(dosName, 0, r);
    if (result != dosOk) return false;
    hostPath = r.host;
    return true;
}

int dosCreate(const std::string& name, DosHandle& handle) {
    handle = dosNoHandle;
    Resolved r;
    int rc = resolveName(name, 0, r);
    if (rc != dosOk) return rc;
    if (r.device != devNone) return openDevice(r.device, dosReadWrite, handle);
    if (r.isDir) return dosAccessDenied;
    if (r.exists && readOnlyMode(r.mode)) return dosAccessDenied;
    FolderIndex* x = r.exists ? nullptr : currentIndexBeforeChange(r.dir);
    rc = openHost(r.host, O_RDWR | O_CREAT | O_TRUNC, dosReadWrite, handle, dosPathNotFound);
    if (x && rc == dosOk) indexAdd(*x, r.leaf);
    if (x) restamp(x, r.dir);
    return rc;
}

int dosOpen(const std::string& name, int mode, DosHandle& handle) {
    handle = dosNoHandle;
    mode &= 7;  // the sharing bits are not modelled
    if (mode > dosReadWrite) return dosInvalidAccess;
    Resolved r;
    int rc = resolveName(name, 0, r);
    if (rc != dosOk) return rc;
    if (r.device != devNone) return openDevice(r.device, mode, handle);
    if (!r.exists) return dosFileNotFound;
    if (r.isDir) return dosAccessDenied;
    if (mode != dosReadOnly && readOnlyMode(r.mode)) return dosAccessDenied;
    int flags = mode == dosReadOnly ? O_RDONLY : mode == dosWriteOnly ? O_WRONLY : O_RDWR;
    return openHost(r.host, flags, mode, handle, dosFileNotFound);
}

int dosClose(DosHandle handle) {
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    endPrinterJob(*f);
    int rc = dosOk;
    if (f->fd >= 0 && close(f->fd) != 0 && errno != EINTR) rc = fromErrno(errno, dosWriteError);
    *f = OpenFile{};
    return rc;
}

int dosRead(DosHandle handle, void* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (f->mode == dosWriteOnly) return dosAccessDenied;
    auto* out = static_cast<uint8_t*>(buffer);
    switch (f->device) {
    case devNone: break;
    case devCon: return consoleRead(*f, out, count, got);
    case devAux:
    case devCom1:
    case devCom2:
    case devCom3:
    case devCom4: return raiseCritical(2, 0);
    default: return dosOk;  // NUL and the printers give nothing
    }
    while (got < count) {
        ssize_t n = read(f->fd, out + got, count - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EIO ? dosReadError : fromErrno(errno, dosReadError);
        if (n == 0) break;
        got += uint32_t(n);
    }
    return dosOk;
}

int dosWrite(DosHandle handle, const void* buffer, uint32_t count, uint32_t& done) {
    done = 0;
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (f->mode == dosReadOnly) return dosAccessDenied;
    switch (f->device) {
    case devNone: break;
    case devNul:
        done = count;
        return dosOk;
    case devCon:
        systemWrite(std::string_view(static_cast<const char*>(buffer), count));
        done = count;
        return dosOk;
    case devPrn:
    case devLpt1: return printerWrite(*f, buffer, count, done);
    default: return raiseCritical(2, 0);  // LPT2, LPT3, AUX, COM: nothing attached
    }
    f->written = true;
    if (count == 0) {
        off_t at = lseek(f->fd, 0, SEEK_CUR);
        if (at < 0 || ftruncate(f->fd, at) != 0) return fromErrno(errno, dosWriteError);
        return dosOk;
    }
    const auto* p = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        ssize_t n = write(f->fd, p + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A full disk (or the file-size limit) is no error for DOS: the call
        // succeeds with fewer bytes written, and the caller sees the short count.
        if (n < 0 && (errno == ENOSPC || errno == EFBIG || errno == EDQUOT)) {
            dosState.lastReason = std::strerror(errno);
            return dosOk;
        }
        if (n < 0) return errno == EIO ? dosWriteError : fromErrno(errno, dosWriteError);
        if (n == 0) return dosOk;
        done += uint32_t(n);
    }
    return dosOk;
}

int dosSeek(DosHandle handle, int64_t offset, int whence, uint32_t& position) {
    position = 0;
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (whence < 0 || whence > 2) return dosInvalidFunction;
    if (f->device != devNone) return dosOk;
    int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t at = lseek(f->fd, off_t(offset), w);
    if (at < 0) return dosInvalidFunction;
    position = uint32_t(at);
    return dosOk;
}

int dosCommit(DosHandle handle) {
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (f->device == devPrn || f->device == devLpt1) {
        endPrinterJob(*f);
        return dosOk;
    }
    if (f->fd >= 0 && fsync(f->fd) != 0 && errno != EINVAL) return fromErrno(errno, dosWriteError);
    return dosOk;
}

int dosDelete(const std::string& name) {
    Resolved r;
    int rc = resolveName(name, 0, r);
    if (rc != dosOk) return rc;
    if (r.device != devNone || r.isDir) return dosAccessDenied;
    if (!r.exists) return dosFileNotFound;
    if (readOnlyMode(r.mode)) return dosAccessDenied;
    FolderIndex* x = currentIndexBeforeChange(r.dir);
    int rc2 = unlink(r.host.c_str()) == 0 ? dosOk : fromErrno(errno, dosFileNotFound);
    if (x && rc2 == dosOk) indexRemove(*x, r.leaf);
    if (x) restamp(x, r.dir);
    return rc2;
}

namespace {

// Renames a host entry, keeping the folder indexes of both folders current.
int renameHost(const Resolved& from, const std::string& toDir, const std::string& toLeaf, bool noReplace) {
    std::string target = joinPath(toDir, toLeaf);
    FolderIndex* a = currentIndexBeforeChange(from.dir);
    FolderIndex* b = toDir == from.dir ? nullptr : currentIndexBeforeChange(toDir);
    int rc = dosOk;
    if (noReplace) {
        if (renameat2(AT_FDCWD, from.host.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
            struct stat st;
            if (errno != EINVAL && errno != ENOSYS) rc = fromErrno(errno, dosFileNotFound);
            else if (lstat(target.c_str(), &st) == 0) rc = dosAccessDenied;
            else if (rename(from.host.c_str(), target.c_str()) != 0) rc = fromErrno(errno, dosFileNotFound);
        }
    } else if (rename(from.host.c_str(), target.c_str()) != 0) {
        rc = fromErrno(errno, dosFileNotFound);
    }
    if (rc == dosOk) {
        if (a) indexRemove(*a, from.leaf);
        if (FolderIndex* t = b ? b : a) indexAdd(*t, toLeaf);
    }
    restamp(a, from.dir);
    restamp(b, toDir);
    return rc;
}

}  // namespace

int dosRename(const std::string& oldName, const std::string& newName) {
    Resolved from, to;
    int rc = resolveName(oldName, 0, from);
    if (rc != dosOk) return rc;
    rc = resolveName(newName, 0, to);
    if (rc != dosOk) return rc;
    if (from.device != devNone || to.device != devNone) return dosAccessDenied;
    if (!from.exists) return dosFileNotFound;
    if (to.host == "/" || from.host == "/") return dosAccessDenied;
    if (to.exists) {
        // Only the same file under another spelling (a change of case) may be
        // renamed onto an existing name.
        struct stat a, b;
        if (stat(from.host.c_str(), &a) != 0 || stat(to.host.c_str(), &b) != 0 ||
            a.st_dev != b.st_dev || a.st_ino != b.st_ino)
            return dosAccessDenied;
        std::string given = newName.substr(newName.find_last_of("\\/:") + 1);
        if (joinPath(to.dir, given) == from.host) return dosOk;
        return renameHost(from, to.dir, given, false);
    }
    return renameHost(from, to.dir, to.leaf, true);
}

int dosGetAttributes(const std::string& name, uint8_t& attr) {
    attr = 0;
    Resolved r;
    int rc = resolveName(name, 0, r);
    if (rc != dosOk) return rc;
    if (r.device != devNone) return dosOk;
    if (!r.exists) return dosFileNotFound;
    struct stat st;
    if (stat(r.host.c_str(), &st) != 0) return fromErrno(errno, dosFileNotFound);
    attr = attributesOf(r.leaf, st);
    return dosOk;
}

int dosSetAttributes(const std::string& name, uint8_t attr) {
    Resolved r;
    int rc = resolveName(name, 0, r);
    if (rc != dosOk) return rc;
    if (r.device != devNone) return dosAccessDenied;
    if (!r.exists) return dosFileNotFound;
    if (r.isDir || (attr & (attrDirectory | attrVolumeLabel))) return dosAccessDenied;
    // Only read-only has a host form; hidden follows the name, the others have none.
    mode_t mode = r.mode & 07777;
    mode = (attr & attrReadOnly) ? mode_t(mode & ~mode_t(0222)) : mode_t(mode | S_IWUSR);
    if (chmod(r.host.c_str(), mode) != 0) return fromErrno(errno, dosFileNotFound);
    return dosOk;
}

int dosFindFirst(const std::string& mask, uint8_t attr, DosFindData& found) {
    found = DosFindData{};
    Resolved r;
    int rc = resolveName(mask, keepLastRaw, r);
    if (rc != dosOk) return rc;
    if (r.device != devNone) return dosNoMoreFiles;
    if (r.leaf.empty()) return dosPathNotFound;
    found.hostDir = r.dir;
    found.pattern = r.leaf;
    found.searchAttr = attr;
    return searchNext(found, true);
}

int dosFindNext(DosFindData& found) {
    if (found.hostDir.empty() || found.lastName.empty()) return dosNoMoreFiles;
    return searchNext(found, false);
}

int dosChangeDir(const std::string& path) {
    Resolved r;
    int rc = resolveName(path, 0, r);
    if (rc != dosOk) return rc == dosFileNotFound ? dosPathNotFound : rc;
    if (r.device != devNone || !r.exists || !r.isDir) return dosPathNotFound;
    if (chdir(r.host.c_str()) != 0) return dosPathNotFound;
    return dosOk;
}

int dosGetCurrentDir(std::string& path) {
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) {
        path = "/";
        return dosPathNotFound;
    }
    path = buf;
    return dosOk;
}

std::string dosShownName(const std::string& name) {
    // Lexical only (no look at the disk): names are shown on every screen update.
    std::string host = name;
    if (host.size() >= 2 && host[1] == ':' && upperAscii(host[0]) == 'C') host.erase(0, 2);
    for (char& c : host)
        if (c == '\\') c = '/';
    if (host.empty() || host[0] != '/') return host;
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return host;
    std::string cwd = buf;
    if (cwd == "/") return host.size() > 1 ? host.substr(1) : host;
    if (host.size() > cwd.size() + 1 && host.compare(0, cwd.size(), cwd) == 0 && host[cwd.size()] == '/')
        return host.substr(cwd.size() + 1);
    return host;
}

uint64_t dosFolderReads() { return dosState.folderReads; }

int dosIoctlGetInfo(DosHandle handle, uint16_t& info) {
    info = 0;
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (f->device == devNone && f->hostDevice) {
        info = ioctlIsDevice;
        return dosOk;
    }
    if (f->device == devNone) {
        info = uint16_t(2 | (f->written ? 0 : 0x40));  // drive C:, written or not
        return dosOk;
    }
    info = ioctlIsDevice;
    if (f->raw) info |= ioctlRawMode;
    if (f->device == devCon) info |= 0x03;  // standard input and output
    if (f->device == devNul) info |= 0x04;
    return dosOk;
}

int dosIoctlSetInfo(DosHandle handle, uint16_t info) {
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (f->device == devNone) return dosInvalidFunction;
    f->raw = (info & ioctlRawMode) != 0;
    return dosOk;
}

bool dosGetBreakCheck() { return dosState.breakCheck; }
void dosSetBreakCheck(bool on) { dosState.breakCheck = on; }

std::string dosGetEnv(const std::string& name) {
    if (name.empty() || name.find('=') != std::string::npos) return std::string();
    const char* v = std::getenv(name.c_str());
    if (!v) v = std::getenv(upperAscii(name).c_str());
    return v ? std::string(v) : std::string();
}

void dosSetChildHooks(void (*suspend)(), void (*resume)()) {
    defaultHooks();
    if (suspend) dosState.suspendForChild = suspend;
    if (resume) dosState.resumeAfterChild = resume;
}

namespace {

// Starts program (a host path) with argv as given, no shell between, hands the
// terminal over for the run and waits for it. The DOS result of the start.
int runChild(const std::string& program, const std::vector<std::string>& args, int& exitCode) {
    for (const std::string& a : args)
        if (a.find('\0') != std::string::npos) return dosBadEnvironment;
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return dosTooManyOpenFiles;
    if (dosState.suspendForChild) dosState.suspendForChild();
    std::fflush(nullptr);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // Ctrl-C belongs to the child while it runs.
    signalsChildRunning(true);

    pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        signalsResetForChild();
        execv(program.c_str(), argv.data());
        int e = errno;
        ssize_t ignored = write(report[1], &e, sizeof e);
        (void)ignored;
        _exit(127);
    }
    int rc = dosOk;
    close(report[1]);
    if (pid < 0) {
        rc = dosNotEnoughMemory;
    } else {
        int e = 0;
        ssize_t n;
        do n = read(report[0], &e, sizeof e);
        while (n < 0 && errno == EINTR);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        if (n == ssize_t(sizeof e)) {
            rc = e == ENOENT ? dosFileNotFound
               : e == ENOMEM ? dosNotEnoughMemory
               : e == E2BIG ? dosBadEnvironment
               : e == ENOEXEC ? dosBadFormat
               : dosAccessDenied;
        } else if (WIFEXITED(status)) {
            exitCode = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            exitCode = 128 + WTERMSIG(status);
        }
    }
    close(report[0]);
    signalsChildRunning(false);
    if (dosState.resumeAfterChild) dosState.resumeAfterChild();
    return rc;
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool sameNameIgnoringCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i])) return false;
    return !a[i] && i == b.size();
}

// The executable in dir named name: the exact name first, else the one entry
// that matches it without regard to case.
bool programInDirectory(const std::string& dir, const std::string& name, std::string& found) {
    std::string exact = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (isExecutableFile(exact)) {
        found = exact;
        return true;
    }
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    while (dirent* e = readdir(d)) {
        if (!sameNameIgnoringCase(e->d_name, name)) continue;
        std::string cand = (dir.empty() ? std::string(".") : dir) + "/" + e->d_name;
        if (isExecutableFile(cand)) {
            found = cand;
            ok = true;
            break;
        }
    }
    closedir(d);
    return ok;
}

}  // namespace

int dosExec(const std::string& commandText, int& exitCode) {
    exitCode = 0;
    std::string processor = dosGetEnv("COMSPEC");
    if (processor.empty()) processor = dosGetEnv("SHELL");
    if (processor.empty()) processor = "/bin/sh";
    if (processor.find('\\') != std::string::npos ||
        (processor.size() >= 2 && processor[1] == ':')) {
        int rc;
        std::string host;
        if (!dosHostPath(processor, host, rc)) return rc == dosPathNotFound ? dosFileNotFound : rc;
        processor = host;
    }
    std::string program;
    if (!findInPath(processor, program)) {
        struct stat st;
        return stat(processor.c_str(), &st) == 0 ? dosAccessDenied : dosFileNotFound;
    }
    if (commandText.find('\0') != std::string::npos) return dosBadEnvironment;
    std::vector<std::string> args;
    if (!commandText.empty()) args = {"-c", commandText};
    return runChild(program, args, exitCode);
}

int dosExecProgram(const std::string& program, const std::vector<std::string>& args, int& exitCode) {
    exitCode = 0;
    if (!isExecutableFile(program)) {
        struct stat st;
        return stat(program.c_str(), &st) == 0 ? dosAccessDenied : dosFileNotFound;
    }
    return runChild(program, args, exitCode);
}

bool dosFindProgram(const std::string& name, std::string& found) {
    if (name.empty() || name.find('/') != std::string::npos) return false;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        std::string self(exe, size_t(n));
        size_t slash = self.rfind('/');
        if (slash != std::string::npos && programInDirectory(self.substr(0, slash), name, found)) return true;
    }
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find(':', i);
        if (j == std::string::npos) j = p.size();
        if (programInDirectory(p.substr(i, j - i), name, found)) return true;
        i = j + 1;
    }
    return false;
}

void dosChildScreenBack() {
    if (dosState.childScreenBack) dosState.childScreenBack();
}

std::string dosLastReason() { return dosState.lastReason; }

namespace {
int failWith(const char* reason, int result) {
    dosState.lastReason = reason;
    return result;
}
int failResolved(int rc) {
    if (rc == dosPathNotFound) dosState.lastReason = "Path not found";
    return rc;
}
}  // namespace

int dosCreateBeside(const std::string& name, DosHandle& handle) {
    handle = dosNoHandle;
    Resolved r;
    int rc = resolveName(name, 0, r);
    if (rc != dosOk) return failResolved(rc);
    if (r.device != devNone) return openDevice(r.device, dosReadWrite, handle);
    if (r.isDir) return failWith("Is a directory", dosAccessDenied);
    if (r.exists && readOnlyMode(r.mode)) return failWith("Permission denied", dosAccessDenied);
    int h = freeHandle();
    if (h == dosNoHandle) return failWith("Too many open files", dosTooManyOpenFiles);
    // a link is written through to its target, as the editor saves
    std::string target = r.host, linked;
    if (resolveLinks(r.host, linked)) target = linked;
    size_t slash = target.rfind('/');
    std::string folder = slash == 0 ? std::string("/") : target.substr(0, slash);
    std::string temp = joinPath(folder, "." + target.substr(slash + 1, 200) + "-XXXXXX");
    std::vector<char> path(temp.begin(), temp.end());
    path.push_back(0);
    int fd = mkostemp(path.data(), O_CLOEXEC);   // created exclusively, never through a link
    if (fd < 0) return fromErrno(errno, dosPathNotFound);
    // the mode a file of that name has, or that a new one would get
    mode_t mode = r.exists ? r.mode & 07777 : 0666;
    if (!r.exists) {
        mode_t mask = umask(022);
        umask(mask);
        mode &= ~mask;
    }
    fchmod(fd, mode);
    OpenFile& f = dosState.files[h];
    f = OpenFile{};
    f.used = true;
    f.fd = fd;
    f.mode = dosReadWrite;
    f.besidePath = path.data();
    f.targetPath = target;
    handle = h;
    return dosOk;
}

int dosCloseBeside(DosHandle handle, bool keep) {
    OpenFile* f = fileOf(handle);
    if (!f) return dosInvalidHandle;
    if (f->besidePath.empty()) return dosClose(handle);
    std::string temp = f->besidePath, target = f->targetPath;
    int rc = dosOk;
    if (close(f->fd) != 0 && errno != EINTR) rc = fromErrno(errno, dosWriteError);
    *f = OpenFile{};
    if (keep && rc == dosOk && rename(temp.c_str(), target.c_str()) != 0) rc = fromErrno(errno, dosPathNotFound);
    if (!keep || rc != dosOk) unlink(temp.c_str());
    return rc;
}

bool dosSameFile(const std::string& a, const std::string& b) {
    Resolved x, y;
    if (resolveName(a, 0, x) != dosOk || resolveName(b, 0, y) != dosOk) return false;
    if (x.device != devNone || y.device != devNone) return false;
    struct stat sx, sy;
    if (x.exists && y.exists && stat(x.host.c_str(), &sx) == 0 && stat(y.host.c_str(), &sy) == 0)
        return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
    return x.host == y.host;
}
