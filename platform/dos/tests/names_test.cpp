/*
 * Checks the rules for DOS names as pure string work, without touching a file: which names are
 * devices, which fit eight-three form, and how names are folded, compared, joined, hashed and made
 * from foreign ones. Most tests walk a table of inputs and expected results and share no state.
 * Case folding covers ASCII letters only, so bytes such as 0xE9 turn up in several tests to show
 * that they stay as they are or are turned down.
 */
#include "platform/dos/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qb::dos {
namespace {

using namespace std::string_literals;

TEST(Names, DeviceAndEightThreeNames) {
    struct Case {
        const char* name;
        bool device, plain, file;
    };
    // A device is told by the last part of the path, without its extension and in either case, so
    // "C:\X\Con" and "nul.txt" both count. Only the digits 1 to 9 make a port: COM0 and LPT10 are
    // ordinary names. A plain name has no extension, so "A.TXT" is a file name but not a plain
    // one.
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
    // When one name begins with the other, the longer one sorts later.
    EXPECT_GT(compare_nocase("ab", "A"), 0);
    EXPECT_EQ(compare_nocase("ab", "AB"), 0);
    EXPECT_TRUE(holds_path_syntax("a:b"));
    EXPECT_TRUE(holds_path_syntax("a/b"));
    EXPECT_FALSE(holds_path_syntax("a.b"));
    // A backslash is added only where the directory does not already end in a separator or colon.
    // "X:" must become "X:A", since "X:\A" would mean the root and not the drive's current
    // directory.
    const std::pair<const char*, const char*> joins[] = {
        {"X:\\MAIL", "X:\\MAIL\\A"}, {"X:\\MAIL\\", "X:\\MAIL\\A"},
        {"X:/MAIL/", "X:/MAIL/A"},   {"X:", "X:A"},
        {"FS1\\SYS:", "FS1\\SYS:A"}, {"", "A"},
    };
    for (const auto& [dir, joined] : joins) EXPECT_EQ(join_path(dir, "A"), joined) << dir;
}

// The name index and group commit take names of one hash for one name:
// every byte at every place of a word (words of 1 to 17 bytes, so that
// whole and partial eight-byte pieces are covered) hashes with its other
// case alike, and apart from every other byte.
TEST(Names, NameHashFoldsExactlyTheAsciiLetters) {
    for (std::size_t length = 1; length <= 17; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            std::string word(length, 'k');
            std::vector<std::pair<std::uint64_t, int>> seen;  // hash, folded byte
            for (int b = 0; b < 256; ++b) {
                word[at] = static_cast<char>(b);
                std::string other = word;
                // Gives the byte its other case: "a" becomes "A", "A" becomes "a", and "1" stays
                // as it is.
                other[at] =
                    fold_upper(word[at]) == word[at] ? fold_lower(word[at]) : fold_upper(word[at]);
                ASSERT_EQ(name_hash(word), name_hash(other)) << length << " " << at << " " << b;
                seen.emplace_back(name_hash(word),
                                  static_cast<unsigned char>(fold_lower(static_cast<char>(b))));
            }
            // Sorting brings equal hashes together, so comparing neighbours is enough. "A" and "a"
            // are both stored with the byte for "a" and may share a hash; two different folded
            // bytes may not.
            std::sort(seen.begin(), seen.end());
            for (std::size_t i = 1; i < seen.size(); ++i) {
                if (seen[i].first == seen[i - 1].first) {
                    ASSERT_EQ(seen[i].second, seen[i - 1].second) << length << " " << at;
                }
            }
        }
    }
    // The s suffix keeps the zero byte, making a name of three characters. Padding the last piece
    // with zeros must therefore not hide a difference in length.
    EXPECT_NE(name_hash("AB"), name_hash("AB\0"s));
}

TEST(Names, FileNamesMadeFromOutsideNames) {
    // The part after the last slash, backslash or colon is split at its last dot, cleared of
    // characters DOS does not take, and cut to eight and three. "a.b.c" has the stem "a.b", which
    // loses its dot and gives "AB.C". An empty stem becomes FILE, and a device name gets a leading
    // underscore.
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
        // The result must pass the same check as any DOS file name, which also rules out devices.
        EXPECT_TRUE(is_dos_file_name(name));
    }
    // The second argument takes the place of FILE when nothing usable is left.
    EXPECT_EQ(dos_file_name_for("", "ATTACH"), "ATTACH");
}

}  // namespace
}  // namespace qb::dos
