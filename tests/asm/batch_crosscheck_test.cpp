/*
 * Checks batch assembly from the command line against three references: literal records and
 * messages, the same lines assembled from memory through assemble(), and the output of m68hc11-as.
 * Sources are written into the scratch directory that the fixture has made current, so runBatch
 * gets bare file names and the outputs are read back from the same place. Two tests also start the
 * built program through the shell; one is skipped without it and the other falls back to runBatch.
 * The comparison with m68hc11-as is skipped when that tool is not installed.
 */
#include "batch_run.h"

TEST_F(AsmTest, BatchAssemblesWithTheEditorsReadingRules) {
    writeFile("prog.asm", "START\tLDAA #$10\r\n\tNOP\r\n* long line\r\n*" + std::string(249, 'x') +
                              "\r\n\x1A garbage\r\n");
    // the 250-character comment is read as 199 and 51 characters: the rest is a label
    BatchRun r = runBatch({"prog.asm", "--listing", "--map", "--format=s"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");
    // The count 06 is two address bytes, three data bytes and the checksum. 06+86+10+01 is 9D, and
    // its complement is 62.
    EXPECT_EQ(readFile(dir + "/prog.s19"), "S1060000861001" "62\r\nS9030000FC\r\n");
    std::string lst = readFile(dir + "/prog.lst");
    EXPECT_NE(lst.find(" 0000 8610         1  START   LDAA #$10\r\n"), std::string::npos) << lst;
    EXPECT_NE(lst.find("     6  \r\n"), std::string::npos);   // the empty line after the file's last line
    EXPECT_EQ(lst.find("garbage"), std::string::npos);
    EXPECT_TRUE(exists("prog.map"));
    BatchRun h = runBatch({"prog.asm", "--format=h", "--no-listing", "--no-map"});
    EXPECT_EQ(h.exitCode, 0);
    // Here the checksum is the two's complement: 03+86+10+01 is 9A, which gives 66.
    EXPECT_EQ(readFile(dir + "/prog.hex"), ":0300000086100166\r\n:00000001FF\r\n");
}

TEST_F(AsmTest, BatchReadsLargeFilesAsTheEditorKeepsThem) {
    // several hundred kilobytes of lines of every length, with tabs: batch
    // assembly of the file gives what assembling the same lines from memory does
    std::vector<std::string> lines;
    std::string file;
    for (int i = 0; i < 30000; ++i) {
        std::string line = i % 7 == 0 ? "\tFCB\t" : " FCB ";
        char hex[8];
        std::snprintf(hex, sizeof hex, "$%02X", i % 200);
        line += hex;
        for (int k = 0; k < i % 23; ++k) {
            std::snprintf(hex, sizeof hex, ",$%02X", (i + k) % 250);
            line += hex;
        }
        // Even with tabs expanded a line has at most 16+3+88+3+59 = 169 characters, below the 199
        // at which batch reading breaks a line. One file line therefore matches one line in
        // memory.
        if (i % 11 == 0) line += " ; " + std::string(size_t(i % 60), 'c');
        // Every fifth line ends in a bare line feed, so both endings are read within one file.
        file += line + (i % 5 == 0 ? "\n" : "\r\n");
        std::string expanded;
        for (char c : line) {
            // A tab fills up to the next multiple of 8. In "\tFCB\t" the first gives 8 blanks, and
            // the second, met at length 11, extends the line to 16.
            if (c == '\t') expanded.resize((expanded.size() / 8 + 1) * 8, ' ');
            else expanded += c;
        }
        lines.push_back(expanded);
    }
    ASSERT_GT(file.size(), size_t(300000));
    writeFile("big.asm", file);
    BatchRun r = runBatch({"big.asm", "--no-listing", "--no-map"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string batchObject = readFile(dir + "/big.s19");
    AsmOptions o;
    o.listing = false;
    // Another base name keeps this object file apart from big.s19.
    AsmResult m = assemble(lines, o, "MEM.ASM");
    ASSERT_EQ(m.status, 0) << m.message;
    EXPECT_EQ(batchObject.size(), m.object.size());
    // Compared as a truth value so that a mismatch does not print both object texts, which run to
    // hundreds of kilobytes. The size check above gives a first hint instead.
    EXPECT_TRUE(batchObject == m.object);
}

TEST_F(AsmTest, BatchReportsErrorsInTheirFile) {
    writeFile("bad.asm", " NOP\r\n NOP\r\n BOGUS\r\n");
    BatchRun r = runBatch({"bad.asm"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "bad.asm:3: error 11 Unrecognized operation. (BOGUS)\n");
    writeFile("io.inc", " NOP\r\nX NOP\r\nX NOP\r\n NOP\r\n");
    writeFile("main.asm", " INCLUDE 'io.inc'\r\n");
    BatchRun i = runBatch({"main.asm"});
    EXPECT_EQ(i.exitCode, 1);
    EXPECT_EQ(i.err, "io.inc:3: error 12 Duplicate label. (X)\n");
    BatchRun m = runBatch({"nosuch.asm"});
    EXPECT_EQ(m.exitCode, 1);
    EXPECT_EQ(m.err, "nosuch.asm: File not found\n");
    BatchRun u = runBatch({"bad.asm", "--bogus"});
    // A wrong option ends with 2, which tells it apart from a failed assembly or a missing source,
    // both 1.
    EXPECT_EQ(u.exitCode, 2);
}

TEST_F(AsmTest, BatchErrorsNameTheWordThatFailed) {
    writeFile("inc.inc", " NOP\r\n");
    struct Case {
        std::vector<std::string> src;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"AGAIN1 NOP", " BRA AGAIN"}, "w.asm:2: error  first parameter unknown. (AGAIN)"},
        {{" LDAA #{1/0}"}, "w.asm:1: error  parameter unknown. ({1/0})"},
        {{" LDAA #$100"}, "w.asm:1: error  parameter is too large. ($100)"},
        {{" FCB 1,2,$300,4"}, "w.asm:1: error  DB parameter does not fit in a byte. ($300)"},
        {{" BSET $10,NOMASK"}, "w.asm:1: error  second parameter unknown. (NOMASK)"},
        {{" ORG LATER", "LATER NOP"}, "w.asm:1: error  parameter value unknown. (LATER)"},
        {{" LDAA 0 ,X"}, "w.asm:1: error 11 Unrecognized operation. (LDAA)"},
        {{"TWICE NOP", "TWICE NOP"}, "w.asm:2: error 12 Duplicate label. (TWICE)"},
        {{" IF NOSUCH"}, "w.asm:1: error 3 Conditional assembly variable not found. (NOSUCH)"},
        {{" NOP", " INCLUDE 'gone.inc'"}, "w.asm:2: error 10 INCLUDE file not found. (gone.inc)"},
        {{" MACRO M", " LDAA #%A", "#MACROEND", " M 1"}, "w.asm:4: error Inside macro ... 8 MACRO parameter error. (%A)"},
        {{" MACRO M", " M", "#MACROEND", " M"}, "w.asm:4: error Inside macro ... 18 Macro calls nested too deep. (M)"},
        {{" MACRO M", "LONGLABEL1 NOP", "#MACROEND", " M"}, "w.asm:4: error Inside macro ... 9 MACRO label too long. (LONGLABEL1)"},
        {{" ABCDEFGHIJKLMNOPQ"}, "w.asm:1: error 13 Invalid opcode, too long. (ABCDEFGHIJKLMNOP)"},
        {{" FCB 'open"}, "w.asm:1: error  no end quote found."},
        {{" LDAA #{1"}, "w.asm:1: error 17 '}' not found."},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& l : c.src) text += l + "\r\n";
        writeFile("w.asm", text);
        BatchRun r = runBatch({"w.asm"});
        EXPECT_EQ(r.exitCode, 1) << c.src.back();
        EXPECT_EQ(r.err, c.err + "\n") << c.src.back();
    }
    // the environment's message keeps its text alone
    AsmResult e = assemble({"AGAIN1 NOP", " BRA AGAIN"});
    // The same source as the first case: only the batch output adds the word in parentheses.
    EXPECT_EQ(e.message, "error  first parameter unknown.");
}

TEST_F(AsmTest, BuiltProgramDispatchesBatchAssembly) {
    std::string bin = quor11Binary();
    if (bin.empty()) GTEST_SKIP() << "quor11 is not built";
    writeFile("ok.asm", " LDAA #1\r\n");
    writeFile("err.asm", " LDAA #1\r\n JMP NOWHERE\r\n");
    // Standard error is sent to the same file as standard output, so the empty out.txt below shows
    // that a good run prints nothing on either.
    EXPECT_EQ(shell("cd '" + dir + "' && '" + bin + "' --assemble ok.asm > out.txt 2>&1"), 0);
    EXPECT_EQ(readFile(dir + "/out.txt"), "");
    EXPECT_EQ(readFile(dir + "/ok.s19"), "S105000086" "0173\r\nS9030000FC\r\n");
    EXPECT_EQ(shell("cd '" + dir + "' && '" + bin + "' --assemble err.asm 2> err.txt"), 1);
    EXPECT_EQ(readFile(dir + "/err.txt"), "err.asm:2: error  first parameter unknown. (NOWHERE)\n");
}

// Every instruction row assembled here and by m68hc11-as must give the same bytes.
TEST_F(AsmTest, CrossCheckWithBinutils) {
    if (shell("command -v m68hc11-as > /dev/null 2>&1") != 0) GTEST_SKIP() << "m68hc11-as is not installed";
    // The same program is built up twice, in this assembler's syntax and in that of m68hc11-as,
    // one instruction at a time so that both stay in step.
    std::string ours, theirs = "\t.text\n";
    int labels = 0;
    // Parameter a is the operand text for this assembler and b the one for m68hc11-as. With label
    // set, the line gets the next label L1, L2 and so on.
    auto add = [&](const std::string& mnemonic, const std::string& a, const std::string& b, bool label) {
        std::string lower;
        for (char c : mnemonic) lower += char(std::tolower(uint8_t(c)));
        if (label) {
            std::string l = "L" + std::to_string(++labels);
            ours += l + " " + mnemonic + " " + a + "\r\n";
            theirs += l + ":\t" + lower + " " + b + "\n";
        } else {
            ours += " " + mnemonic + (a.empty() ? "" : " " + a) + "\r\n";
            theirs += "\t" + lower + (b.empty() ? "" : " " + b) + "\n";
        }
    };
    int rows = 0;
    for (int i = 0; i < templateCount; ++i) {
        const TemplateRow& row = TemplateTable[i];
        if (row.kind >= 73) continue;
        ++rows;
        // The key is a field of 16 characters padded with blanks, so it is copied by length and
        // trimmed before it is cut at its first blank into mnemonic and operand shape.
        std::string key(row.key, 16);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t sp = key.find(' ');
        std::string m = key.substr(0, sp), shape = sp == std::string::npos ? "" : key.substr(sp + 1);
        // The label that add() will give this line if it is asked for one; add() raises the
        // counter only then. A branch to self jumps to its own start, so its target is in range
        // wherever the line lands.
        std::string self = "L" + std::to_string(labels + 1);
        if (shape.empty()) add(m, "", "", false);
        else if (shape == "#^") {
            // Word rows need a value that does not fit in a byte, so that both bytes of the
            // operand and their order are compared.
            bool wide = row.kind == kindWord || row.kind == kindWordPrebyte;
            add(m, wide ? "#$1234" : "#$12", wide ? "#0x1234" : "#0x12", false);
        } else if (shape == "@^") add(m, "@$40", "*0x40", false);
        else if (shape == "^" && row.kind == kindRelative) add(m, self, self, true);
        else if (shape == "^" && (row.kind == kindAuto || row.kind == kindAutoPrebyte)) {
            // These rows take a short or a long address depending on the value, so one row gives
            // two lines: $40 against the direct form *0x40, and $1234 against the extended form.
            add(m, "$40", "*0x40", false);
            add(m, "$1234", "0x1234", false);
        } else if (shape == "^") add(m, "$1234", "0x1234", false);
        else if (shape == "^,X") add(m, "$12,X", "0x12,x", false);
        else if (shape == "^,Y") add(m, "$12,Y", "0x12,y", false);
        else if (shape == "@^,^" || shape == "^,^") add(m, (shape[0] == '@' ? "@" : "") + std::string("$12,$34"), "*0x12 #0x34", false);
        else if (shape == "^,X,^") add(m, "$12,X,$34", "0x12,x #0x34", false);
        else if (shape == "^,Y,^") add(m, "$12,Y,$34", "0x12,y #0x34", false);
        else if (shape == "@^,^,^" || shape == "^,^,^")
            add(m, (shape[0] == '@' ? "@" : "") + std::string("$12,$34,") + self, "*0x12 #0x34 " + self, true);
        else if (shape == "^,X,^,^") add(m, "$12,X,$34," + self, "0x12,x #0x34 " + self, true);
        else if (shape == "^,Y,^,^") add(m, "$12,Y,$34," + self, "0x12,y #0x34 " + self, true);
        else ADD_FAILURE() << "no operands for " << key;
    }
    // Guards against rows dropping out unnoticed, for example through the kind test above. A shape
    // without a branch here is reported by the last else.
    EXPECT_EQ(rows, 320);
    writeFile("all.asm", ours);
    writeFile("all.s", theirs);
    std::string bin = quor11Binary();
    int rc = bin.empty() ? runBatch({"all.asm", "--no-listing"}).exitCode
                         : shell("cd '" + dir + "' && '" + bin + "' --assemble all.asm --no-listing --object --format=s");
    ASSERT_EQ(rc, 0);
    // objcopy leaves the bare bytes of the .text section, which can be compared with the data
    // bytes taken from the S-records.
    ASSERT_EQ(shell("cd '" + dir + "' && m68hc11-as -o all.o all.s && m68hc11-objcopy -O binary -j .text all.o all.bin"), 0);
    std::vector<uint8_t> mine = recordBytes(readFile(dir + "/all.s19"));
    std::string ref = readFile(dir + "/all.bin");
    std::vector<uint8_t> other(ref.begin(), ref.end());
    // Stops the test on a difference in length, as the loop below indexes both with the size of
    // the first.
    ASSERT_EQ(mine.size(), other.size());
    for (size_t i = 0; i < mine.size(); ++i)
        if (mine[i] != other[i]) {
            ADD_FAILURE() << "byte " << i << ": " << int(mine[i]) << " against " << int(other[i]);
            // Only the first difference is reported, since one instruction of another length would
            // shift the bytes behind it.
            break;
        }
}

TEST_F(AsmTest, ShippedExamplesAssemble) {
    std::string src = std::string(QUOR11_SOURCE_DIR) + "/examples/";
    // The examples are copied so that the outputs land in the scratch directory and not in the
    // source tree.
    for (const char* f : {"blink.asm", "serial.asm", "error.asm", "hc11regs.inc"}) writeFile(f, readFile(src + f));
    BatchRun blink = runBatch({"blink.asm"});
    EXPECT_EQ(blink.exitCode, 0) << blink.err;
    // Count 05, address FFFE, data E000: the program starts at $E000.
    EXPECT_NE(readFile(dir + "/blink.s19").find("S105FFFEE000"), std::string::npos);   // the reset vector
    BatchRun serial = runBatch({"serial.asm", "--expand-macros", "--expand-includes"});
    EXPECT_EQ(serial.exitCode, 0) << serial.err;
    EXPECT_NE(readFile(dir + "/serial.lst").find("WAIT:0001"), std::string::npos);
    BatchRun error = runBatch({"error.asm"});
    EXPECT_EQ(error.exitCode, 1);
    EXPECT_EQ(error.err, "error.asm:6: error  first parameter unknown. (MISSING)\n");
}
