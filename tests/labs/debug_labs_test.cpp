// tablefill, callargs and wideshift under gdb: their variables at the start and
// at the end of main, and how they were built.
#include "tests/labs/labtest.h"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Joins the lists in the order given, so that single commands and the command lists from gdbShow
// can be mixed in one script. gdb carries them out one after another, so the order of the parts
// matters.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Stops at main, runs setup, lets main run to its return, then runs probes.
std::string atEndOfMain(const std::string& program, const std::vector<std::string>& setup,
                        const std::vector<std::string>& probes) {
    // setup works at the stop before main's first statement, so values set there are the ones main
    // computes with. It must leave main's frame selected, because finish runs the selected frame
    // to its return. The process is still alive after that: probes can read globals and registers
    // as main left them, but no longer main's locals.
    return runGdb(program, concat({{"break main", "run"}, setup, {"finish"}, probes}));
}

// Gives the text gdb prints for a word under /x, without leading zeros: 0x0400 becomes "0x400" and
// 0 becomes "0x0". The longest result, "0xffff", takes 7 bytes with its terminator.
std::string hex16(uint16_t v) {
    char b[8];
    snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// --- all four programs -------------------------------------------------------

struct LabProgram {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    const char* path;
};

// GoogleTest finds this overload through the namespace of LabProgram and prints the name instead
// of the raw bytes.
void PrintTo(const LabProgram& p, std::ostream* os) { *os << p.name; }

class LabBuild : public ::testing::TestWithParam<LabProgram> {};

TEST_P(LabBuild, FullDebugInfoNoOptNoSanitizer) {
    // info source describes the source file of the current stop, so the program has to be halted
    // in main first.
    std::string out = runGdb(GetParam().path,
                             {"break main", "run", "info source", "info functions ^__asan_init$",
                              "info functions ^__ubsan_handle"});
    EXPECT_NE(out.find("Breakpoint 1, main"), std::string::npos) << out;
    size_t producer = out.find("Producer is ");
    // This must end the test on failure, since substr throws when its start is npos.
    ASSERT_NE(producer, std::string::npos) << out;
    std::string flags = out.substr(producer, out.find('\n', producer) - producer);
    // The leading space makes the match begin at a new option, not inside a longer word.
    EXPECT_NE(flags.find(" -g3"), std::string::npos) << flags;
    EXPECT_NE(flags.find(" -O0"), std::string::npos) << flags;
    // a match would be listed under this heading
    EXPECT_EQ(out.find("Non-debugging symbols:"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Labs, LabBuild,
                         ::testing::Values(LabProgram{"timerlab", TIMERLAB_PATH},
                                           LabProgram{"tablefill", TABLEFILL_PATH},
                                           LabProgram{"callargs", CALLARGS_PATH},
                                           LabProgram{"wideshift", WIDESHIFT_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- timerlab ------------------------------------------------------------------

// Keys for every wait of timerlab, so that it runs through under gdb.
std::vector<std::string> runTimerlab(const std::string& keysFile) {
    // The redirections belong to gdb's run command. Keys come from the file, and the program's own
    // output is dropped so that it cannot mix with the lines gdbValue searches.
    return {"run <" + keysFile + " >/dev/null"};
}

TEST(TimerLab, LocalsHaveTheirTypesAndStartValues) {
    TempDir dir;
    writeFile(dir.file("keys"), "abcdefghi");
    // The stop is inside getch, where the caller's locals are out of scope; up selects the calling
    // frame before they are printed.
    std::string out = runGdb(
        TIMERLAB_PATH,
        concat({{"break getch"}, runTimerlab(dir.file("keys")), {"up"}, gdbShow("iA", "iA"),
                gdbShow("lCnt", "lCnt"), gdbShow("pT", "pT"), gdbShow("pTime", "pTime"),
                {"whatis Tmm", "whatis Time", "whatis i", "whatis iA", "whatis lCnt", "whatis pT",
                 "whatis pTime", "kill"}}));
    EXPECT_EQ(gdbValue(out, "iA"), "4660") << out;
    EXPECT_EQ(gdbValue(out, "lCnt"), "0") << out;
    EXPECT_EQ(gdbValue(out, "pT"), "{seg = 0, off = 1132}") << out;
    EXPECT_EQ(gdbValue(out, "pTime"), "{seg = 0, off = 0}") << out;  // set before step 12
    // The whatis lines carry no name, so this shows only that each type turns up somewhere in the
    // output, not which variable has it.
    for (const char* type : {"type = uint8_t", "type = int16_t", "type = volatile int16_t",
                             "type = int32_t", "type = FarPtr<signed char>", "type = FarPtr<int>"})
        EXPECT_NE(out.find(type), std::string::npos) << type << "\n" << out;
}

// A read watchpoint on iA fires ten times before lCnt first steps on.
TEST(TimerLab, MeasuredFragmentReadsIaTenTimesEachPass) {
    TempDir dir;
    writeFile(dir.file("keys"), "abcdefghi");
    // finish returns from beep to its caller, where iA can be named. delete has to come before
    // rwatch, as it removes watchpoints too; without it a later beep would use up one of the
    // counted continues.
    std::vector<std::string> commands = concat(
        {{"break beep"}, runTimerlab(dir.file("keys")), {"finish", "delete", "rwatch iA"}});
    // Each continue runs to the next read of iA and then records lCnt. Reads 1 to 10 must see 0
    // and read 11 must see 1, which is why eleven are needed to prove ten per pass.
    for (int hit = 0; hit < 11; ++hit) {
        commands.push_back("continue");
        auto show = gdbShow("hit" + std::to_string(hit), "lCnt");
        commands.insert(commands.end(), show.begin(), show.end());
    }
    commands.push_back("kill");
    std::string out = runGdb(TIMERLAB_PATH, commands);
    for (int hit = 0; hit < 11; ++hit)
        EXPECT_EQ(gdbValue(out, "hit" + std::to_string(hit)), hit < 10 ? "0" : "1")
            << "read " << hit + 1 << "\n" << out;
}

// --- tablefill -----------------------------------------------------------------

TEST(TableFill, StartsWithZeroesAndTypedGlobals) {
    // The /d format makes gdb print the signed char elements as numbers instead of characters.
    std::string out = runGdb(TABLEFILL_PATH,
                             concat({{"break main", "run"}, gdbShow("i", "i"),
                                     gdbShow("cMas", "cMas", "/d"), {"whatis i", "whatis cMas"}}));
    EXPECT_EQ(gdbValue(out, "i"), "0") << out;
    EXPECT_EQ(gdbValue(out, "cMas"), "{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}") << out;
    EXPECT_NE(out.find("type = int16_t"), std::string::npos) << out;
    EXPECT_NE(out.find("type = signed char [10]"), std::string::npos) << out;
}

TEST(TableFill, FillsNineElementsByTheTwoFormulas) {
    std::string out =
        atEndOfMain(TABLEFILL_PATH, {}, concat({gdbShow("i", "i"), gdbShow("cMas", "cMas", "/d")}));
    EXPECT_EQ(gdbValue(out, "i"), "9") << out;
    // The first four values fit 7 + 13 * i, the next five fit 25 * i / 3 in whole numbers: for i =
    // 5, 125 / 3 gives 41. The last element keeps its starting 0.
    EXPECT_EQ(gdbValue(out, "cMas"), "{7, 20, 33, 46, 33, 41, 50, 58, 66, 0}") << out;
}

TEST(TableFill, DoesNotTouchTheTenthElement) {
    // The element starts as 0, so a stray store of 0 would go unnoticed; -77 makes any other value
    // written there visible.
    std::string out = atEndOfMain(TABLEFILL_PATH, {"set var cMas[9] = -77"},
                                  gdbShow("last", "cMas[9]", "/d"));
    EXPECT_EQ(gdbValue(out, "last"), "-77") << out;
}

// --- callargs ------------------------------------------------------------------

TEST(CallArgs, ResultIs211) {
    std::string out =
        atEndOfMain(CALLARGS_PATH, {}, concat({gdbShow("iI", "iI"), gdbShow("iRez", "iRez")}));
    EXPECT_EQ(gdbValue(out, "iI"), "123") << out;
    // Fun's local is 126 for iPar1 = 123, and adding cPar2 = 85 gives 211.
    EXPECT_EQ(gdbValue(out, "iRez"), "211") << out;
}

TEST(CallArgs, FunIsCalledWithItsOwnFrame) {
    // The next command executes the line that gives iLocVar its value. Its address is saved in
    // $local because the name is out of scope after up, where $sp is main's stack pointer. The
    // stack grows downwards, so main's must be the higher address.
    std::string out = runGdb(
        CALLARGS_PATH,
        concat({{"break Fun", "run", "bt"}, gdbShow("iPar1", "iPar1"), gdbShow("cPar2", "cPar2", "/d"),
                {"whatis iPar1", "whatis cPar2", "whatis iLocVar", "next"},
                gdbShow("iLocVar", "iLocVar"),
                // the local lies in Fun's frame, below main's
                gdbShow("below", "(char*)&iLocVar < (char*)$rbp"),
                {"set $local = (char*)&iLocVar", "up"}, gdbShow("mainSp", "(char*)$sp > $local")}));
    EXPECT_NE(out.find("#0  Fun (iPar1=123, cPar2=85 'U')"), std::string::npos) << out;
    EXPECT_NE(out.find(" in main ()"), std::string::npos) << out;
    EXPECT_EQ(gdbValue(out, "iPar1"), "123") << out;
    EXPECT_EQ(gdbValue(out, "cPar2"), "85") << out;
    EXPECT_NE(out.find("type = int16_t"), std::string::npos) << out;
    EXPECT_NE(out.find("type = signed char"), std::string::npos) << out;
    EXPECT_EQ(gdbValue(out, "iLocVar"), "126") << out;
    EXPECT_EQ(gdbValue(out, "below"), "true") << out;
    EXPECT_EQ(gdbValue(out, "mainSp"), "true") << out;
}

struct CharCase {
    // An int, so that to_string writes a number and not a character; it has to fit a signed char,
    // -128 to 127.
    int cPar2;
    int result;
};

void PrintTo(const CharCase& c, std::ostream* os) { *os << "cPar2 " << c.cPar2; }

class CallArgsChar : public ::testing::TestWithParam<CharCase> {};

// The char is widened with its sign: a negative one is subtracted.
TEST_P(CallArgsChar, AddsTheCharWithItsSign) {
    // The first finish stops in main before the returned value is stored in iRez; the second runs
    // main to its end, so the store has happened when iRez is read.
    std::string out = runGdb(
        CALLARGS_PATH, concat({{"break Fun", "run", "set var cPar2 = " + std::to_string(GetParam().cPar2),
                                "finish", "finish"},
                               gdbShow("iRez", "iRez")}));
    EXPECT_EQ(gdbValue(out, "iRez"), std::to_string(GetParam().result)) << out;
}

// Each result is 126 + cPar2. Without the sign, -1 would count as 255 and give 381 instead of 125.
INSTANTIATE_TEST_SUITE_P(Chars, CallArgsChar,
                         ::testing::Values(CharCase{-1, 125}, CharCase{-100, 26},
                                           CharCase{-128, -2}, CharCase{127, 253},
                                           CharCase{0, 126}));

// --- wideshift -----------------------------------------------------------------

const uint16_t shipped[10] = {0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0, 0, 0, 0};

// The number lies in iMas1 with its lowest word first, so the sign is the top bit of word words -
// 1.
struct ShiftCase {
    const char* name;
    int words;
    int shift;
    std::vector<uint16_t> start;   // first words of iMas1; the rest as shipped
    std::vector<uint16_t> expect;  // first words afterwards; the rest must not change
    // True when all words of the number end up zero, and also when the word count is outside 1 to
    // 10, whatever the array holds.
    bool zero;                     // zero flag when main returns
};

void PrintTo(const ShiftCase& c, std::ostream* os) { *os << c.name; }

class WideShift : public ::testing::TestWithParam<ShiftCase> {};

std::string regionDump() {
    // The window is 32 bytes before iMas1, its 20 bytes, and 44 after. output prints neither a
    // value number nor a newline, so the callers add the label and line end with echo.
    return "output/x *(unsigned char (*)[96])((char*)&iMas1 - 32)";
}

TEST_P(WideShift, StaysInArray) {
    const ShiftCase& c = GetParam();
    // The full starting contents, kept so that words not listed in expect can be compared with
    // what they were.
    uint16_t mas[10];
    for (int k = 0; k < 10; ++k)
        mas[k] = k < static_cast<int>(c.start.size()) ? c.start[k] : shipped[k];
    std::vector<std::string> setup = {"set var iNWords = " + std::to_string(c.words),
                                      "set var iNShift = " + std::to_string(c.shift)};
    for (int k = 0; k < 10; ++k)
        setup.push_back("set var iMas1[" + std::to_string(k) + "] = " + hex16(mas[k]));
    // The first dump comes after all the set commands, so the test's own writes do not count as
    // changes.
    setup.insert(setup.end(), {"echo @before=", regionDump(), "echo \\n"});
    std::string out = atEndOfMain(
        WIDESHIFT_PATH, setup,
        concat({gdbShow("iMas1", "iMas1", "/x"), gdbShow("flags", "$eflags"),
                gdbShow("iNWords", "iNWords"), gdbShow("iNShift", "iNShift"),
                {"echo @after=", regionDump(), "echo \\n"}}));

    std::vector<std::string> got = gdbElements(gdbValue(out, "iMas1"));
    ASSERT_EQ(got.size(), 10u) << out;
    for (int k = 0; k < 10; ++k) {
        uint16_t want = k < static_cast<int>(c.expect.size()) ? c.expect[k] : mas[k];
        EXPECT_EQ(got[k], hex16(want)) << "iMas1[" << k << "]\n" << out;
    }
    std::string flags = gdbValue(out, "flags");
    // gdb lists the set flags by name between spaces, as in [ ZF PF ].
    EXPECT_EQ(flags.find(" ZF ") != std::string::npos, c.zero) << flags;
    EXPECT_EQ(gdbValue(out, "iNWords"), std::to_string(c.words));
    EXPECT_EQ(gdbValue(out, "iNShift"), std::to_string(c.shift));

    // Around iMas1 only the words of the number may change.
    std::vector<std::string> before = gdbElements(gdbValue(out, "before"));
    std::vector<std::string> after = gdbElements(gdbValue(out, "after"));
    ASSERT_EQ(before.size(), 96u) << out;
    ASSERT_EQ(after.size(), 96u) << out;
    // Two bytes a word: with 3 words, bytes 32 to 37 of the dump may differ. A count outside 1 to
    // 10 allows no change at all, and testing it first keeps a negative count from wrapping in the
    // cast.
    size_t changeable = c.words >= 1 && c.words <= 10 ? 2 * static_cast<size_t>(c.words) : 0;
    for (size_t b = 0; b < 96; ++b)
        if (b < 32 || b >= 32 + changeable) {
            // The cast to int lets bytes before the array show as negative offsets: b = 31 is
            // reported as -1.
            EXPECT_EQ(before[b], after[b]) << "byte " << static_cast<int>(b) - 32 << " from iMas1";
        }
}

// The shift is arithmetic across the words, and a count below 1 still shifts once. In
// SignBitFillsAcrossWords bit 47 moves down 20 places to bit 27 and bits 27 to 47 become ones,
// which gives 0xF800 in the middle word and 0xFFFF in the top one.
INSTANTIATE_TEST_SUITE_P(
    Cases, WideShift,
    ::testing::Values(
        ShiftCase{"Shipped", 3, 4, {}, {0x0400, 0x0200, 0x0100}, false},
        ShiftCase{"SignWordAllOnesStays", 3, 4, {0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0xFFFF}, false},
        ShiftCase{"SignBitFillsAcrossWords", 3, 20, {0, 0, 0x8000}, {0x0000, 0xF800, 0xFFFF}, false},
        ShiftCase{"NegativeStaysFarOut", 3, 100, {1, 2, 0x8000}, {0xFFFF, 0xFFFF, 0xFFFF}, false},
        ShiftCase{"PositiveGoesToZero", 3, 100, {1, 2, 0x7FFF}, {0, 0, 0}, true},
        ShiftCase{"CountZeroShiftsOnce", 3, 0, {}, {0x2000, 0x1000, 0x0800}, false},
        ShiftCase{"NegativeCountShiftsOnce", 3, -7, {}, {0x2000, 0x1000, 0x0800}, false},
        ShiftCase{"CountOneShiftsOnce", 3, 1, {}, {0x2000, 0x1000, 0x0800}, false},
        ShiftCase{"LowBitCarriesDown", 3, 1, {1, 1, 1}, {0x8000, 0x8000, 0x0000}, false},
        ShiftCase{"LastBitOutLeavesZero", 2, 1, {1, 0}, {0, 0}, true},
        ShiftCase{"OneWord", 1, 3, {0x8010}, {0xF002}, false},
        ShiftCase{"AllTenWords", 10, 17,
                  {0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200, 0, 0, 0, 0x8000},
                  {0x1000, 0x0800, 0x0400, 0x0200, 0x0100, 0, 0, 0, 0xC000, 0xFFFF}, false},
        ShiftCase{"NoWords", 0, 4, {}, {}, true},
        ShiftCase{"NegativeWordCount", -1, 4, {}, {}, true},
        ShiftCase{"MostNegativeWordCount", -32768, 4, {}, {}, true},
        ShiftCase{"ElevenWords", 11, 4, {}, {}, true},
        ShiftCase{"HugeWordCount", 32767, 4, {0xFFFF, 0xFFFF}, {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
