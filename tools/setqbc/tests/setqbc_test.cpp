#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/tests/temp_dir.h"
#include "platform/netware/bindery.h"
#include "platform/netware/tests/network_fixture.h"

namespace {

using qb::test::TempDir;

const std::string kSetqbc = std::string(QB_BIN) + "/setqbc";
constexpr std::string_view kPrompt = "(Y/N) ";

struct Outcome {
    int code = -1;
    std::string out;
};

// Reads fd until text shows in out or the child closes it; false on timeout.
// Only what arrives after the first `from` bytes of out is searched.
bool read_until(int fd, std::string& out, std::string_view text,
                std::chrono::milliseconds limit = std::chrono::seconds(10), std::size_t from = 0) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (text.empty() || out.find(text, from) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return text.empty();
            out.append(buf, static_cast<std::size_t>(n));
        }
        if (std::chrono::steady_clock::now() > until) return false;
    }
    return true;
}

int wait_child(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SETQBC in dir as an installer starts it, keys typed through the
// workstation's key queue: `early` before it starts, `answer` once it asks.
// A station of its own unless one is given.
Outcome setqbc(const TempDir& dir, std::vector<std::string> args, const std::u16string& early = {},
               const std::u16string& answer = {}, const char* fault = nullptr,
               std::string station = {}) {
    if (station.empty()) station = dir / "station";
    setenv("QBSTATION", station.c_str(), 1);
    std::filesystem::create_directories(station);
    std::filesystem::remove(station + "/keys.q");
    if (!early.empty()) qb::bios::push_keys(early);
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(126);
        if (fault) setenv("QB_FAULT", fault, 1);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>("setqbc")};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kSetqbc.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    Outcome run;
    if (!answer.empty()) {
        EXPECT_TRUE(read_until(out[0], run.out, kPrompt)) << run.out;
        // Keys that come before SETQBC has emptied the buffer are thrown
        // away, as typed-ahead keys are: type again until it answers.
        std::size_t asked = run.out.size();
        for (int i = 0; i < 20 && run.out.size() == asked; ++i) {
            qb::bios::push_keys(answer);
            read_until(out[0], run.out, "\n", std::chrono::milliseconds(250), asked);
        }
    }
    if (!read_until(out[0], run.out, "")) kill(pid, SIGKILL);
    close(out[0]);
    run.code = wait_child(pid);
    unsetenv("QBSTATION");
    return run;
}

std::u16string keys(std::string_view typed) {
    std::u16string k;
    for (char c : typed)
        k += static_cast<char16_t>(qb::bios::key_of_char(static_cast<unsigned char>(c)));
    return k;
}

const std::string kUsage = "Usage:    SETQBC <filename> <param> <value>\r\n";

TEST(Setqbc, SetsAndRemovesKeysAsTheInstallerUsesIt) {
    struct Case {
        std::string before;  // "" for no file
        std::vector<std::string> args;
        std::string after;  // "" for no file
        std::string out;
    } cases[] = {
        {"AP=DATA\r\n", {"SYS.QBC", "XL", "1"}, "AP=DATA\r\nXL=1\r\n", ""},
        {"AP=A\r\nDL=D\r\nXL=X\r\n", {"SYS.QBC", "ap"}, "XL=X\r\nDL=D\r\n", ""},
        {"AP=A\r\n", {"sys.qbc", "ap", "data\\sub"}, "AP=DATA\\SUB\r\n", ""},
        {"XL=1\r\n", {"SYS.QBC", "XL"}, "", ""},
        {"AP=A\r\n", {"SYS.QBC", "X", "1"}, "AP=A\r\n", kUsage},
        {"AP=A\r\n", {"SYS.QBC", "XLL", "1"}, "AP=A\r\n", kUsage},
        {"AP=A\r\n", {"SYS.QBC"}, "AP=A\r\n", kUsage},
    };
    for (const auto& c : cases) {
        TempDir t;
        if (!c.before.empty()) t.write("SYS.QBC", c.before);
        Outcome r = setqbc(t, c.args);
        EXPECT_EQ(r.code, 0) << c.args.size();
        EXPECT_EQ(r.out, c.out);
        bool exists = std::filesystem::exists(t / "SYS.QBC");
        EXPECT_EQ(exists ? t.read("SYS.QBC") : "", c.after) << c.before;
    }
}

TEST(Setqbc, AsksBeforeCreatingAndReadsTheAnswerFromTheKeyQueue) {
    const std::string prompt = "\r\nFile NEW.QBC not found.  Create it?  (Y/N) ";
    struct Case {
        std::string before;  // "" for no file
        std::u16string early, answer;
        std::string shown, after;
    } cases[] = {
        {"", {}, keys("qy"), "Y\r\n", "AP=X\r\n"},
        {"", {}, keys("N"), "N\r\n", ""},
        {"", keys("y"), keys("n"), "N\r\n", ""},  // keys typed ahead are thrown away
        {"", {}, std::u16string(1, char16_t(qb::bios::kKeyEsc)), "N\r\n", ""},
        {"A\r\n\r\n", {}, keys("Y"), "Y\r\n", "AP=X\r\n"},  // no usable line: asks too
    };
    for (const auto& c : cases) {
        TempDir t;
        if (!c.before.empty()) t.write("new.qbc", c.before);
        Outcome r = setqbc(t, {"new.qbc", "ap", "x"}, c.early, c.answer);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, prompt + c.shown);
        bool exists = std::filesystem::exists(t / "new.qbc");  // made as the name was given
        EXPECT_EQ(exists ? t.read("new.qbc") : "", c.after.empty() ? c.before : c.after);
    }
}

TEST(Setqbc, RefusesATwentySixthKeyAndStopsWithTheErrorOfAFailedWrite) {
    TempDir t;
    std::string full;
    for (int i = 0; i < 25; ++i) full += std::string{'K', char('A' + i)} + "=V\r\n";
    t.write("SYS.QBC", full);
    Outcome r = setqbc(t, {"SYS.QBC", "ZZ", "1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        r.out,
        "File SYS.QBC already holds 25 keys; ZZ is not added and the file is left as it was.\r\n");
    EXPECT_EQ(t.read("SYS.QBC"), full);

    t.write("SYS.QBC", full + "ZZ=1\r\n");
    r = setqbc(t, {"SYS.QBC", "KA", "2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "File SYS.QBC holds more than 25 keys; it is left as it was.\r\n");
    EXPECT_EQ(t.read("SYS.QBC"), full + "ZZ=1\r\n");

    struct Case {
        const char* fault;
        int code;
    } cases[] = {{"write=1", 101}, {"create=1", 5}, {"rename=1", 5}};
    for (const auto& c : cases) {
        t.write("SYS.QBC", "AP=DATA\r\n");
        r = setqbc(t, {"SYS.QBC", "XL", "1"}, {}, {}, c.fault);
        EXPECT_EQ(r.code, c.code) << c.fault;
        EXPECT_EQ(r.out.rfind("Runtime error " + std::to_string(c.code) + " at ", 0), 0u) << r.out;
        EXPECT_EQ(t.read("SYS.QBC"), "AP=DATA\r\n") << c.fault;
    }
}

class SetqbcOnTheNetwork : public ::testing::Test, public qb::netware::testing::NetworkFixture {};

TEST_F(SetqbcOnTheNetwork, WritesAServerPathWithRightsAndStopsWithErrorFiveWithout) {
    user("FS1", "ADMIN", "admin-pw");
    user("FS1", "GUEST", "guest-pw");
    std::filesystem::create_directories(host("FS1/SYS/QB"));
    dir.write("net/FS1/SYS/QB/SYS.QBC", "AP=DATA\r\n");
    net.grant("FS1", "ADMIN", qb::netware::kTypeUser, "SYS:QB", qb::netware::kAllRights);
    net.grant("FS1", "GUEST", qb::netware::kTypeUser, "SYS:QB",
              qb::netware::kRightRead | qb::netware::kRightOpen | qb::netware::kRightSearch);
    struct Case {
        const char* user;
        const char* password;
        int code;
        std::string after;
    } cases[] = {
        {"GUEST", "guest-pw", 5, "AP=DATA\r\n"},
        {"ADMIN", "admin-pw", 0, "AP=DATA\r\nXL=1\r\n"},
    };
    for (const auto& c : cases) {
        std::string ws = station(std::string("ws-") + c.user);
        ASSERT_TRUE(login("FS1", c.user, c.password));
        Outcome r = setqbc(dir, {"FS1\\SYS:QB\\SYS.QBC", "xl", "1"}, {}, {}, nullptr, ws);
        EXPECT_EQ(r.code, c.code) << c.user << ": " << r.out;
        EXPECT_EQ(dir.read("net/FS1/SYS/QB/SYS.QBC"), c.after) << c.user;
    }
}

TEST(Setqbc, ReadsTheAnswerFromARealTerminal) {
    TempDir t;
    unsetenv("QBSTATION");
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (chdir(t.path().c_str()) != 0) _exit(126);
        execl(kSetqbc.c_str(), "setqbc", "T.QBC", "dl", "europe", nullptr);
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    std::string out;
    ASSERT_TRUE(read_until(master, out, kPrompt)) << out;
    // Typed once the terminal no longer echoes (SETQBC reads it raw), and
    // again only while it still runs: keys before it has emptied the buffer
    // are thrown away.
    for (int i = 0; i < 200; ++i) {
        termios mode{};
        if (tcgetattr(master, &mode) == 0 && !(mode.c_lflag & ECHO)) break;
        usleep(10000);
    }
    int code = -1;
    for (int i = 0; i < 100 && code < 0; ++i) {
        if (i % 10 == 0) {
            ASSERT_EQ(write(master, "zy", 2), 2);
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[512];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                code = wait_child(pid);  // its side of the terminal is closed
            else
                out.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (code < 0) {
        kill(pid, SIGKILL);
        wait_child(pid);
    }
    close(master);
    EXPECT_EQ(code, 0);
    // The terminal shows the screen: the question, then the answer in upper case only.
    std::size_t asked = out.find("Create it?  (Y/N)");
    ASSERT_NE(asked, std::string::npos) << out;
    // Up to the answer (what the terminal echoes once SETQBC has ended does not count).
    std::size_t answer = out.find('Y', asked + 17);
    ASSERT_NE(answer, std::string::npos) << out;
    std::string between = out.substr(asked, answer - asked);
    EXPECT_EQ(between.find('z'), std::string::npos);
    EXPECT_EQ(between.find('y'), std::string::npos);
    EXPECT_EQ(t.read("T.QBC"), "DL=EUROPE\r\n");
}

}  // namespace
