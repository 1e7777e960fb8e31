// The Service Manager's loop that HUBSETUP wrote in the sample installation,
// run as the service unit runs it (dist/qbservice start), and stopped mid-cycle the two ways the
// unit stops it: a key typed into the workstation's key queue (qbservice
// stop), and SIGTERM to all its programs. No stop may lose mail or leave a
// copy half-written, and the loop says that it stopped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/sample.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

class Service : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(std::string(QB_BIN) + "/indrop")) GTEST_SKIP() << "indrop is not built";
        s = std::make_unique<Sample>();
        ASSERT_FALSE(HasFailure());
    }
    std::string environment() const {
        return "export QB_BIN=" + Sample::quote(QB_BIN) +
               " QBSTATION=" + Sample::quote(s->root + "/ws/hub") +
               " QB_DIR='F:' MAIL='F:\\MHS\\MAIL' QB_TIMESCALE=0.001 QB_NOSYNC=1"
               " QB_STOP_WAIT=30; ";
    }
    std::string service() const {
        return Sample::quote(std::string(QB_SOURCE) + "/dist/qbservice");
    }
    // qbservice start in a process group of its own, its output to log.
    pid_t start(const std::string& log) const {
        const std::string line = environment() + "exec " + service() + " start";
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            dup2(in, 0);
            dup2(out, 1);
            dup2(out, 2);
            execl("/bin/bash", "bash", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid, pid);
        return pid;
    }
    std::unique_ptr<Sample> s;
};

const char* const kFax =
    "SMF-70\r\nFrom: FAXUSER @ FAX\r\nTo: STAFF @ SALES\r\nSubject: TAG\r\n\r\n2 pages\r\n";

TEST_F(Service, StoppedMidCycleByKeyOrSignalItLosesNoMailAndSaysSo) {
    std::mt19937 rng(20261230);
    std::map<std::string, int> want;  // user + subject -> copies
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const std::string tag = "r" + std::to_string(round);
        s->note("ANN", "Ann Zed", "Joe Smith, Bob Able", tag + " a", "one");
        s->note("BOB", "Bob Able", "Staff", tag + " b", "two");
        s->dir.write("fax",
                     std::string(kFax).replace(std::string(kFax).find("TAG"), 3, tag + " f"));
        fs::copy_file(s->dir / "fax", s->host("FS1/SYS/MHS/MAIL/GATES/FAX/IN/FAX" + tag));
        for (const char* u : {"JOE", "BOB"}) ++want[std::string(u) + "|" + tag + " a"];
        for (const char* u : {"ANN", "JOE", "BOB"}) {
            ++want[std::string(u) + "|" + tag + " b"];
            ++want[std::string(u) + "|" + tag + " f"];
        }
        const std::string log = s->dir / ("loop" + tag + ".txt");
        const pid_t pid = start(log);
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + rng() % 500));
        const bool by_key = round % 2 == 0;
        if (by_key) {
            const std::string stop =
                environment() + service() + " stop " + std::to_string(pid) + " >/dev/null 2>&1";
            EXPECT_EQ(std::system(("bash -c " + Sample::quote(stop)).c_str()), 0);
        } else {
            ::kill(-pid, SIGTERM);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << status;
        // Every program of the loop has ended: a zombie of it is only left for
        // its reaper (under the sanitizers, a translator ended by the signal
        // in its leak check at exit leaves the checker's helper task to init),
        // and one still ending may take a moment to be torn down.
        std::string running = running_in_group(pid);
        for (int i = 0; i < 40 && !running.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            running = running_in_group(pid);
        }
        EXPECT_EQ(running, "") << "a program of the loop is still running";
        const std::string out = s->dir.read(fs::path(log).filename().string());
        EXPECT_NE(out.find(by_key ? "Service Manager stopped (exit code 1)."
                                  : "Service Manager stopped (exit code "),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("exit code 143"), std::string::npos) << out;
        if (by_key) {
            EXPECT_NE(out.find("GOTO OUT"), std::string::npos) << out;
        }
        // The router finished the copy at hand: none is left half-written.
        for (const std::string& f : files_under(s->host("FS1/SYS/MHS/MAIL")))
            EXPECT_NE(fs::path(f).extension(), ".out") << f;
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->cycle().code, 0);
    std::map<std::string, int> got;
    for (const char* u : {"ANN", "JOE", "BOB"})
        for (const auto& [subject, n] : s->subjects(u)) got[std::string(u) + "|" + subject] += n;
    for (const auto& [key, n] : want) EXPECT_GE(got[key], n) << key << " lost";
    for (const auto& [key, n] : got) EXPECT_TRUE(want.count(key)) << key;
}

}  // namespace
}  // namespace qb::test
