// The header rule over block borders, and SMFTIDY run over a fax outbox.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/tests/temp_dir.h"
#include "platform/programs/tests/run.h"
#include "tools/smftidy/smftidy.h"

namespace qb::smftidy {
namespace {

namespace fs = std::filesystem;

std::string feed_in_steps(const std::string& in, std::size_t step) {
    HeaderRule rule;
    std::string out(in.size(), '\0');
    std::size_t kept = 0;
    for (std::size_t at = 0; at < in.size(); at += step)
        kept += rule.feed(in.data() + at, std::min(step, in.size() - at), out.data() + kept);
    out.resize(kept);
    return out;
}

TEST(HeaderRule, DropsHeaderCrsWhereverTheBlocksEnd) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"H1: a\r\nH2: b\r\n\r\nbody\r\nmore\r\n", "H1: a\nH2: b\n\nbody\r\nmore\r\n"},
        {"H1: a\nH2: b\n\nbody\n", "H1: a\nH2: b\n\nbody\n"},
        {"H1: a\r\nH2: b\r\nno empty line\r", "H1: a\nH2: b\nno empty line"},
        {"", ""},
        {"\r\r\r", ""},
        {"a\n\r\r\nb\r\n", "a\n\nb\r\n"},          // CRs between the LFs do not count
        {"a\n \nb\r\n\r\nc\r", "a\n \nb\n\nc\r"},  // a space breaks the run of LFs
        {"\x03\r\n\r\n\r\n\r", std::string("\x03\n\n\r\n\r")},
        {"\n\r\n\r\n", "\n\n\r\n"},  // the third LF is body already
        {"\r\n\r\nbody\r", "\n\nbody\r"},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {std::size_t{1}, std::size_t{2}, std::size_t{3}, c.in.size() + 1})
            EXPECT_EQ(feed_in_steps(c.in, step), c.out) << "step " << step << " in " << c.in;
    }
}

TEST(Outbox, FollowsMv) {
    const struct {
        std::optional<std::string> mv;
        std::string dir;
    } cases[] = {
        {std::nullopt, "\\MHS\\MAIL\\GATES\\FACSYS\\OUT\\"},
        {"", "\\MHS\\MAIL\\GATES\\FACSYS\\OUT\\"},
        {"F:", "F:\\MHS\\MAIL\\GATES\\FACSYS\\OUT\\"},
        {"F:\\", "F:\\MHS\\MAIL\\GATES\\FACSYS\\OUT\\"},
        {"F:\\NET", "F:\\NET\\MHS\\MAIL\\GATES\\FACSYS\\OUT\\"},
        {"F:/NET/", "F:/NET/MHS\\MAIL\\GATES\\FACSYS\\OUT\\"},
    };
    for (const auto& c : cases) {
        std::string got = outbox(c.mv);
        std::transform(got.begin(), got.end(), got.begin(),
                       [](unsigned char ch) { return std::toupper(ch); });
        EXPECT_EQ(got, c.dir) << c.mv.value_or("(unset)");
    }
}

// A message whose header runs past several blocks, with the empty line at
// a chosen place: in the form written and in the form tidied.
struct Message {
    std::string in, out;
};
Message header_ending_at(std::size_t at, const std::string& body = "body\r\n\r\nstays\r\n") {
    Message m;
    while (m.in.size() + 10 <= at) {
        m.in += "X-L: 12\r\n";
        m.out += "X-L: 12\n";
    }
    m.in += std::string(at - m.in.size(), 'a');
    m.out += std::string(at - std::count(m.in.begin(), m.in.end(), '\r') - m.out.size(), 'a');
    m.in += "\r\n\r\n" + body;
    m.out += "\n\n" + body;
    return m;
}

class Smftidy : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(dir / kOut); }
    programs::Ran run(const std::string& fault = "") {
        std::map<std::string, std::string> env{{"MV", dir.path()}};
        if (!fault.empty()) env["QB_FAULT"] = fault;
        return programs::run("smftidy", {}, "", env);
    }
    std::string out(const std::string& name) const {
        return dir.read(std::string(kOut) + "/" + name);
    }
    void put(const std::string& name, const std::string& bytes) const {
        dir.write(std::string(kOut) + "/" + name, bytes);
    }
    bool has(const std::string& name) const {
        return fs::exists(dir / (std::string(kOut) + "/" + name));
    }

    static constexpr const char* kOut = "mhs/mail/gates/facsys/out";
    test::TempDir dir;
};

TEST_F(Smftidy, TidiesEveryMessageAndNothingElse) {
    std::vector<std::pair<std::string, Message>> messages;
    // The empty line's CR LF CR LF on every side of a block border.
    for (std::size_t at : {kBlock - 4, kBlock - 3, kBlock - 2, kBlock - 1, kBlock, 3 * kBlock - 2})
        messages.push_back({"M" + std::to_string(at), header_ending_at(at)});
    messages.push_back({"BIGBODY", header_ending_at(100, std::string(5 * kBlock, '\r'))});
    messages.push_back({"NOEMPTY",
                        {"A: b\r\nC: d\r\n" + std::string(kBlock, 'e') + "\r",
                         "A: b\nC: d\n" + std::string(kBlock, 'e')}});
    messages.push_back({"EMPTY", {"", ""}});
    for (const auto& [name, m] : messages) put(name, m.in);
    const std::string plain = "A: b\nC: d\n\nbody\r\n";
    put("PLAIN", plain);
    const std::string other = "A: b\r\n\r\n";
    put("NOTE.TXT", other);
    put("SUB/INNER", other);
    // Unchanged files are not rewritten: their date stays.
    const auto plain_path = dir / (std::string(kOut) + "/PLAIN");
    fs::last_write_time(plain_path, fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto plain_time = fs::last_write_time(plain_path);
    const auto bigbody_path = dir / (std::string(kOut) + "/BIGBODY");
    fs::last_write_time(bigbody_path, fs::file_time_type::clock::now() - std::chrono::hours(48));
    const auto big_time = fs::last_write_time(bigbody_path);

    const programs::Ran r = run();
    EXPECT_EQ(r.code, kExitDone);
    EXPECT_EQ(r.out, "");
    for (const auto& [name, m] : messages) EXPECT_TRUE(out(name) == m.out) << name;
    EXPECT_EQ(out("PLAIN"), plain);
    EXPECT_EQ(fs::last_write_time(plain_path), plain_time);
    EXPECT_LT(std::chrono::abs(fs::last_write_time(bigbody_path) - big_time),
              std::chrono::seconds(3));
    EXPECT_EQ(out("NOTE.TXT"), other);
    EXPECT_EQ(out("SUB/INNER"), other);
    EXPECT_FALSE(has(std::string(kTemp)));
}

TEST_F(Smftidy, FindsTheOutboxInEveryFormOfMv) {
    const std::string root = dir.path();
    for (const std::string& mv : {root, root + "/", root + "\\", "C:" + root, "c:" + root + "\\"}) {
        put("M", "A: b\r\n\r\nc\r\n");
        EXPECT_EQ(programs::run("smftidy", {}, "", {{"MV", mv}}).code, kExitDone) << mv;
        EXPECT_EQ(out("M"), "A: b\n\nc\r\n") << mv;
    }
}

TEST_F(Smftidy, StopsAtAnErrorWithTheMessageWhole) {
    const Message m = header_ending_at(3 * kBlock);
    const struct {
        const char* fault;
        int code;
    } cases[] = {
        {"open=1~/out/A", 5},    {"create=1~SMFTIDY", 5},
        {"read=2~/out/A", 31},   {"write=2~SMFTIDY", 39},  // disk full on the copy
        {"rename=1~SMFTIDY", 5},                           // the copy cannot take its place
    };
    for (const auto& c : cases) {
        put("A", m.in);
        put("B", m.in);
        EXPECT_EQ(run(c.fault).code, c.code) << c.fault;
        // A is whole, and B, after it, is not reached.
        EXPECT_TRUE(out("A") == m.in && out("B") == m.in) << c.fault;
        EXPECT_FALSE(has(std::string(kTemp))) << c.fault;
    }
    fs::remove_all(dir / "mhs");
    EXPECT_EQ(run().code, 3);  // no outbox
}

TEST_F(Smftidy, RemovesTheCopyOfARunCutShort) {
    put(std::string(kTemp), "half a copy");
    EXPECT_EQ(run().code, kExitDone);
    EXPECT_FALSE(has(std::string(kTemp)));
    put(std::string(kTemp), "half a copy");
    put("M", "A: b\r\n\r\n");
    EXPECT_EQ(run().code, kExitDone);
    EXPECT_FALSE(has(std::string(kTemp)));
    EXPECT_EQ(out("M"), "A: b\n\n");
}

// Killed at any moment, every message is still its old self or its tidied
// self, and the next run finishes the work.
TEST_F(Smftidy, AKillLosesNothing) {
    constexpr int kMessages = 40;
    const Message m = header_ending_at(64 * kBlock);
    for (int k = 0; k < kMessages; ++k) put("M" + std::to_string(100 + k), m.in);
    const std::string program = std::string(QB_BIN) + "/smftidy";
    bool cut_midway = false;
    bool finished = false;
    for (int delay_us = 200; !finished && delay_us < 2'000'000; delay_us += delay_us / 2) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("MV", dir.path().c_str(), 1);
            execl(program.c_str(), "smftidy", nullptr);
            _exit(127);
        }
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        finished = WIFEXITED(status);
        if (finished) {
            EXPECT_EQ(WEXITSTATUS(status), kExitDone);
        }
        int tidied = 0;
        for (int k = 0; k < kMessages; ++k) {
            const std::string now = out("M" + std::to_string(100 + k));
            ASSERT_TRUE(now == m.in || now == m.out)
                << "M" << 100 + k << " after " << delay_us << "us";
            tidied += now == m.out;
        }
        if (!finished && tidied > 0 && tidied < kMessages) cut_midway = true;
    }
    EXPECT_TRUE(cut_midway) << "no kill landed in the middle of a run";
    EXPECT_EQ(run().code, kExitDone);
    for (int k = 0; k < kMessages; ++k)
        EXPECT_TRUE(out("M" + std::to_string(100 + k)) == m.out) << k;
    EXPECT_FALSE(has(std::string(kTemp)));
}

}  // namespace
}  // namespace qb::smftidy
