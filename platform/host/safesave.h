// Writing a host file so that its name always holds a whole text, the old or
// the new one, whatever happens meanwhile (a full disk, a kill, a crash):
//  - the new text goes to a new file beside the file (O_CREAT | O_EXCL |
//    O_NOFOLLOW, a name of its own), which is flushed to the disk;
//  - the old file is kept as the backup without the name ever missing: a hard
//    link to it under the backup's name (a copy where the file system has no
//    hard links), put in place by rename;
//  - the new file takes the old one's permissions (and owner where allowed)
//    and is renamed over the name, then the folder is flushed too.
// A symbolic link is saved through: its target gets the text, the link stays
// a link, the backup goes beside the target. On any failure the name is left
// as it was, the new file is removed, and the host's reason is given.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// What a file was when it was read, to see later whether someone changed it.
struct FileIdentity {
    bool exists = false;
    uint64_t size = 0;
    int64_t mtimeSeconds = 0;
    int64_t mtimeNanos = 0;
    uint64_t inode = 0;
    uint64_t device = 0;
};
FileIdentity fileIdentityOf(const std::string& path);  // follows links
bool sameFileIdentity(const FileIdentity& a, const FileIdentity& b);

// The file a name stands for: symbolic links followed to the end (relative
// targets taken from the link's folder), even when the last one dangles.
// False for a loop or a chain longer than 40.
bool resolveLinks(const std::string& path, std::string& target);

// True when the file exists and we may not write it (its mode or the host says so).
bool fileIsReadOnly(const std::string& path);

// Whether a file could be made at path, found without deleting or replacing
// anything: a name that exists (a dangling link included) is left alone and
// answers 0 when its folder is writable; otherwise a probe file is created
// with O_EXCL and removed. Returns 0 or the errno that stands in the way.
int probeCreatable(const std::string& path);

struct SafeSave {
    std::string target;   // the file that gets the text (links resolved)
    std::string temp;     // the new file while it is written
    int fd = -1;
    bool existed = false;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string error;    // why it failed
    int errorNumber = 0;  // the errno behind it
};

bool safeSaveBegin(SafeSave& s, const std::string& path);
bool safeSaveWrite(SafeSave& s, const void* data, size_t n);
// Flushes the new file, keeps the old one under backupPath (when backupPath
// is not empty and the file existed), renames the new one over the target.
bool safeSaveCommit(SafeSave& s, const std::string& backupPath);
void safeSaveAbandon(SafeSave& s);  // removes the new file; the name stays as it was
