// The folders a program looks in for its data files: beside itself, then the
// data folder of its installation, named from the program's own place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/datafiles.h"

namespace {

struct FolderCase {
    const char* folder;
    const char* step;
    std::vector<std::string> expected;
};

TEST(DataFolders, BesideTheProgramThenItsInstallation) {
    const FolderCase cases[] = {
        {"/usr/bin", "../share/quor11", {"/usr/bin", "/usr/share/quor11"}},
        {"/usr/local/bin", "../share/quor11", {"/usr/local/bin", "/usr/local/share/quor11"}},
        {"/tmp/root/usr/bin/", "../share/quor11", {"/tmp/root/usr/bin", "/tmp/root/usr/share/quor11"}},
        {"/opt/kit/./bin", "../share/quor11", {"/opt/kit/bin", "/opt/kit/share/quor11"}},
        {"/bin", "../share/quor11", {"/bin", "/share/quor11"}},
        {"/", "../share/quor11", {"/", "/share/quor11"}},
        {"/opt/kit/bin", "../../share/quor11", {"/opt/kit/bin", "/opt/share/quor11"}},
        {"/opt/kit/bin", "/usr/share/quor11", {"/opt/kit/bin", "/usr/share/quor11"}},
        {"/opt/kit/bin", ".", {"/opt/kit/bin"}},  // a data folder that is the program's
        {"", "../share/quor11", {}},              // the program's place unknown
        {"bin", "../share/quor11", {}},           // never relative to the current folder
    };
    for (const FolderCase& c : cases)
        EXPECT_EQ(dataFoldersFor(c.folder, c.step), c.expected) << c.folder << " + " << c.step;
}

TEST(DataFolders, RunningProgramStartsBesideItself) {
    std::vector<std::string> folders = programDataFolders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0], programFolder());
    EXPECT_EQ(folders[1].substr(folders[1].size() - 13), "/share/quor11");
}

}  // namespace
