// Whole programs written in both dialects (and in m68hc11-as syntax): the
// Motorola-style text, its native twin and the oracle give the same bytes.
#include <fstream>
#include <sstream>

#include "batch_run.h"

namespace {

std::string shipped(const std::string& name) {
    std::ifstream in(std::string(QUOR11_SOURCE_DIR) + "/tests/asm/programs/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(AsmTest, ControllerIsTheSameInBothDialectsAndTheOracle) {
    const std::string motorola = shipped("controller.asm"), native = shipped("controller_native.asm"),
                      gnu = shipped("controller.s");
    ASSERT_FALSE(motorola.empty() || native.empty() || gnu.empty());
    writeFile("ctl.asm", motorola);
    writeFile("ctln.asm", native);
    BatchRun m = runBatch({"--dialect=motorola", "ctl.asm", "--no-listing", "--no-map"});
    ASSERT_EQ(m.exitCode, 0) << m.err;
    BatchRun n = runBatch({"ctln.asm", "--no-listing", "--no-map"});
    ASSERT_EQ(n.exitCode, 0) << n.err;
    std::vector<uint8_t> ours = recordBytes(readFile(dir + "/ctl.s19"));
    ASSERT_GT(ours.size(), 100u);
    EXPECT_EQ(hexOf(ours), hexOf(recordBytes(readFile(dir + "/ctln.s19"))));
    // --dialect=auto recognises the Motorola text
    BatchRun a = runBatch({"--dialect=auto", "ctl.asm", "--no-listing", "--no-map"});
    EXPECT_EQ(a.exitCode, 0) << a.err;
    EXPECT_EQ(hexOf(recordBytes(readFile(dir + "/ctl.s19"))), hexOf(ours));
    if (shell("command -v m68hc11-as >/dev/null && command -v m68hc11-ld >/dev/null") != 0)
        GTEST_SKIP() << "m68hc11-as is not installed";
    writeFile("ctl.s", gnu);
    ASSERT_EQ(shell("cd '" + dir + "' && m68hc11-as -o ctl.o ctl.s && m68hc11-ld -Ttext=0xE000 -o ctl.elf ctl.o "
                    "2>/dev/null && m68hc11-objcopy -O binary ctl.elf ctl.bin"), 0);
    std::string bin = readFile(dir + "/ctl.bin");   // ends with the reserved bytes, which no record holds
    ASSERT_GE(bin.size(), ours.size());
    EXPECT_EQ(hexOf(ours), hexOf(std::vector<uint8_t>(bin.begin(), bin.begin() + long(ours.size()))));
}
