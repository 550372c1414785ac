#include "editor/emergency.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor/files.h"
#include "editor/textbuf.h"
#include "platform/host/dos.h"

EmergencyState emergency;

namespace {

bool writeAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t k = write(fd, p, n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

// The text in the form a save gives it (lines, CR LF between them and the end
// byte; a text read with bare LF line ends keeps them, without the end byte) in a
// new file at path, made here: a name that exists (a file, a planted link) is
// never opened. EEXIST in error when the name is taken; a copy that could not
// be written whole is removed.
bool writeText(const std::string& path, const EditWindow* w, int& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    uint8_t buffer[8192];
    size_t used = 0;
    bool ok = true;
    for (const TextLine* l = firstLine(w); l && ok; l = l->next) {
        if (used + 2 * maxLineLength + 8 > sizeof buffer) {
            ok = writeAll(fd, buffer, used);
            used = 0;
        }
        used += size_t(fileLineImage(l, buffer + used, false));
        if (l->next) {
            if (!w->hostLineEnds) buffer[used++] = 13;
            buffer[used++] = 10;
        }
    }
    if (!w->hostLineEnds) buffer[used++] = 26;
    if (ok) ok = writeAll(fd, buffer, used);
    if (ok) ok = fsync(fd) == 0 || errno == EINVAL;
    error = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) unlink(path.c_str());
    return ok;
}

// A new copy at base, else base.1, base.2 ...: an older copy is never replaced.
bool writeNumbered(const std::string& base, const EditWindow* w, std::string& written, int& error) {
    for (int n = 0; n < 100; ++n) {
        std::string path = n == 0 ? base : base + "." + std::to_string(n);
        if (writeText(path, w, error)) {
            written = path;
            return true;
        }
        if (error != EEXIST) return false;
    }
    return false;
}

// The user's own folder for copies that cannot go beside their file:
// $XDG_STATE_HOME/quor11, else ~/.local/state/quor11, made 0700 and used only
// while it is a folder of ours that nobody else may enter.
bool privateFolder(std::string& folder) {
    std::string base;
    if (const char* x = std::getenv("XDG_STATE_HOME"); x && x[0] == '/') base = x;
    else if (const char* h = std::getenv("HOME"); h && h[0] == '/') base = std::string(h) + "/.local/state";
    else return false;
    // Each missing folder on the way is made private.
    for (size_t at = 1; at <= base.size(); ++at)
        if (at == base.size() || base[at] == '/') mkdir(base.substr(0, at).c_str(), 0700);
    folder = base + "/quor11";
    mkdir(folder.c_str(), 0700);
    struct stat st {};
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string leafOf(const std::string& name) {
    size_t sep = name.find_last_of(":\\/");
    return sep == std::string::npos ? name : name.substr(sep + 1);
}

}  // namespace

std::string emergencyCopyPath(const std::string& fileName) {
    std::string host;
    int result = 0;
    if (!fileName.empty() && dosHostPath(fileName, host, result) && !host.empty() && host[0] == '/')
        return host + ".save";
    return leafOf(fileName.empty() ? std::string("NONAME.ASM") : fileName) + ".save";
}

int writeEmergencyCopies() {
    emergency = EmergencyState{};
    int written = 0;
    uint16_t done[windowPoolSize];
    int doneCount = 0;
    for (const EditWindow& w : editor.windowPool) {
        if (!w.inUse || !w.topLine) continue;
        bool seen = false;
        for (int i = 0; i < doneCount; ++i) seen |= done[i] == w.textId;
        if (seen) continue;
        // A text is modified when any of its windows says so.
        bool modified = false;
        for (const EditWindow& o : editor.windowPool)
            if (o.inUse && o.topLine && o.textId == w.textId) modified |= o.modified;
        if (!modified) continue;
        done[doneCount++] = w.textId;
        std::string name = w.fileName.str();
        std::string path = emergencyCopyPath(name);
        // Beside the file; else in the user's private folder.
        std::string at;
        int error = 0;
        // A name that no longer maps to a host folder has no "beside".
        bool ok = !path.empty() && path[0] == '/' && writeNumbered(path, &w, at, error);
        if (path.empty() || path[0] != '/') error = ENOENT;
        int besideError = error;
        std::string folder;
        if (!ok && privateFolder(folder)) ok = writeNumbered(folder + "/" + leafOf(path), &w, at, error);
        if (ok) {
            ++written;
            emergency.report += "quor11: the unsaved text of " + name + " is in " + at + "\n";
        } else {
            emergency.report += "quor11: no copy of the unsaved text of " + name + ": " + path + ": " +
                                std::strerror(besideError) +
                                (folder.empty() ? std::string() : "; " + folder + ": " + std::strerror(error)) + "\n";
        }
    }
    // Mapping a name on a drive that is not ready raised the critical error; nobody will report it.
    files.criticalError = false;
    return written;
}

const std::string& emergencyReport() { return emergency.report; }
