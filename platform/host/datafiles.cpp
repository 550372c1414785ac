// Data folders of the running program. See datafiles.h.
#include "platform/host/datafiles.h"

#include <limits.h>
#include <unistd.h>

#ifndef QUOR11_DATA_FROM_PROGRAM
#define QUOR11_DATA_FROM_PROGRAM "../share/quor11"
#endif

namespace {

// "/a/b" + "../c" -> "/a/c": the step's components applied by name.
std::string joinByName(const std::string& folder, const std::string& step) {
    // An absolute step replaces the folder altogether.
    if (!step.empty() && step[0] == '/') return step;
    std::vector<std::string> parts;
    auto split = [&parts](const std::string& s) {
        size_t start = 0;
        // A trailing slash leaves start equal to the size; that last part is empty and is dropped,
        // and the loop ends.
        while (start <= s.size()) {
            size_t slash = s.find('/', start);
            std::string part = s.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
            if (part == "..") {
                // At the root there is nothing to remove, so extra ".." parts are ignored.
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    };
    split(folder);
    split(step);
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

}  // namespace

std::string programFolder() {
    char exe[PATH_MAX];
    // readlink writes no terminating zero, so the path is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "";
    std::string path(exe, size_t(n));
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> dataFoldersFor(const std::string& folder, const std::string& step) {
    std::vector<std::string> out;
    if (folder.empty() || folder[0] != '/') return out;
    // Joining with "." only tidies the name: "/opt/kit/bin/" becomes "/opt/kit/bin".
    std::string beside = joinByName(folder, ".");
    out.push_back(beside);
    // From "/usr/local/bin", the step "../share/quor11" drops bin and gives
    // "/usr/local/share/quor11".
    std::string data = joinByName(beside, step);
    // A step that leads back to the same folder, such as ".", would list it twice.
    if (data != beside) out.push_back(data);
    return out;
}

std::vector<std::string> programDataFolders() { return dataFoldersFor(programFolder(), QUOR11_DATA_FROM_PROGRAM); }
