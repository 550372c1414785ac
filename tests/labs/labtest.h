// Helpers for the tests that run the built lab programs: shell commands,
// gdb in batch mode, files.
#pragma once
#include <string>
#include <vector>

struct CommandResult {
    int status = -1;     // exit status, or -1 when the command did not end normally
    std::string output;  // standard output
};

CommandResult runCommand(const std::string& command);
std::string shellQuote(const std::string& s);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& data);

// A fresh directory under TMPDIR, removed by the destructor.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    std::string file(const std::string& name) const { return path + "/" + name; }
};

// Runs program under gdb in batch mode with these commands; gives what gdb wrote.
std::string runGdb(const std::string& program, const std::vector<std::string>& commands);

// Commands that print "@name=" and the value of expr (with an optional /fmt)
// on a line of its own, for gdbValue.
std::vector<std::string> gdbShow(const std::string& name, const std::string& expr,
                                 const std::string& fmt = "");

// The value printed by gdbShow(name, ...) or "<missing>".
std::string gdbValue(const std::string& output, const std::string& name);

// Splits a gdb array such as {0x1, 0x2} into its elements.
std::vector<std::string> gdbElements(const std::string& value);

// The BIOS tick count a PC switched on at local midnight shows now.
long ticksSinceMidnightNow();

// Conversions by the C library's iconv, between code page 866 and UTF-8.
std::string iconvConvert(const char* from, const char* to, const std::string& bytes);
inline std::string iconvCp866ToUtf8(const std::string& bytes) {
    return iconvConvert("CP866", "UTF-8", bytes);
}
inline std::string iconvUtf8ToCp866(const std::string& text) {
    return iconvConvert("UTF-8", "CP866", text);
}
