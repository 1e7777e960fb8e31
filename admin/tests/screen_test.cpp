/*
 * Checks the admin screen and sound routines against a simulated BIOS workstation, then checks the
 * fatal stops of a helper program run as a child process. The screen tests build a Station first
 * and then call screen_setup, since the display and video mode in force at that moment decide the
 * attributes. Results are read back as raw character and attribute cells, not through the routines
 * under test. The child draws on the same station screen, so the parent can read its messages and
 * push keys to it while it runs.
 */
#include "admin/screen.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/bios/tests/station.h"

namespace qb::admin {
namespace {

using bios::Cell;

// A workstation of its own for each test, so its screen starts blank.
class Station : public bios::test::Station {
  public:
    // The mode has to suit the display: a mono display gets the mono text mode and a colour
    // display the colour one, so a test starts from a consistent pair.
    explicit Station(bios::Display d = bios::Display::colour) {
        bios::set_display(d);
        bios::set_video_mode(d == bios::Display::mono ? bios::kModeMono : bios::kModeColour);
    }
};

// The admin routines count columns and rows from 1, column first, while the BIOS cells count from
// 0, row first. Column 80, row 25 is read as {24, 79}.
Cell at(int column, int row) {
    return bios::read_cell({row - 1, column - 1});
}

// Both end columns are included, so columns 10 to 14 give five characters. Attributes are not
// looked at here.
std::string row_text(int row, int from, int to) {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(at(c, row).ch);
    return s;
}

// The attribute holds the foreground in its low four bits, the background in the next three and
// blink in the top bit. 0x9E, for example, is blinking yellow on blue and becomes 0x8F, bright
// text with the blink bit still set.
TEST(AdminScreen, MonochromeMapping) {
    struct Case {
        std::uint8_t colour, mono;
    };
    const Case cases[] = {
        {0x17, 0x07}, {0x1F, 0x0F}, {0x70, 0x70},  // the three attributes
        {0x6E, 0x0F},                              // background bits but yellow: stays text
        {0xF4, 0xF0}, {0x9E, 0x8F},                // blink kept in both forms
        {0x40, 0x70}, {0x08, 0x0F},
    };
    // The cast makes a failure print a number; a std::uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(mono_attribute(c.colour), c.mono) << int(c.colour);
}

TEST(AdminScreen, StartUpModeAndAttributes) {
    struct Case {
        bios::Display display;
        std::uint8_t mode_before, mode_after;
        std::uint8_t normal, highlight, inverse;
    };
    // Graphics mode is replaced by colour text, while the grey mode is kept. The grey mode gets
    // the monochrome attributes even on a colour display, so the mode and not the display decides
    // the mapping.
    const Case cases[] = {
        {bios::Display::colour, bios::kModeColour, bios::kModeColour, 0x17, 0x1F, 0x70},
        {bios::Display::colour, bios::kModeGraphics, bios::kModeColour, 0x17, 0x1F, 0x70},
        {bios::Display::colour, bios::kModeGrey, bios::kModeGrey, 0x07, 0x0F, 0x70},
        {bios::Display::colour, bios::kModeMono, bios::kModeMono, 0x07, 0x0F, 0x70},
        {bios::Display::mono, bios::kModeMono, bios::kModeMono, 0x07, 0x0F, 0x70},
    };
    for (const Case& c : cases) {
        Station s(c.display);
        // The Station constructor has already set a mode, so the case's own starting mode must be
        // set after it and before screen_setup.
        ASSERT_TRUE(bios::set_video_mode(c.mode_before));
        screen_setup();
        EXPECT_EQ(bios::video_mode(), c.mode_after) << int(c.mode_before);
        EXPECT_EQ(attribute(Attribute::kNormal), c.normal) << int(c.mode_before);
        EXPECT_EQ(attribute(Attribute::kHighlight), c.highlight) << int(c.mode_before);
        EXPECT_EQ(attribute(Attribute::kInverse), c.inverse) << int(c.mode_before);
        select_attribute(Attribute::kHighlight);
        EXPECT_EQ(text_attribute(), c.highlight);
    }
    // The last case left highlight at 0x0F. Getting 0x1F back shows that set-up starts again from
    // the colour values and not from the mapped ones.
    screen_setup();  // a second set-up does not map twice
    EXPECT_EQ(attribute(Attribute::kHighlight), 0x1F);
}

TEST(AdminScreen, NormalCursor) {
    Station s;
    // A shape unlike either expected one, so the check cannot pass on a leftover cursor.
    bios::set_cursor_shape({0x20, 0});
    normal_cursor();
    EXPECT_EQ(bios::cursor_shape(), (bios::CursorShape{6, 7}));
    ASSERT_TRUE(bios::set_video_mode(bios::kModeMono));
    normal_cursor();
    EXPECT_EQ(bios::cursor_shape(), (bios::CursorShape{12, 13}));
}

TEST(AdminScreen, BoxesAndDividersReadBack) {
    struct Case {
        BoxStyle style;
        std::string top, side, bottom, divider;  // code page 437 bytes
        std::uint8_t attr;
    };
    const Case cases[] = {
        {BoxStyle::kSingle, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9",
         "\xC3\xC4\xC4\xC4\xB4", 0x1F},
        {BoxStyle::kDouble, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC",
         "\xCC\xCD\xCD\xCD\xB9", 0x17},
    };
    for (const Case& c : cases) {
        Station s;
        screen_setup();
        // The numbers are left, top, right and bottom, all inside the box: five columns by four
        // rows, with rows 4 and 5 holding the sides.
        draw_box({c.style, 10, 3, 14, 6});
        EXPECT_EQ(row_text(3, 10, 14), c.top);
        EXPECT_EQ(row_text(4, 10, 14), c.side);
        EXPECT_EQ(row_text(5, 10, 14), c.side);
        EXPECT_EQ(row_text(6, 10, 14), c.bottom);
        for (int col : {10, 12, 14}) EXPECT_EQ(at(col, 3).attr, c.attr);
        EXPECT_EQ(at(12, 4), (Cell{' ', 0x07})) << "the inside is left alone";
        EXPECT_EQ(at(9, 3), (Cell{' ', 0x07}));
        EXPECT_EQ(at(15, 6), (Cell{' ', 0x07}));
        // Drawn over a side row of the box, so its end characters replace the plain sides with
        // tees that join the frame.
        draw_divider(5, 10, 14, c.style);
        EXPECT_EQ(row_text(5, 10, 14), c.divider);
        EXPECT_EQ(at(14, 5).attr, c.attr);
    }
    Station mono(bios::Display::mono);
    screen_setup();
    // A box over the full screen puts a character in the last cell. If that write scrolled the
    // screen, the corner would no longer be at column 80, row 25.
    draw_box({BoxStyle::kSingle, 1, 1, 80, 25});
    EXPECT_EQ(at(80, 25), (Cell{0xD9, 0x0F}));
}

TEST(AdminScreen, WritesStayInTheTextWindow) {
    Station s;
    screen_setup();
    set_text_attribute(0x70);
    set_text_window({49, 4, 52, 5});
    clear_text_window();
    EXPECT_EQ(at(49, 4), (Cell{' ', 0x70}));
    EXPECT_EQ(at(53, 4), (Cell{' ', 0x07}));
    // In the window of four columns by two rows, abcd fills row 4 and ef wraps to row 5. The line
    // feed scrolls ef up to row 4 and gh lands below it.
    write_text("abcdef\r\ngh");  // wraps at column 52, scrolls at row 5
    EXPECT_EQ(row_text(4, 49, 52), "ef  ");
    EXPECT_EQ(row_text(5, 49, 52), "gh  ");
    EXPECT_EQ(at(52, 5).attr, 0x70);
    EXPECT_EQ(at(49, 3), (Cell{' ', 0x07}));
    EXPECT_EQ(at(49, 6), (Cell{' ', 0x07}));
    // The cursor is reported in screen columns, not window columns: 49 plus the two characters of
    // gh.
    EXPECT_EQ(cursor_column(), 51);
    EXPECT_EQ(cursor_row(), 5);
    // An empty argument brings back the full screen; otherwise column 80, row 25 would lie outside
    // the window.
    set_text_window({});
    go_to(80, 25);
    EXPECT_EQ(bios::cursor(), (bios::Position{24, 79}));
}

// The tone sink captures nothing, so it needs a record with static lifetime. The record outlives a
// single call and must be cleared before the next beep is checked.
std::vector<std::pair<unsigned, unsigned>>& heard() {
    static std::vector<std::pair<unsigned, unsigned>> h;
    return h;
}

TEST(AdminScreen, Beeps) {
    using Tones = std::vector<std::pair<unsigned, unsigned>>;
    set_tone_sink([](unsigned hz, unsigned ms) { heard().emplace_back(hz, ms); });
    const Tones error_short = {{500, 100}, {0, 100}};
    // A frequency of 0 is a silence. The durations add up to 1150 ms here and to 200 ms in the
    // short form, the figures the timed test below relies on.
    const Tones error_long = {{500, 100}, {0, 100}, {500, 100}, {0, 100}, {500, 750}};
    struct Case {
        unsigned pause;
        Tones tones;
    };
    // 500 and 501 sit on either side of the limit: a pause has to be above 500 to get the long
    // signal.
    for (const Case& c : {Case{0, error_short}, Case{500, error_short}, Case{501, error_long},
                          Case{3000, error_long}}) {
        heard().clear();
        error_beep(c.pause);
        EXPECT_EQ(heard(), c.tones) << c.pause;
    }
    heard().clear();
    short_beep();
    EXPECT_EQ(heard(), (Tones{{800, 30}}));
    set_tone_sink(nullptr);
}

}  // namespace
}  // namespace qb::admin

namespace qb::admin {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kProg = QB_ADMINPROG;

TEST(FatalStop, TimedWaitsThePauseAfterTheBeepsAndEndsWithOne) {
    struct Case {
        std::string pause;
        double min_seconds, max_seconds;
    };
    // Beeps of 200 ms, or 1150 ms and the pause when it is above 500 ms. At
    // full scale a wrong choice of beeps alone is off by most of a second,
    // which a loaded machine's lag does not reach.
    const Case cases[] = {{"0", 0.2, 1.1}, {"501", 1.65, 10.0}};
    // Set in the environment so that the child process inherits it.
    setenv("QB_TIMESCALE", "1", 1);
    for (const Case& c : cases) {
        Station s;
        const auto start = Clock::now();
        auto r = bios::test::run({kProg, "pause", c.pause, "timed", "Could not get QBPATH.TXT"});
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.out, "***** Could not get QBPATH.TXT\r\n");
        // With 501 the lower bound is 1150 ms of beeps plus the 501 ms pause, just over 1.65 s;
        // with 0 it is the 200 ms of beeps alone.
        EXPECT_GE(took, c.min_seconds) << c.pause;
        EXPECT_LT(took, c.max_seconds) << c.pause;
        EXPECT_EQ(s.text(0, 0, 30), "***** Could not get QBPATH.TXT");
        EXPECT_EQ(bios::cursor(), (bios::Position{1, 0}));
    }
    unsetenv("QB_TIMESCALE");
}

TEST(FatalStop, KeyedDropsWaitingKeysAndWaitsForANewOne) {
    setenv("QB_TIMESCALE", "0.01", 1);
    // With an empty text there is no message line, so the prompt appears in row 0 instead of row
    // 1.
    for (const std::string text : {"Quillbay not installed.", ""}) {
        Station s;
        ASSERT_TRUE(bios::push_keys(u"yy"));  // typed before the question: dropped
        std::atomic<bool> ended{false}, waited{false};
        // The run below blocks until the program ends, so the key must come from another thread.
        // The time limit lets join return even if the prompt never shows.
        std::thread typist([&] {
            const auto limit = Clock::now() + std::chrono::seconds(10);
            while (!ended && Clock::now() < limit) {
                bool asked = false;
                for (int row = 0; row < 2 && !asked; ++row)
                    asked = s.text(row, 0, 29) == "--Press any key to continue--";
                if (asked) {
                    // If the program took one of the waiting keys as its answer, it would end
                    // during this time and waited would stay false.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    waited = !ended;
                    bios::push_key(bios::kKeyEnter);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        auto r = bios::test::run({kProg, "keyed", text});
        // Set before the join, so a typist still looking for the prompt stops at once.
        ended = true;
        typist.join();
        EXPECT_TRUE(waited) << "ended before a key was typed";
        EXPECT_EQ(r.exit_code, 1);
        const std::string line = text.empty() ? "" : "***** " + text + "\r\n";
        EXPECT_EQ(r.out, line + "--Press any key to continue--\r\n");
        EXPECT_FALSE(bios::key_waiting());
    }
    unsetenv("QB_TIMESCALE");
}

}  // namespace
}  // namespace qb::admin
