#include "platform/dos/names.h"

#include <gtest/gtest.h>

namespace qb::dos {
namespace {

TEST(Names, DeviceAndEightThreeNames) {
    struct Case {
        const char* name;
        bool device, plain, file;
    };
    const Case cases[] = {
        {"NUL", true, false, false},        {"nul.txt", true, false, false},
        {"C:\\X\\Con", true, false, false}, {"aux", true, false, false},
        {"PRN.", true, false, false},       {"clock$", true, false, false},
        {"COM1", true, false, false},       {"lpt9.doc", true, false, false},
        {"COM0", false, true, true},        {"LPT10", false, true, true},
        {"CONSOLE", false, true, true},     {"joe", false, true, true},
        {"ABCDEFGH", false, true, true},    {"ABCDEFGHI", false, false, false},
        {"A.TXT", false, false, true},      {"A.TEXT", false, false, false},
        {"A.", false, false, false},        {".A", false, false, false},
        {"A B", false, false, false},       {"A\\B", false, false, false},
        {"", false, false, false},          {"{}~!#$%&", false, true, true},
        {"caf\xe9", false, false, false},  // bytes above 127 fold by code page: not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_device_name(c.name), c.device);
        EXPECT_EQ(is_plain_dos_name(c.name), c.plain);
        EXPECT_EQ(is_dos_file_name(c.name), c.file);
    }
}

TEST(Names, FoldingComparingAndJoining) {
    EXPECT_EQ(to_upper("MixEd.q\xe9i"), "MIXED.Q\xe9I");
    EXPECT_EQ(to_lower("MixEd"), "mixed");
    EXPECT_TRUE(same_name("Indrop.EXE", "INDROP.exe"));
    EXPECT_FALSE(same_name("INDROP", "INDROP2"));
    EXPECT_LT(compare_nocase("abc", "ABD"), 0);
    EXPECT_GT(compare_nocase("ab", "A"), 0);
    EXPECT_EQ(compare_nocase("ab", "AB"), 0);
    EXPECT_TRUE(holds_path_syntax("a:b"));
    EXPECT_TRUE(holds_path_syntax("a/b"));
    EXPECT_FALSE(holds_path_syntax("a.b"));
    const std::pair<const char*, const char*> joins[] = {
        {"X:\\MAIL", "X:\\MAIL\\A"}, {"X:\\MAIL\\", "X:\\MAIL\\A"},
        {"X:/MAIL/", "X:/MAIL/A"},   {"X:", "X:A"},
        {"FS1\\SYS:", "FS1\\SYS:A"}, {"", "A"},
    };
    for (const auto& [dir, joined] : joins) EXPECT_EQ(join_path(dir, "A"), joined) << dir;
}

TEST(Names, FileNamesMadeFromOutsideNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.pdf", "REPORT.PDF"},
        {"Quarterly Report 2026.xlsx", "QUARTERL.XLS"},
        {"../../etc/passwd", "PASSWD"},
        {"..\\..\\AUTOEXEC.BAT", "AUTOEXEC.BAT"},
        {"C:COMMAND.COM", "COMMAND.COM"},
        {"D:\\x\\", "FILE"},
        {"..", "FILE"},
        {"con", "_CON"},
        {"nul.txt", "_NUL.TXT"},
        {"LPT1.", "_LPT1"},
        {"clock$.dat", "_CLOCK$.DAT"},
        {"a.b.c", "AB.C"},
        {".profile", "FILE.PRO"},
        {"caf\xe9 menu.t\xe9xt", "CAFMENU.TXT"},
        {"name;rm -rf *", "NAMERM-R"},
        {"x\r\nSend-to: A @ B", "A@B"},
    };
    for (const auto& [wanted, made] : cases) {
        SCOPED_TRACE(wanted);
        const std::string name = dos_file_name_for(wanted);
        EXPECT_EQ(name, made);
        EXPECT_TRUE(is_dos_file_name(name));
    }
    EXPECT_EQ(dos_file_name_for("", "ATTACH"), "ATTACH");
}

}  // namespace
}  // namespace qb::dos
