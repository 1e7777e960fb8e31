/*
 * Checks the shared text screen from both sides: calls made in the test process, and runs of
 * screenprog that join the same workstation. Cells and cursor travel between them through the file
 * "screen" in the workstation directory, so what one process writes the other reads back. A
 * Station therefore has to exist before the first screen call, since it points QBSTATION at the
 * directory. Teletype cases start from the blank screen and home cursor of a new Station, while
 * the file cases damage, remove or replace the file between calls and look at what the next call
 * finds.
 */
#include "platform/bios/screen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/bios/tests/station.h"

namespace qb::bios {
namespace {

using test::run;
using test::Station;

// Cells row by row, so {r, c} is at index r * kColumns + c. Comparing two snapshots covers
// attributes as well as characters.
std::vector<Cell> snapshot() {
    std::vector<Cell> cells;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) cells.push_back(read_cell({r, c}));
    return cells;
}

// The gateway's window: a box over rows 3 to 11, columns 48 to 77.
TEST(SharedScreen, BoxDrawnByOneProgramIsWhatTheNextFinds) {
    Station st;
    // Thirteen characters from column 40 reach column 52, across the border at 48. The eight in
    // columns 40 to 47 must survive; the top edge replaces the rest.
    write_string({3, 40}, "under the box", 0x07);
    ASSERT_EQ(run({QB_SCREENPROG, "box", "48", "3", "77", "11", "0x1F"}).exit_code, 0);
    EXPECT_EQ(read_cell({3, 48}), (Cell{0xC9, 0x1F}));
    EXPECT_EQ(read_cell({3, 77}), (Cell{0xBB, 0x1F}));
    EXPECT_EQ(read_cell({11, 48}), (Cell{0xC8, 0x1F}));
    EXPECT_EQ(read_cell({11, 77}), (Cell{0xBC, 0x1F}));
    // The edge between the corners: columns 49 to 76, 28 cells.
    EXPECT_EQ(Station::text(3, 49, 28), std::string(28, '\xCD'));
    for (int r = 4; r <= 10; ++r) {
        EXPECT_EQ(read_cell({r, 48}), (Cell{0xBA, 0x1F})) << r;
        EXPECT_EQ(read_cell({r, 77}), (Cell{0xBA, 0x1F})) << r;
    }
    EXPECT_EQ(Station::text(3, 40, 8), "under th");  // left of the box: untouched
    EXPECT_EQ(read_cell({5, 50}), Cell{});           // inside: untouched
}

TEST(SharedScreen, WindowSavedByOneProgramIsRestoredByAnother) {
    Station st;
    // Text and attribute both differ from row to row, so a cell put back in the wrong row shows
    // up. A row's text is 75 or 76 characters long and ends inside the window's columns, which
    // gives the saved area both letters and blanks.
    for (int r = 0; r < kRows; ++r)
        write_string({r, 0}, "row " + std::to_string(r) + std::string(70, char('a' + r)),
                     static_cast<std::uint8_t>(r));
    const std::vector<Cell> before = snapshot();
    const std::string saved = st.dir() / "under.bin";
    // One run takes the steps in order: the save has to come before the box that covers the
    // window. The file also holds the window's bounds, so the restore needs no more than its name.
    ASSERT_EQ(run({QB_SCREENPROG, "save", saved, "48", "3", "77", "11", "box", "48", "3", "77",
                   "11", "0x70", "text", "5", "50", "0x70", "GATEWAY"})
                  .exit_code,
              0);
    EXPECT_EQ(read_cell({3, 48}).ch, 0xC9);
    EXPECT_EQ(Station::text(5, 50, 7), "GATEWAY");
    ASSERT_EQ(run({QB_SCREENPROG, "restore", saved}).exit_code, 0);
    EXPECT_EQ(snapshot(), before);
}

// The lengths of row0 and row1 set how many cells are compared; an empty row1 checks nothing of
// row 1.
struct TeletypeCase {
    const char* name;
    std::string text;
    Position cursor;         // after the output
    std::string row0, row1;  // the first cells of rows 0 and 1
};

TEST(Teletype, ControlCharactersAsDosShowsThem) {
    // For the tab case, 'a' is at column 0, 'b' at 8 and 'c' at 16, which leaves the cursor at 17.
    // Of the 81 w's, 80 fill row 0 and the last goes to {1, 0}, leaving the cursor at {1, 1}.
    const TeletypeCase cases[] = {
        {"cr returns", "abc\rX", {0, 1}, "Xbc", ""},
        {"lf keeps column", "ab\ncd", {1, 4}, "ab", "  cd"},
        {"backspace moves back only", "abc\b\bX", {0, 2}, "aXc", ""},
        {"backspace stops at the edge", "\b\bY", {0, 1}, "Y", ""},
        {"tab to the next eighth column", "a\tb\tc", {0, 17}, "a       b       c", ""},
        {"bell shows nothing", "a\ab", {0, 2}, "ab", ""},
        {"right edge wraps", std::string(81, 'w'), {1, 1}, std::string(80, 'w'), "w"},
    };
    for (const auto& c : cases) {
        Station st;
        teletype(c.text);
        EXPECT_EQ(cursor(), c.cursor) << c.name;
        EXPECT_EQ(Station::text(0, 0, static_cast<int>(c.row0.size())), c.row0) << c.name;
        EXPECT_EQ(Station::text(1, 0, static_cast<int>(c.row1.size())), c.row1) << c.name;
    }
}

TEST(Teletype, BottomRowScrollsTheScreenOrTheWindow) {
    Station st;
    write_cell({24, 0}, {'z', 0x1E});
    set_cursor({0, 0});
    for (int i = 0; i < kRows; ++i) teletype("line " + std::to_string(i) + "\r\n");
    EXPECT_EQ(Station::text(0, 0, 6), "line 1");
    EXPECT_EQ(Station::text(23, 0, 7), "line 24");
    EXPECT_EQ(Station::text(24), std::string(80, ' '));
    EXPECT_EQ(read_cell({24, 0}).attr, 0x1E);  // the new row takes the attribute under the cursor
    EXPECT_EQ(cursor(), (Position{24, 0}));

    // Inside a window with an attribute: only the window moves.
    clear_screen(0x07);
    write_string({2, 0}, "outside", 0x07);
    // Left, top, right, bottom: seven rows, 4 to 10. Nine messages, each with a line feed, scroll
    // it three times, so msg 3 is on top, msg 8 in row 9 and row 10 is blank.
    const Window w{49, 4, 76, 10};
    set_cursor({4, 49});
    for (int i = 0; i < 9; ++i) teletype("msg " + std::to_string(i) + "\r\n", w, 0x70);
    EXPECT_EQ(Station::text(4, 49, 5), "msg 3");
    EXPECT_EQ(Station::text(9, 49, 5), "msg 8");
    EXPECT_EQ(read_cell({9, 49}).attr, 0x70);
    EXPECT_EQ(read_cell({10, 60}), (Cell{' ', 0x70}));
    EXPECT_EQ(Station::text(2, 0, 7), "outside");
    EXPECT_EQ(read_cell({4, 48}), Cell{});
    EXPECT_EQ(cursor(), (Position{10, 49}));
}

// Not a terminal: the bytes go out as they are, and the screen shows them.
TEST(Teletype, ConsoleOutputOfAProgramStaysPlainText) {
    Station st;
    const std::string text = "Routing\r\n\tx\a\b$ done\n";
    test::ProgramRun r = run({QB_SCREENPROG, "tty", text});
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(Station::text(0, 0, 7), "Routing");
    // The tab puts 'x' at column 8, the bell shows nothing, and the backspace lets '$' replace the
    // 'x'.
    EXPECT_EQ(Station::text(1, 0, 16), "        $ done  ");
}

// Text-mode output (a router's lines end in LF alone): each line starts at
// the left edge of the screen, while plain output keeps its bytes.
TEST(Teletype, TextModeLinesStartAtTheLeftEdge) {
    Station st;
    const std::string text = "12:00:01 - Routing\n12:00:02 - Done\r\nend\n";
    test::ProgramRun r = run({QB_SCREENPROG, "text", text});
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(Station::text(0, 0, 18), "12:00:01 - Routing");
    EXPECT_EQ(Station::text(1, 0, 15), "12:00:02 - Done");
    // The line before ended in CR LF, which must count as one line end; counted twice, "end" would
    // be in row 3.
    EXPECT_EQ(Station::text(2, 0, 4), "end ");
    EXPECT_EQ(Station::text(3), std::string(80, ' '));
}

TEST(ScreenFile, ADamagedFileIsRebuiltBlank) {
    struct Damage {
        const char* name;
        long offset;  // the byte changed, or -1 to cut the file short
        char value;
    };
    // Row 25 and column 80 are the first values past the edge of a 25 by 80 screen.
    const Damage cases[] = {
        {"magic", 0, 'X'},         {"version", 8, 9},    {"columns", 10, 40},
        {"video mode", 12, 0x55},  {"display", 13, 7},   {"cursor row", 14, 25},
        {"cursor column", 15, 80}, {"cut short", -1, 0},
    };
    for (const auto& d : cases) {
        Station st;
        write_string({0, 0}, "old", 0x4E);
        set_cursor({3, 4});
        const std::string file = st.dir() / "screen";
        // A 32-byte header, then 80 * 25 cells of two bytes.
        ASSERT_EQ(st.dir().read("screen").size(), 32u + 4000u);
        // Changed in place, as a damaged disk would leave it.
        if (d.offset < 0) {
            // 100 bytes keep the header whole, so the length alone gives the damage away.
            ASSERT_EQ(truncate(file.c_str(), 100), 0);
        } else {
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(d.offset);
            f.put(d.value);
        }
        EXPECT_EQ(read_cell({0, 0}), Cell{}) << d.name;
        EXPECT_EQ(cursor(), Position{}) << d.name;
        EXPECT_EQ(video_mode(), kModeColour) << d.name;
        EXPECT_EQ(st.dir().read("screen").size(), 32u + 4000u) << d.name;
    }
}

// Another program removed the file: the old mapping is not used on.
TEST(ScreenFile, ARemovedFileIsMadeAfresh) {
    Station st;
    write_string({0, 0}, "old", 0x4E);
    // Unlinking takes away the name, but a mapping already made keeps the old contents.
    ASSERT_EQ(unlink((st.dir() / "screen").c_str()), 0);
    EXPECT_EQ(read_cell({0, 0}), Cell{});
    write_string({1, 0}, "new", 0x07);
    // Row 1 begins 80 * 2 = 160 bytes after the header, character before attribute. The literal is
    // split because "\x07e" would be read as one hex escape.
    EXPECT_EQ(st.dir().read("screen").substr(32 + 160, 6), std::string("n\x07"
                                                                       "e\x07"
                                                                       "w\x07"));
}

TEST(ScreenFile, ASymlinkIsNotFollowed) {
    Station st;
    st.dir().write("elsewhere", "keep");
    // The link must be in place before the first screen call, which would otherwise make a real
    // file.
    ASSERT_EQ(symlink((st.dir() / "elsewhere").c_str(), (st.dir() / "screen").c_str()), 0);
    write_string({0, 0}, "private", 0x07);
    EXPECT_EQ(Station::text(0, 0, 7), "private");  // a buffer of its own
    EXPECT_EQ(st.dir().read("elsewhere"), "keep");
}

TEST(VideoMode, DisplaysAndModes) {
    Station st;
    EXPECT_EQ(display(), Display::colour);
    EXPECT_EQ(video_mode(), kModeColour);
    EXPECT_EQ(cursor_shape(), (CursorShape{6, 7}));
    write_string({0, 0}, "text", 0x17);
    set_cursor({2, 2});
    EXPECT_TRUE(set_video_mode(kModeGraphics));
    EXPECT_EQ(video_mode(), kModeGraphics);
    EXPECT_EQ(read_cell({0, 0}), Cell{});  // a mode set clears and homes
    EXPECT_EQ(cursor(), Position{});
    EXPECT_TRUE(set_video_mode(kModeColour));
    EXPECT_FALSE(set_video_mode(0x55));
    EXPECT_EQ(video_mode(), kModeColour);
    set_cursor_shape({0x20, 0});
    EXPECT_EQ(cursor_shape(), (CursorShape{0x20, 0}));

    // A monochrome workstation starts in mode 7 and cannot leave it.
    ASSERT_TRUE(set_display(Display::mono));
    EXPECT_EQ(display(), Display::mono);
    EXPECT_EQ(video_mode(), kModeMono);
    EXPECT_EQ(cursor_shape(), (CursorShape{11, 12}));
    EXPECT_FALSE(set_video_mode(kModeColour));
    EXPECT_EQ(video_mode(), kModeMono);
    // The next program of the workstation finds it so.
    EXPECT_EQ(run({QB_SCREENPROG, "mode", "3", "text", "0", "0", "0x70", "mono"}).exit_code, 0);
    // screenprog ignores the result of the mode call and still exits with 0, so the refusal has to
    // be checked here.
    EXPECT_EQ(video_mode(), kModeMono);
    EXPECT_EQ(read_cell({0, 0}), (Cell{'m', 0x70}));
}

TEST(ScreenCalls, EdgesOfTheScreen) {
    Station st;
    write_string({24, 77}, "abcdef", 0x1F);  // stops at the end of the screen
    EXPECT_EQ(Station::text(24, 77, 3), "abc");
    write_string({0, 78}, "wrap", 0x07);
    EXPECT_EQ(Station::text(1, 0, 2), "ap");
    write_cell({25, 0}, {'x', 0x07});  // outside: nothing happens
    EXPECT_EQ(read_cell({-1, 3}), Cell{});
    set_cursor({40, 99});
    EXPECT_EQ(cursor(), (Position{24, 79}));
    write_string({5, 0}, "12345", 0x07);
    write_string({6, 0}, "abcde", 0x07);
    // Columns 0 to 2 of rows 5 and 6: "123" moves down over "abc" and blanks with 0x30 take its
    // place, while "45" and "de" stay.
    scroll_down({0, 5, 2, 6}, 1, 0x30);
    EXPECT_EQ(Station::text(5, 0, 5), "   45");
    EXPECT_EQ(Station::text(6, 0, 5), "123de");
    EXPECT_EQ(read_cell({5, 1}).attr, 0x30);
    scroll_up({0, 5, 79, 6}, 0, 0x07);  // 0 lines: the window is cleared
    EXPECT_EQ(Station::text(6, 0, 5), "     ");
}

}  // namespace
}  // namespace qb::bios
