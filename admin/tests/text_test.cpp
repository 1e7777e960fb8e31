/*
 * Checks the path and text helpers and the copying of files by mask. The helpers are tested on
 * plain strings, while copying uses real files in a temporary directory and compares contents,
 * time stamps and the returned count.
 */
#include "admin/text.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "admin/tests/capture.h"
#include "platform/dos/fault.h"
#include "platform/dos/file.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;

// The directory loses its closing backslash, except at a drive root such as X:\, and a colon is
// kept. The server is the text before the first backslash, so X:FILE, which has none, is returned
// whole.
TEST(TextParts, PathsSplitAtTheLastBackslashOrColon) {
    struct Case {
        std::string path, dir, file, server;
    } cases[] = {
        {"QB.EXE", ".", "QB.EXE", "QB.EXE"},
        {"X:\\FILE", "X:\\", "FILE", "X:"},
        {"X:FILE", "X:", "FILE", "X:FILE"},
        {"FS1\\SYS:QB\\DATA\\TR.QBS", "FS1\\SYS:QB\\DATA", "TR.QBS", "FS1"},
        {"FS1\\SYS:TR.QBS", "FS1\\SYS:", "TR.QBS", "FS1"},
        {"C:\\QB\\", "C:\\QB", "", "C:"},
        {"", ".", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(directory_part(c.path), c.dir) << c.path;
        EXPECT_EQ(file_name_part(c.path), c.file) << c.path;
        EXPECT_EQ(server_part(c.path), c.server) << c.path;
    }
    // The name is trimmed, and a backslash is added unless the directory already ends in one.
    EXPECT_EQ(join("FS1\\SYS:QB", "  TR.QBS "), "FS1\\SYS:QB\\TR.QBS");
    EXPECT_EQ(join("C:\\", "A"), "C:\\A");
    EXPECT_EQ(join("C:", "A"), "C:\\A");  // a canonical drive root
}

TEST(TextParts, TrimCaseZeroTerminatedAndHex) {
    EXPECT_EQ(trim("  a b  "), "a b");
    EXPECT_EQ(trim("\\\\x\\", '\\'), "x");
    EXPECT_EQ(trim("   "), "");
    // Letters outside ASCII are left as they are: byte 0xE4 comes back unchanged.
    EXPECT_EQ(upper("ab\xE4z1"), "AB\xE4Z1");
    const char bytes[] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(from_zero_terminated(bytes, sizeof bytes), "ab");
    EXPECT_EQ(from_zero_terminated("xyz", 2), "xy");  // no zero within the room
    std::string big(300, 'q');
    // The result stops at 255 characters even when there is more room and no zero byte.
    EXPECT_EQ(from_zero_terminated(big.data(), big.size()).size(), 255u);
    const unsigned char id[] = {0x00, 0x1A, 0xF0, 0x03};
    EXPECT_EQ(hex_text(id, 4), "001AF003");
    EXPECT_EQ(hex_text(id, 0), "");
}

TEST(CopyFiles, CopiesPlainMatchesKeepingDateAndTime) {
    TempDir t;
    t.write("from/A.EXE", std::string(10000, 'a'));
    t.write("from/B.EXE", "");
    t.write("from/C.TXT", "c");
    // A directory whose name fits the mask; it must be neither counted nor copied.
    std::filesystem::create_directories(t / "from/D.EXE");
    std::filesystem::create_directories(t / "to");
    std::string from = dos::dos_path_of_host(t / "from"), to = dos::dos_path_of_host(t / "to");
    // DOS times count seconds in steps of two, so the stamp uses an even number to come back
    // exactly.
    dos::FileTime stamp = dos::pack_time(1994, 5, 17, 13, 45, 20);
    for (const char* name : {"A.EXE", "B.EXE"}) {
        auto f = dos::open(from + "\\" + name, dos::kReadWrite);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->set_time(stamp), dos::kOk);
    }
    // The count covers A.EXE and the empty B.EXE, which is still created in the target.
    EXPECT_EQ(copy_files(from + "\\*.EXE", to), 2);
    EXPECT_EQ(t.read("to/A.EXE"), std::string(10000, 'a'));
    EXPECT_TRUE(std::filesystem::exists(t / "to/B.EXE"));
    EXPECT_FALSE(std::filesystem::exists(t / "to/C.TXT"));
    EXPECT_FALSE(std::filesystem::exists(t / "to/D.EXE"));
    auto copy = dos::open(to + "\\A.EXE", dos::kRead);
    ASSERT_TRUE(copy);
    EXPECT_EQ(*copy->time(), stamp);

    setenv("QB_FAULT", "write=1", 1);
    dos::reset_faults();
    // A failed write raises a program error instead of returning a smaller count.
    EXPECT_EQ(testing::error_code([&] { copy_files(from + "\\A.EXE", to); }), kErrDiskWrite);
    unsetenv("QB_FAULT");
    dos::reset_faults();
}

}  // namespace
}  // namespace qb::admin
