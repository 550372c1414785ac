/*
 * Carries a save in a SafeSave from safeSaveBegin, which resolves links and makes the new file,
 * through safeSaveWrite calls to either safeSaveCommit or safeSaveAbandon. The target's own name
 * is touched once, by the last rename in the commit, so an earlier failure leaves the old text
 * there. The helpers report failure as false with the cause in errno, which callers must read
 * before another call changes it. The identity and probe functions stand apart from this sequence
 * and keep no state.
 */
#include "platform/host/safesave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// "src/a.asm" gives "src", "/a.asm" gives "/" and a bare "a.asm" gives ".", so the result can be
// opened or prefixed to a name in each case.
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string reason(const char* what, int e) { return std::string(what) + ": " + std::strerror(e); }

// A free name beside path: ".LEAF.NNNNNN" in the same folder, made by make()
// (which must fail with EEXIST when the name is taken). Returns the fd or -1.
template <typename Make>
bool makeBeside(const std::string& path, std::string& made, Make make) {
    // Shared by successive calls, so names differ within a run: process 4242 at count 7 tries
    // ".a.asm.4242007" for a.asm. After 999 the last three digits start again at 000, and make()
    // has to refuse a name still in use.
    static unsigned counter = 0;
    std::string folder = folderOf(path), leaf = leafOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%u%03u", unsigned(getpid()) % 100000u, ++counter % 1000u);
        std::string name = folder + "/." + leaf + suffix;
        if (make(name)) {
            made = name;
            return true;
        }
        // Only a taken name is worth another try; an error such as a folder without write
        // permission would be the same for the next name.
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// write() may take fewer bytes than asked: if 4096 of 10000 go out, p moves on by 4096 and the
// loop offers the remaining 5904.
bool writeAll(int fd, const void* data, size_t n) {
    auto* p = static_cast<const uint8_t*>(data);
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        // A zero return sets no errno, so one is supplied; going round again could loop forever.
        if (w == 0) {
            errno = ENOSPC;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

bool syncFolder(const std::string& path) {
    int d = open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return false;
    // EINVAL and EROFS count as success, since some file systems cannot flush a folder at all.
    bool ok = fsync(d) == 0 || errno == EINVAL || errno == EROFS;
    close(d);
    return ok;
}

// A copy of from at to (a new name), flushed: where hard links are not possible.
bool copyFile(const std::string& from, const std::string& to, mode_t mode) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    // O_EXCL makes a taken name fail with EEXIST, which sends makeBeside on to its next name.
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 0777);
    if (out < 0) {
        // close() may overwrite errno, and makeBeside decides by it whether to try again.
        int e = errno;
        close(in);
        errno = e;
        return false;
    }
    char buf[65536];
    bool ok = true;
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        if (!writeAll(out, buf, size_t(n))) {
            ok = false;
            break;
        }
    }
    int e = errno;
    if (ok && fsync(out) != 0 && errno != EINVAL) ok = false;
    if (ok) e = errno;
    if (close(out) != 0) ok = false;
    close(in);
    if (!ok) {
        unlink(to.c_str());
        errno = e ? e : EIO;
    }
    return ok;
}

// Errors that mean a hard link cannot be made here though a copy still may. EEXIST is not among
// them, so a taken name goes back to makeBeside instead of to copyFile.
bool linkNotPossible(int e) { return e == EPERM || e == EXDEV || e == EMLINK || e == ENOTSUP || e == EOPNOTSUPP; }

}  // namespace

FileIdentity fileIdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return id;
    id.exists = true;
    id.size = uint64_t(st.st_size);
    id.mtimeSeconds = int64_t(st.st_mtim.tv_sec);
    id.mtimeNanos = int64_t(st.st_mtim.tv_nsec);
    id.inode = uint64_t(st.st_ino);
    id.device = uint64_t(st.st_dev);
    return id;
}

// Two missing files count as the same. A file replaced by rename normally shows up through its
// inode even when size and time agree.
bool sameFileIdentity(const FileIdentity& a, const FileIdentity& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return true;
    return a.size == b.size && a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanos == b.mtimeNanos &&
           a.inode == b.inode && a.device == b.device;
}

bool resolveLinks(const std::string& path, std::string& target) {
    std::string at = path;
    for (int depth = 0; depth < 40; ++depth) {
        char buf[PATH_MAX];
        // readlink() adds no terminating zero; one byte is held back for it.
        ssize_t n = readlink(at.c_str(), buf, sizeof buf - 1);
        if (n < 0) {
            if (errno != EINVAL && errno != ENOENT && errno != ENOTDIR) return false;
            target = at;  // not a link (or nothing there): this is the file
            return true;
        }
        buf[n] = 0;
        if (buf[0] == '/') at = buf;
        else at = folderOf(at) + "/" + buf;
    }
    errno = ELOOP;
    return false;
}

bool fileIsReadOnly(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Tested before access(), which would let root write even a file whose owner write bit is off.
    if (!(st.st_mode & S_IWUSR)) return true;
    return access(path.c_str(), W_OK) != 0 && errno == EACCES;
}

int probeCreatable(const std::string& path) {
    struct stat st {};
    // lstat, not stat, so that a dangling link counts as present.
    if (lstat(path.c_str(), &st) == 0) {
        // Something is there (a dangling link for one): it stays. Saving will
        // put a new file beside it, so the folder must be writable.
        std::string target;
        if (!resolveLinks(path, target)) return errno;
        return access(folderOf(target).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
    }
    // Should the name appear after the lstat, O_EXCL fails with EEXIST and the unlink below is not
    // reached.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    close(fd);
    unlink(path.c_str());  // only what was made here
    return 0;
}

bool safeSaveBegin(SafeSave& s, const std::string& path) {
    // Overwrites the old state without closing its descriptor, so an unfinished save in s must be
    // committed or abandoned first.
    s = SafeSave{};
    if (!resolveLinks(path, s.target)) {
        s.errorNumber = errno, s.error = reason(path.c_str(), errno);
        return false;
    }
    struct stat st {};
    if (stat(s.target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            s.errorNumber = EISDIR;
            s.error = s.target + ": not an ordinary file";
            return false;
        }
        s.existed = true;
        s.mode = st.st_mode & 07777;
        s.owner = st.st_uid;
        s.group = st.st_gid;
    } else {
        // The mask can only be read by setting it, hence the second call to put it back. A mask of
        // 022 gives a new file mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        s.mode = 0666 & ~mask;
    }
    int fd = -1;
    bool made = makeBeside(s.target, s.temp, [&](const std::string& name) {
        // Private to the owner while being written; safeSaveCommit sets the final mode.
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd >= 0;
    });
    if (!made) {
        s.errorNumber = errno, s.error = reason(folderOf(s.target).c_str(), errno);
        return false;
    }
    s.fd = fd;
    return true;
}

// A failure leaves the new file open and in place, perhaps with part of the text, so the caller
// must go on to safeSaveAbandon and not commit.
bool safeSaveWrite(SafeSave& s, const void* data, size_t n) {
    if (s.fd < 0) return false;
    if (writeAll(s.fd, data, n)) return true;
    s.errorNumber = errno, s.error = reason(s.target.c_str(), errno);
    return false;
}

bool safeSaveCommit(SafeSave& s, const std::string& backupPath) {
    if (s.fd < 0) return false;
    // The owner first (it may clear set-id bits), then the permissions.
    if (s.existed && fchown(s.fd, s.owner, s.group) != 0) {
        // Not allowed to give it away: it stays ours, with the group's and
        // others' rights of the old file.
    }
    if (fchmod(s.fd, s.mode) != 0 || (fsync(s.fd) != 0 && errno != EINVAL)) {
        s.errorNumber = errno, s.error = reason(s.target.c_str(), errno);
        safeSaveAbandon(s);
        return false;
    }
    int fd = s.fd;
    // Cleared before close() so that a later safeSaveAbandon cannot close the same number again.
    s.fd = -1;
    if (close(fd) != 0) {
        s.errorNumber = errno, s.error = reason(s.target.c_str(), errno);
        unlink(s.temp.c_str());
        return false;
    }
    if (s.existed && !backupPath.empty()) {
        // A link at the backup's name is replaced, never followed: what it
        // points at is not ours to overwrite.
        const std::string& backup = backupPath;
        std::string kept;
        // link() cannot replace an existing name but rename() can, so the old text first gets a
        // spare name beside the backup and is then renamed over it.
        bool made = makeBeside(backup, kept, [&](const std::string& name) {
            if (link(s.target.c_str(), name.c_str()) == 0) return true;
            if (!linkNotPossible(errno)) return false;
            return copyFile(s.target, name, s.mode);
        });
        if (!made || rename(kept.c_str(), backup.c_str()) != 0) {
            s.errorNumber = errno, s.error = reason(backup.c_str(), errno);
            if (made) unlink(kept.c_str());
            unlink(s.temp.c_str());
            return false;
        }
    }
    // If this fails the backup has already been replaced, but the target still holds the old text.
    if (rename(s.temp.c_str(), s.target.c_str()) != 0) {
        s.errorNumber = errno, s.error = reason(s.target.c_str(), errno);
        unlink(s.temp.c_str());
        return false;
    }
    syncFolder(s.target);
    return true;
}

void safeSaveAbandon(SafeSave& s) {
    if (s.fd >= 0) {
        close(s.fd);
        s.fd = -1;
    }
    // temp is empty when safeSaveBegin failed before making a file, and then there is nothing to
    // remove.
    if (!s.temp.empty()) unlink(s.temp.c_str());
}
