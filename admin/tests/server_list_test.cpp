/*
 * Checks how MHSSRVRS.TXT is read into server entries and tag positions. Text is written to a
 * temporary directory and read back through its DOS path, so file handling and parsing are tested
 * together. Bad tags and too many entries end the program, which the capture helpers turn into
 * codes the tests can compare.
 */
#include "admin/server_list.h"

#include <gtest/gtest.h>

#include "admin/tests/capture.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;

ServerList read_text(const TempDir& t, const std::string& text) {
    t.write("MHSSRVRS.TXT", text);
    return read_server_list(dos::dos_path_of_host(t / "MHSSRVRS.TXT"));
}

TEST(ServerList, LinesAreNormalizedAndSplitIntoNamePathAndTags) {
    // A line without an equals sign takes its name from the path up to the first backslash. The
    // tag fields hold the entry's number counted from 1, and 0 means the tag was not seen. Names
    // are cut to 48 characters and paths to 64. In the last case BADTAG starts after 130
    // characters, so it is never seen as a tag.
    struct Case {
        std::string line, name, path;
        int xusers = 0, remote = 0, xgroups = 0;
    } cases[] = {
        {"SALES = FS1/SYS:QB XUSERS", "SALES", "FS1\\SYS:QB", 1},
        {"FS2\\SYS:QB", "FS2", "FS2\\SYS:QB"},
        {"FS1\\SYS:QB ; main server", "FS1", "FS1\\SYS:QB"},
        {"fs1/sys:\\qb\\data   remote\txgroups", "FS1", "FS1\\SYS:QB\\DATA", 0, 1, 1},
        {"  far=FS3\\VOL1:QB", "FAR", "FS3\\VOL1:QB"},
        {"A\x01=FS4\\SYS:Q", "A", "FS4\\SYS:Q"},
        {"LOCALONLY", "LOCALONLY", "LOCALONLY"},
        {std::string(60, 'N') + "=" + std::string(70, 'P'), std::string(48, 'N'),
         std::string(64, 'P')},
        {"FS1\\SYS:QB" + std::string(120, ' ') + "BADTAG", "FS1", "FS1\\SYS:QB"},  // past 128
    };
    for (const auto& c : cases) {
        TempDir t;
        ServerList list = read_text(t, c.line + "\r\n");
        ASSERT_EQ(list.entries.size(), 1u) << c.line;
        EXPECT_EQ(list.entries[0].name, c.name) << c.line;
        EXPECT_EQ(list.entries[0].path, c.path) << c.line;
        EXPECT_EQ(list.xusers, c.xusers) << c.line;
        EXPECT_EQ(list.remote, c.remote) << c.line;
        EXPECT_EQ(list.xgroups, c.xgroups) << c.line;
    }
}

TEST(ServerList, CommentsAndBlankLinesGiveNoEntryAndTagsNameTheLastEntry) {
    TempDir t;
    // XUSERS stands on two lines and the later one wins, giving 2. The 0x1A byte ends the text, so
    // FS3 is kept and FS4 is not read.
    ServerList list = read_text(t,
                                ";FS9\\SYS:QB\r\n"
                                "\r\n"
                                "   ; indented comment\r\n"
                                "FS1\\SYS:QB XUSERS\r\n"
                                "FS2\\SYS:QB XUSERS REMOTE\n"
                                "FS3\\SYS:QB\x1A"
                                "FS4\\SYS:QB\r\n");
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[2].name, "FS3");
    EXPECT_EQ(list.xusers, 2);
    EXPECT_EQ(list.remote, 2);
    EXPECT_EQ(list.xgroups, 0);
    // A missing file counts as an empty list, not as an error.
    EXPECT_TRUE(read_server_list(dos::dos_path_of_host(t / "NONE.TXT")).entries.empty());
}

TEST(ServerList, UnknownTagStopsWithExitCode100) {
    TempDir t;
    testing::CaptureConsole out;
    std::string path = dos::dos_path_of_host(t / "MHSSRVRS.TXT");
    t.write("MHSSRVRS.TXT", "FS1\\SYS:QB XUSERS\r\nFS1\\SYS:QB local\r\n");
    EXPECT_EQ(testing::halt_code([&] { read_server_list(path); }), 100);
    // The tag is reported in capitals together with its trailing blank. XGROUPSXY below fills all
    // eight places, so no blank follows it.
    EXPECT_EQ(out.out, "Fatal error reading file " + path + "\r\nUnknown tag: LOCAL \r\n");
    out.out.clear();
    t.write("MHSSRVRS.TXT", "FS1\\SYS:QB XGROUPSXY\r\n");  // a tag is cut to 8 with its blank
    EXPECT_EQ(testing::halt_code([&] { read_server_list(path); }), 100);
    EXPECT_EQ(out.out.substr(out.out.find("Unknown")), "Unknown tag: XGROUPSX\r\n");
}

TEST(ServerList, AHundredEntriesFitAndTheNextIsProgramError201) {
    TempDir t;
    std::string text;
    for (int i = 1; i <= 100; ++i) text += "FS" + std::to_string(i) + "\\SYS:QB\r\n";
    EXPECT_EQ(read_text(t, text).entries.size(), 100u);
    // The entry past the limit raises an error instead of being dropped silently.
    EXPECT_EQ(testing::error_code([&] { read_text(t, text + "FS101\\SYS:QB\r\n"); }), 201);
}

}  // namespace
}  // namespace qb::admin
