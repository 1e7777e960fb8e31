// The terminal mirror in a real terminal: a program runs in a tmux pane and
// the pane's contents, with their attributes, are read back.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/tests/pane.h"
#include "platform/bios/tests/station.h"

namespace qb::bios {
namespace {

using test::Pane;
using test::shell;

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TerminalMirror, ABoxInColourAndMonochromeAttributes) {
    if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    test::Station st;
    {
        Pane pane("tmux-256color", 80, 25,
                  std::string(QB_SCREENPROG) +
                      " box 48 3 77 11 0x1F text 5 50 0x4E Quillbay tty 'a\tb' key");
        ASSERT_TRUE(pane.shows(11, "\u255A"));
        auto text = pane.lines(false);
        ASSERT_GE(text.size(), 12u);
        EXPECT_EQ(text[3], std::string(48, ' ') + "\u2554" + repeat("\u2550", 28) + "\u2557");
        EXPECT_EQ(text[4], std::string(48, ' ') + "\u2551" + std::string(28, ' ') + "\u2551");
        EXPECT_EQ(text[0], "a       b");
        auto attrs = pane.lines(true);
        // Bright white on blue; yellow on red (BIOS red is the terminal's 1).
        EXPECT_NE(attrs[3].find("\x1b[97m\x1b[44m\u2554"), std::string::npos) << attrs[3];
        EXPECT_NE(attrs[5].find("\x1b[93m\x1b[41mQuillbay"), std::string::npos) << attrs[5];
    }
    ASSERT_TRUE(set_display(Display::mono));
    {
        Pane pane("tmux-256color", 80, 25,
                  std::string(QB_SCREENPROG) +
                      " text 1 0 0x70 inverse text 2 0 0x0F bright text 3 0 0x00 hidden key");
        ASSERT_TRUE(pane.shows(2, "bright"));
        auto attrs = pane.lines(true);
        EXPECT_NE(attrs[1].find("\x1b[7minverse"), std::string::npos) << attrs[1];
        EXPECT_NE(attrs[2].find("\x1b[1mbright"), std::string::npos) << attrs[2];
        EXPECT_EQ(pane.lines(false)[3].find("hidden"), std::string::npos);
    }
}

// Ended by a signal, a program leaves the terminal's own colours behind it.
TEST(TerminalMirror, ColoursAreResetWhenAProgramIsKilled) {
    if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    test::Station st;
    Pane pane("tmux-256color", 80, 25,
              std::string(QB_SCREENPROG) +
                  " text 24 0 0x07 x text 0 0 0x4E colours die; echo after; sleep 10");
    std::string line;
    for (int i = 0; i < 100 && line.empty(); ++i, usleep(30000))
        for (const auto& l : pane.lines(true))
            if (l.find("after") != std::string::npos) line = l;
    ASSERT_FALSE(line.empty());
    // Yellow on red was the last colour drawn; "after" has none of it.
    EXPECT_EQ(line.substr(0, line.find("after")).find("41m"), std::string::npos) << line;
}

// A terminal smaller than the screen shows its corner; one without cursor
// addressing gets the plain text.
TEST(TerminalMirror, OtherTerminalsStillWork) {
    if (!test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    test::Station st;
    {
        Pane pane("tmux-256color", 40, 10,
                  std::string(QB_SCREENPROG) +
                      " text 2 30 0x07 corner-text-cut text 20 0 0x07 below key");
        ASSERT_TRUE(pane.shows(2, "corner-te"));
        EXPECT_EQ(pane.lines(false)[2], std::string(30, ' ') + "corner-tex");
    }
    {
        Pane pane("dumb", 80, 25, std::string(QB_SCREENPROG) + " tty 'plain output' key");
        ASSERT_TRUE(pane.shows(0, "plain output"));
    }
}

// A beep rings the terminal's bell and lasts its duration, scaled.
TEST(Beep, TheBellAndAPauseOfItsLength) {
    struct Case {
        const char* scale;
        double at_least, at_most;  // seconds
    };
    for (const Case& c : {Case{"1", 0.4, 2.0}, Case{"0.05", 0.0, 0.3}}) {
        auto t0 = std::chrono::steady_clock::now();
        int master = -1;
        pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("TERM", "xterm", 1);
            setenv("QB_TIMESCALE", c.scale, 1);
            execl(QB_SCREENPROG, "screenprog", "beep", "500", "400", nullptr);
            _exit(127);
        }
        std::string out;
        char buf[256];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;)
            out.append(buf, static_cast<std::size_t>(n));
        int status = 0;
        waitpid(pid, &status, 0);
        close(master);
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(out, "\a") << c.scale;
        EXPECT_GE(secs, c.at_least) << c.scale;
        EXPECT_LE(secs, c.at_most) << c.scale;
    }
}

}  // namespace
}  // namespace qb::bios
