#include "editor/emergency.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "editor/files.h"
#include "editor/textbuf.h"
#include "platform/dos.h"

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

// The text in its file form: lines, CR LF between them, the end byte.
bool writeText(const std::string& path, const EditWindow* w) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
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
            buffer[used++] = 13;
            buffer[used++] = 10;
        }
    }
    buffer[used++] = 26;
    if (ok) ok = writeAll(fd, buffer, used);
    if (ok) ok = fsync(fd) == 0 || errno == EINVAL;
    if (close(fd) != 0) ok = false;
    return ok;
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
        // Beside the file; else in the current directory; else in /tmp.
        if (!writeText(path, &w)) {
            path = leafOf(path);
            if (!writeText(path, &w)) {
                path = "/tmp/" + leafOf(path);
                if (!writeText(path, &w)) continue;
            }
        }
        ++written;
    }
    // Mapping a name on a drive that is not ready raised the critical error; nobody will report it.
    files.criticalError = false;
    return written;
}
