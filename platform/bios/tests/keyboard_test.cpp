#include "platform/bios/keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/bios/timer.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::bios {
namespace {

using test::TempDir;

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
