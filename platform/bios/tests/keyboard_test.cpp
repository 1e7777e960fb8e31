#include "platform/bios/keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/bios/screen.h"
#include "platform/bios/tests/station.h"
#include "platform/bios/timer.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::bios {
namespace {

using qb::test::TempDir;

TEST(Keyboard, QueueKeysStayUntilRead) {
    TempDir t;
    setenv("QBSTATION", t.path().c_str(), 1);
    EXPECT_EQ(key_queue_path(), t / "keys.q");
    ASSERT_TRUE(push_keys(u"\x011B"));
    ASSERT_TRUE(push_key(key_of_char('y')));
    EXPECT_TRUE(key_waiting());
    EXPECT_TRUE(key_waiting());  // looking does not consume
    EXPECT_EQ(read_key(), kKeyEsc);
    EXPECT_EQ(read_key(), 0x1579);
    unsetenv("QBSTATION");
}

TEST(Keyboard, DiscardedKeysAreGone) {
    test::Station st;
    ASSERT_TRUE(push_keys(u"\x1E61\x3062"));
    discard_keys();
    EXPECT_FALSE(key_waiting());
    ASSERT_TRUE(push_key(kKeyEnter));
    EXPECT_EQ(read_key(), kKeyEnter);  // the queue still works afterwards
}

// Buffered line input of a program, its keys typed into the queue first.
TEST(LineInput, EditingEchoAndTheNoEchoForm) {
    struct Case {
        const char* name;
        std::string typed;  // \x1b is Esc, \b Backspace, \r Enter
        const char* form;
        const char* max;
        std::string out;   // the program's output: echo, then the line in brackets
        std::string row0;  // what the screen shows
    };
    const Case cases[] = {
        {"plain", "abc\r", "line", "10", "abc\r[abc]", "[abc]"},
        {"backspace edits", "abx\b\bcd\r", "line", "10", "abx\b \b\b \bcd\r[acd]", "[acd]"},
        {"backspace at the start", "\b\bz\r", "line", "10", "z\r[z]", "[z]"},
        {"beyond the limit", "abcdef\r", "line", "3", "abc\r[abc]", "[abc]"},
        {"esc starts afresh",
         "ab\x1b"
         "cd\r",
         "line", "10", "ab\\\r\ncd\r[cd]", "ab\\"},
        {"function keys ignored", std::string("a\0b\r", 4), "line", "10", "ab\r[ab]", "[ab]"},
        {"no echo", "s3cret\b\r", "secret", "20", "[s3cre]", "[s3cre]"},
    };
    for (const auto& c : cases) {
        test::Station st;
        std::u16string keys;
        for (char ch : c.typed)
            keys += static_cast<char16_t>(ch == 0 ? kKeyF10
                                                  : key_of_char(static_cast<unsigned char>(ch)));
        ASSERT_TRUE(push_keys(keys));
        test::ProgramRun r = test::run({QB_SCREENPROG, c.form, c.max});
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(test::Station::text(0, 0, static_cast<int>(c.row0.size())), c.row0) << c.name;
        EXPECT_FALSE(key_waiting()) << c.name;
    }
}

// Runs keyecho with bytes on its standard input, written in timed pieces.
std::string decode(const std::vector<std::string>& pieces, int count) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        std::string n = std::to_string(count);
        execl(QB_KEYECHO, "keyecho", n.c_str(), nullptr);
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    for (const auto& p : pieces) {
        if (p == "pause") {
            usleep(150000);
            continue;
        }
        if (write(in[1], p.data(), p.size()) != static_cast<ssize_t>(p.size())) break;
    }
    close(in[1]);
    std::string result;
    char buf[256];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return result;
}

TEST(Keyboard, TerminalSequencesBecomeBiosCodes) {
    EXPECT_EQ(decode({"\x1b[21~\x1b[21;2~\x1b[A\x1b[B\x1bOH\x1b[4~\x1b[5~\x1b[6~\r\x7f"
                      "a"},
                     11),
              "4400 5D00 4800 5000 4700 4F00 4900 5100 1C0D 0E08 1E61 ");
}

TEST(Keyboard, LoneEscDoesNotWaitForASequence) {
    EXPECT_EQ(decode({"\x1b", "pause", "q"}, 2), "011B 1071 ");
    EXPECT_EQ(decode({"\x1b"
                      "x"},
                     2),
              "011B 2D78 ");
}

TEST(Timer, TicksRunAtBiosRate) {
    std::uint32_t a = ticks();
    sleep_milliseconds(550 / 1);
    std::uint32_t b = ticks();
    const double expected = 0.55 * kTicksPerSecond / time_scale();
    EXPECT_NEAR(static_cast<double>(b - a), expected, 2.0);
}

}  // namespace
}  // namespace qb::bios

namespace qb::bios {
namespace {

// On a real terminal: raw mode (no echo, no line buffering) while keys are
// read, and the terminal's settings are back after the program ends.
TEST(Keyboard, TerminalIsRawWhileReadingAndRestoredAfter) {
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(QB_KEYECHO, "keyecho", "2", nullptr);
        _exit(127);
    }
    usleep(200000);  // let it switch the terminal to raw mode
    ASSERT_EQ(write(master, "\x1b[Ax", 4), 4);
    std::string out;
    char buf[256];
    for (int i = 0; i < 50 && out.find("2D78") == std::string::npos; ++i) {
        struct pollfd p {
            master, POLLIN, 0
        };
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    struct termios after {};
    usleep(100000);
    bool restored =
        tcgetattr(master, &after) == 0 && (after.c_lflag & ECHO) && (after.c_lflag & ICANON);
    waitpid(pid, nullptr, 0);
    close(master);
    EXPECT_EQ(out, "4800 2D78 ");  // nothing echoed: the keys were read raw
    EXPECT_TRUE(restored);
}

}  // namespace
}  // namespace qb::bios
