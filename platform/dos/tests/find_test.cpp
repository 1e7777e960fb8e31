#include "platform/dos/find.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::TempDir;

std::vector<std::string> names(const std::string& pattern, std::uint8_t attr) {
    std::vector<std::string> out;
    Search s;
    for (Error e = s.first(pattern, attr); e == kOk; e = s.next()) out.push_back(s.entry().name);
    return out;
}

TEST(Find, WildcardsAndAttributeFilter) {
    TempDir t;
    for (const char* n : {"zeta", "Alpha", "note.qbi", "NOTE2.QBI", "msg.b21", ".hidden"})
        t.write(n, "x");
    std::filesystem::create_directory(t / "dir");
    std::filesystem::create_directory(t / "dir.ext");
    using V = std::vector<std::string>;
    // "*." lists names without an extension, never directories without the bit.
    EXPECT_EQ(names(t / "*.", 0), (V{".hidden", "Alpha", "zeta"}));
    EXPECT_EQ(names(t / "*.", kAttrDirectory), (V{".hidden", "Alpha", "dir", "zeta"}));
    EXPECT_EQ(names(t / "*.qbi", 0), (V{"NOTE2.QBI", "note.qbi"}));
    EXPECT_EQ(names(t / "*.b??", 0), (V{"msg.b21"}));
    EXPECT_EQ(names(t / "note?.qbi", 0), (V{"NOTE2.QBI", "note.qbi"}));
    EXPECT_EQ(names(t / "*.*", 0).size(), 6u);
    EXPECT_EQ(names(t / "*.*", kAttrDirectory).size(), 8u);
}

// Names that would read as paths when joined to their directory are not DOS
// names: a search never hands them out.
TEST(Find, NamesThatReadAsPathsAreNotFound) {
    TempDir t;
    t.write("plain", "x");
    t.write("..\\users\\js\\victim", "x");
    t.write("c:evil", "x");
    EXPECT_EQ(names(t / "*.*", 0), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(names(t / "*.", 0), (std::vector<std::string>{"plain"}));
}

TEST(Find, ErrorsAtTheEnd) {
    TempDir t;
    t.write("only", "x");
    Search s;
    EXPECT_EQ(s.first(t / "*.qbi", 0), kNoMoreFiles);
    EXPECT_EQ(s.first(t / "nodir/*.*", 0), kPathNotFound);
    ASSERT_EQ(s.first(t / "*.", 0), kOk);
    EXPECT_EQ(s.entry().name, "only");
    EXPECT_EQ(s.entry().size, 1u);
    EXPECT_EQ(s.next(), kNoMoreFiles);
    EXPECT_EQ(s.next(), kNoMoreFiles);
}

// Entries handled during the walk (renamed to an extension, deleted) do not
// disturb it; a large directory is walked in order in bounded batches.
TEST(Find, WalkSurvivesChangesAndLargeDirectories) {
    TempDir t;
    const int n = static_cast<int>(Search::kBatch) * 2 + 17;
    for (int i = 0; i < n; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d", i);
        t.write(name, "x");
    }
    t.write("m00000.b21", "x");
    Search s;
    ASSERT_EQ(s.first(t / "*.", 0), kOk);
    std::vector<std::string> seen;
    do {
        seen.push_back(s.entry().name);
        // Handle each message as the translators do: rename it away or delete it.
        if (seen.size() % 2)
            std::filesystem::rename(t / seen.back(), t / (seen.back() + ".b01"));
        else
            std::filesystem::remove(t / seen.back());
        if (seen.size() == 10) std::filesystem::remove(t / "m00011");  // gone before it is reached
    } while (s.next() == kOk);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(n - 1));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(std::count(seen.begin(), seen.end(), "m00011"), 0);
    EXPECT_EQ(seen.back(),
              "m" + std::to_string(n - 1).insert(0, 5 - std::to_string(n - 1).size(), '0'));
}

TEST(Find, WildcardMatchTable) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.", "abc", true},       {"*.", "abc.d", false},   {"*", "abc", true},
        {"*", "abc.txt", false},   {"*.*", "abc", true},     {"?b?", "ABC", true},
        {"a*.q*", "ab.qbi", true}, {"a*.q*", "ab.x", false}, {"HB*", "hb001002", true},
        {"*.B??", "X.B2A", true},  {"*.B??", "X.B2", true},  {"abc", "abcd", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wildcard_match(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
}

}  // namespace
}  // namespace qb::dos
