#include "platform/dos/find.h"

#include <gtest/gtest.h>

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

TEST(Find, SnapshotIsNotDisturbedByChanges) {
    TempDir t;
    for (const char* n : {"a", "b", "c"}) t.write(n, "x");
    Search s;
    ASSERT_EQ(s.first(t / "*.", 0), kOk);
    std::filesystem::remove(t / "b");
    t.write("d", "x");
    std::vector<std::string> seen{s.entry().name};
    while (s.next() == kOk) seen.push_back(s.entry().name);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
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
