/*
 * Pins the installation area from three sides: its raw bytes, the copy that
 * loadSettingsFromInstallationArea makes into ideSettings, and a patched copy of the built program
 * that reports its settings. The byte offsets of the first test are the ones the last test
 * patches, so a moved field breaks both. installationArea and ideSettings are globals shared by
 * the cases, so a case that changes them has to put the shipped values back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/settings.h"

namespace {

// Reads 16 bits low byte first, one byte at a time, because words such as the one at offset 23
// stand at odd offsets.
uint16_t word(const uint8_t* p, int offset) { return uint16_t(p[offset] | (p[offset + 1] << 8)); }

TEST(InstallationArea, ShippedBlockHasTheInstallersLayout) {
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&installationArea);
    // Strings carry their length in the byte before the text: 22 here for the marker in bytes 1 to
    // 22, so the next field starts at 23.
    EXPECT_EQ(a[0], 22);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a + 1), 22), "MAIN INSTALLATION AREA");
    EXPECT_EQ(word(a, 23), 40);
    EXPECT_EQ(a[25], 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a + 26), 3), "ASM");
    const uint8_t bytes29to38[] = {1, 1, 0, 1, 's', 1, 1, 0, 0, 0};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a[29 + i], bytes29to38[i]) << "offset " << 29 + i;
    EXPECT_EQ(word(a, 39), 15);
    EXPECT_EQ(word(a, 41), 100);
    // A zero length followed by 80 blanks: the text area keeps its full size, 44 to 123, and the
    // next word stays at 124.
    EXPECT_EQ(a[43], 0);
    for (int i = 44; i < 124; ++i) EXPECT_EQ(a[i], ' ') << "offset " << i;
    EXPECT_EQ(word(a, 124), 2);
    EXPECT_EQ(word(a, 126), 9600);
    EXPECT_EQ(a[128], 'N');
    EXPECT_EQ(word(a, 129), 8);
    EXPECT_EQ(word(a, 131), 1);
    EXPECT_EQ(word(a, 133), 8);
    EXPECT_EQ(a[135], 0);
    for (int i = 136; i < 223; ++i) EXPECT_EQ(a[i], 0) << "offset " << i;
    EXPECT_EQ(word(a, 223), 999);
}

TEST(InstallationArea, WorkingSettingsAreCopiedFieldByField) {
    InstallationArea saved = installationArea;
    installationArea.commPortNumber = 1;
    installationArea.baudRate = 1200;
    installationArea.objectFormat = 'h';
    // The length byte goes in by hand and the text after it; only these 3 characters count,
    // whatever follows them in the field.
    installationArea.dosCommand[0] = 3;
    std::memcpy(installationArea.dosCommand + 1, "DIR", 3);
    loadSettingsFromInstallationArea();
    EXPECT_EQ(ideSettings.commPortNumber, 1);
    EXPECT_EQ(ideSettings.baudRate, 1200);
    EXPECT_EQ(ideSettings.objectFormat, 'h');
    EXPECT_EQ(ideSettings.dosCommand.str(), "DIR");
    // Neither field was changed above, so both must still come out with their shipped values.
    EXPECT_EQ(ideSettings.tabSize, 8);
    EXPECT_TRUE(ideSettings.listingOn);
    // A patched length beyond 80 is cut at 80, never read past the field.
    installationArea.dosCommand[0] = 250;
    loadSettingsFromInstallationArea();
    EXPECT_EQ(ideSettings.dosCommand.size(), 80);
    // Restoring the area alone is not enough: ideSettings is a separate copy and follows only
    // after another load.
    installationArea = saved;
    loadSettingsFromInstallationArea();
    EXPECT_EQ(ideSettings.commPortNumber, 2);
}

// Returns what the command writes to standard output, or an empty string if it can't be started;
// the exit status is dropped.
std::string runCapture(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Patches a copy of the built program at the marker, as an installation tool
// would, and reads the values back through --settings.
TEST(InstallationArea, PatchedProgramHasThePatchedValues) {
    const std::string program = std::string(QUOR11_BINARY_DIR) + "/ide/quor11";
    std::ifstream in(program, std::ios::binary);
    ASSERT_TRUE(in.good()) << program;
    std::vector<char> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The length byte is part of the marker, so the position found is offset 0 of the block and
    // the offsets of the layout test apply unchanged.
    const std::string marker = std::string(1, char(22)) + "MAIN INSTALLATION AREA";
    std::string text(image.begin(), image.end());
    size_t at = text.find(marker);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(marker, at + 1), std::string::npos) << "the marker must be unique";
    image[at + 124] = 1;
    image[at + 125] = 0;
    // 1200 is 0x04B0, stored as 0xB0 and then 0x04.
    image[at + 126] = char(1200 & 0xFF);
    image[at + 127] = char(1200 >> 8);
    image[at + 128] = 'E';
    char dir[] = "/tmp/quor11-patch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string copy = std::string(dir) + "/quor11";
    {
        // The inner block closes the file before the copy is run; Linux refuses to execute a file
        // that is still open for writing.
        std::ofstream out(copy, std::ios::binary);
        out.write(image.data(), std::streamsize(image.size()));
    }
    // A file made by ofstream has no execute permission.
    chmod(copy.c_str(), 0755);
    std::string report = runCapture(copy + " --settings");
    // The newline in the searched text ends the number, so 1 can't match a value such as 12.
    EXPECT_NE(report.find("commPortNumber 1\n"), std::string::npos) << report;
    EXPECT_NE(report.find("baudRate 1200\n"), std::string::npos) << report;
    EXPECT_NE(report.find("parity E\n"), std::string::npos) << report;
    EXPECT_NE(report.find("dataBits 8\n"), std::string::npos) << report;
    // The shipped program itself is untouched.
    std::string shipped = runCapture(program + " --settings");
    EXPECT_NE(shipped.find("commPortNumber 2\n"), std::string::npos) << shipped;
    EXPECT_NE(shipped.find("baudRate 9600\n"), std::string::npos) << shipped;
    unlink(copy.c_str());
    rmdir(dir);
}

}  // namespace
