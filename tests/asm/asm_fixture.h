// Runs the assembler on a text held in memory, in a scratch directory, and
// collects its results and output files.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "asm/assembler.h"
#include "asm/encoder.h"
#include "asm/evaluator.h"
#include "asm/listing.h"
#include "asm/macros.h"
#include "asm/reader.h"
#include "asm/symbols.h"
#include "asm/tokenizer.h"
#include "asm/tokenrecords.h"
#include "common/settings.h"
#include "platform/host/dos.h"
#include "platform/pc/heap.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/video.h"

// Switches that assemble() hands straight to AssembleSource. A format of 'h' makes it read back a
// .hex file afterwards; for other values it looks for .s19.
struct AsmOptions {
    bool listing = true, object = true, map = false, cycles = false, macros = true, includes = true;
    char format = 's';
};

// The object, listing and map texts are empty both when a file is missing and when it has no
// content, because readFile returns an empty string for either.
struct AsmResult {
    uint8_t status = 0;
    std::string errorFile;   // empty when the error is in the editor text
    bool editorMarked = false;
    uint32_t errorLine = 0;
    std::string message;
    std::string object, listing, map;
    std::vector<uint8_t> bytes;   // the data bytes of all object records, in order
};

// Each test runs in its own scratch directory, which SetUp makes the working directory of the
// whole process. Tests that share a process must therefore run one after another.
class AsmTest : public ::testing::Test {
public:
    std::string dir;
    std::string oldDir;
    // Owns the editor lines of the last makeText; freeText gives them back.
    std::vector<TextLine*> made;

    void SetUp() override {
        heapInit(0);
        dosInit();
        videoInit();
        keyboardInit();
        keyboardClear();
        loadSettingsFromInstallationArea();
        asmInit();
        asmState.batchMode = false;
        asmFixedDate.assign("12/24/2026");
        asmFixedTime.assign("09:05");
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char tmpl[] = "/tmp/asmtestXXXXXX";
        dir = mkdtemp(tmpl);
        char cwd[4096];
        oldDir = getcwd(cwd, sizeof cwd) ? cwd : "/";
        if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir";
        dosInit();
    }
    void TearDown() override {
        // The lines go back before the next SetUp calls heapInit again.
        freeText();
        asmInit();
        asmFixedDate.clear();
        asmFixedTime.clear();
        // The process leaves the scratch directory before it is deleted, otherwise the next SetUp
        // would call getcwd in a directory that is gone.
        if (chdir(oldDir.c_str()) != 0) ADD_FAILURE() << "chdir back";
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup";
    }

    void freeText() {
        for (TextLine* l : made) {
            // The text is a heap block of its own and is reached through the line, so it must be
            // freed first.
            heapFree(l->text);
            heapFree(l);
        }
        made.clear();
    }

    // Editor lines from the texts (blank-padded, as the editor keeps them).
    const TextLine* makeText(const std::vector<std::string>& lines) {
        // The lines of the previous call are freed here, so a pointer returned earlier is dead
        // after the next call.
        freeText();
        TextLine* prev = nullptr;
        for (const std::string& s : lines) {
            auto* l = static_cast<TextLine*>(heapAlloc(sizeof(TextLine)));
            // The text starts at index 1. For " NOP" (4 characters) the capacity is 7 and the
            // block 8 bytes: a blank at 0, the text at 1 to 4, blanks at 5 to 7.
            int cap = int(s.size()) + 3;
            l->text = static_cast<uint8_t*>(heapAlloc(size_t(cap) + 1));
            std::memset(l->text, ' ', size_t(cap) + 1);
            std::memcpy(l->text + 1, s.data(), s.size());
            l->capacity = int16_t(cap);
            l->flags = 0;
            l->prev = prev;
            l->next = nullptr;
            if (prev) prev->next = l;
            made.push_back(l);
            prev = l;
        }
        return made.empty() ? nullptr : made.front();
    }

    static std::string readFile(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        if (!f) return "";
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    void writeFile(const std::string& name, const std::string& content) {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f << content;
    }
    bool exists(const std::string& name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }

    static std::vector<uint8_t> recordBytes(const std::string& object) {
        std::vector<uint8_t> out;
        std::istringstream in(object);
        std::string line;
        while (std::getline(in, line)) {
            // getline removes only the line feed, so the carriage return of a CR LF ending is
            // still there.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            size_t start = 0, count = 0;
            if (line.rfind("S1", 0) == 0) {
                // An S1 count covers two address bytes and the checksum as well as the data.
                // S104000001FA has count 4, so one data byte, the 01 at column 8.
                count = std::stoul(line.substr(2, 2), nullptr, 16) - 3;
                start = 8;
            } else if (line.rfind(":", 0) == 0 && line.size() > 9 && line.substr(7, 2) == "00") {
                // A hex record counts its data alone: colon, count, address, type at column 7,
                // data from column 9. Only type 00 holds data.
                count = std::stoul(line.substr(1, 2), nullptr, 16);
                start = 9;
            } else {
                // End records and other lines add nothing. Addresses are not looked at, so a gap
                // between records does not show in the result.
                continue;
            }
            for (size_t i = 0; i < count; ++i) out.push_back(uint8_t(std::stoul(line.substr(start + 2 * i, 2), nullptr, 16)));
        }
        return out;
    }

    AsmResult assemble(const std::vector<std::string>& lines, AsmOptions o = {}, const std::string& name = "PROG.ASM") {
        SetAssemblerSource(makeText(lines));
        AsmResult r;
        char errorFile[asmFileNameChars];
        // Filled with nonzero bytes so that an empty name can only come from the assembler having
        // written one.
        std::memset(errorFile, 'x', sizeof errorFile);
        String255 message;
        String255 source(dosName(name));
        AssembleSource(source, o.listing, o.object, o.map, o.format, o.cycles, o.macros, o.includes, r.status,
                       errorFile, r.errorLine, message);
        if (r.status != 0) {
            // Tested on the raw buffer, since the string copied below ends at the first zero byte
            // and would lose a mark behind it.
            r.editorMarked = errorFile[1] == '!';
            if (errorFile[0] != 0) r.errorFile = std::string(errorFile, strnlen(errorFile, 80));
        }
        r.message = message.str();
        std::string base = name.substr(0, name.rfind('.'));
        // Read whatever the status is, so files of an earlier run with the same base name show up
        // here after a failed one.
        r.object = readFile(dir + "/" + base + (o.format == 'h' ? ".hex" : ".s19"));
        r.listing = readFile(dir + "/" + base + ".lst");
        r.map = readFile(dir + "/" + base + ".map");
        r.bytes = recordBytes(r.object);
        return r;
    }
    std::string dosName(const std::string& name) {
        std::string full = "C:";
        for (char c : dir + "/" + name) full += c == '/' ? '\\' : c;
        return full;
    }

    static std::vector<std::string> listingLines(const std::string& listing) {
        std::vector<std::string> out;
        size_t pos = 0;
        while (pos < listing.size()) {
            size_t e = listing.find("\r\n", pos);
            // A last line without CR LF is still kept, while a CR LF at the very end adds no empty
            // line.
            if (e == std::string::npos) e = listing.size();
            out.push_back(listing.substr(pos, e - pos));
            pos = e + 2;
        }
        return out;
    }
    // The listing line that ends with the source text.
    static std::string listed(const std::string& listing, const std::string& source) {
        // The first match wins. In a line like " 0000 8610         1  NOP" the columns before the
        // source take 22 characters, so the length test asks for at least one character of source.
        for (const std::string& l : listingLines(listing))
            if (l.size() >= source.size() && l.compare(l.size() - source.size(), source.size(), source) == 0 &&
                l.size() > 22)
                return l;
        return "<not listed>";
    }
};

inline std::string hexOf(const std::vector<uint8_t>& b) {
    std::string s;
    char h[4];
    for (uint8_t x : b) {
        std::snprintf(h, sizeof h, "%02X", x);
        s += h;
    }
    return s;
}
