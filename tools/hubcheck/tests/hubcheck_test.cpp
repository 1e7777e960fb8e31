// HUBCHECK installed in a Quillbay directory on FS1, run from a workstation
// of a network that qbnet builds, with ATTACH run for real; the operator's
// answers are typed into the key queue when the question shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/dos/tests/temp_dir.h"
#include "platform/netware/drive.h"
#include "platform/programs/tests/answer.h"
#include "platform/programs/tests/run.h"
#include "tools/hubcheck/hubcheck.h"

namespace qb::hubcheck {
namespace {

namespace fs = std::filesystem;
using programs::count_of;
using programs::Ran;
using programs::run;

// The whole text as it appears on the screen, with the line break before it and the "(Y/N) " after
// it. It serves both as the cue for typing an answer and for counting how often the question was
// asked.
constexpr const char* kQuestion =
    "\r\nDo you wish to attach to the Service Manager / MHS server as supervisor or equivalent "
    "(Y/N) ";

// Builds a network with two servers for each test. ADMIN on FS1 and BOSS on FS2 are supervisor
// equivalents; ALICE and CAROL are not, which gives each server a user whose access is too low.
class HubCheck : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QB_NOSYNC", "1", 1);
        unsetenv("MV");
        for (const auto& words : std::vector<std::vector<std::string>>{
                 {"create"}, {"server", "FS1"}, {"server", "FS2"}, {"mkdir", "FS1", "SYS:QB"}})
            ASSERT_EQ(qbnet(words).code, 0);
        // Each entry is split at fixed places: "FS1 ALICE" gives server "FS1" and user "ALICE".
        // All have the password pw, typed by later logins and attaches.
        for (const char* who : {"FS1 ADMIN", "FS1 ALICE", "FS2 BOSS", "FS2 CAROL"}) {
            const std::string s = who;
            ASSERT_EQ(qbnet({"user", s.substr(0, 3), s.substr(4)}, "pw\n").code, 0) << who;
        }
        ASSERT_EQ(qbnet({"equals", "FS1", "ADMIN", "SUPERVISOR"}).code, 0);
        ASSERT_EQ(qbnet({"equals", "FS2", "BOSS", "SUPERVISOR"}).code, 0);
        // ALICE needs this right to run HUBCHECK from SYS:QB at all; it gives her no supervisor
        // access.
        ASSERT_EQ(qbnet({"grant", "FS1", "ALICE", "SYS:QB", "RF"}).code, 0);
        // The program is installed twice, on FS1 and on a local drive, because the home server
        // depends on where it was started from.
        fs::copy_file(std::string(QB_BIN) + "/hubcheck", net + "/FS1/SYS/QB/HUBCHECK.EXE");
        fs::create_directories(dir / "local/QB");
        fs::copy_file(std::string(QB_BIN) + "/hubcheck", dir / "local/QB/HUBCHECK.EXE");
        ASSERT_EQ(qbnet({"join", ws}).code, 0);
        setenv("QBSTATION", ws.c_str(), 1);
        // Called once the workstation has joined and QBSTATION names it, so that this process
        // takes up that station; TearDown calls it again after clearing the variable.
        netware::install_network();
    }
    void TearDown() override {
        unsetenv("QBSTATION");
        unsetenv("MV");
        netware::install_network();
    }
    // Puts the network's directory before the words, as every qbnet command here needs it.
    Ran qbnet(std::vector<std::string> words, const std::string& input = "") {
        words.insert(words.begin(), net);
        return run("qbnet", words, input);
    }
    // Runs the checker, typing answers[k] when the question shows the k+1-th time.
    int check(const std::string& program, const std::vector<std::u16string>& answers,
              std::string* out) {
        return programs::run_answering(program, "", dir / "out.txt", {kQuestion}, answers, out);
    }
    test::TempDir dir;
    std::string net = dir / "net";
    std::string ws = dir / "ws";
};

// Each row sets up marker files, a login and perhaps MV, then expects an exit code and a number of
// questions. The rows also fix the order of the candidates and that MHS wins over a Service
// Manager at the same base.
TEST_F(HubCheck, FindsTheInstallationThatTheCandidatesPointTo) {
    struct Case {
        const char* what;
        const char* login;               // on FS1, as USER
        std::vector<std::string> files;  // under the network, "path=content"
        const char* mv;                  // nullptr: unset
        // One string for each time the question shows. "YBOSS\rpw\r" says yes and then gives
        // ATTACH its user and password; in "xn" the x is no answer and the n declines, with the
        // question still shown only once.
        std::vector<std::u16string> answers;
        int code;
        std::size_t questions;
        // Only the last row sets this. With no home server, FS1 itself counts as another server,
        // so the code is 4 and not 2.
        bool local = false;  // the Quillbay directory on a local drive
    } cases[] = {
        {"nothing anywhere", "ADMIN", {}, nullptr, {}, kExitNone, 0},
        {"a Service Manager on the home server's SYS, found with no MHSPATH.TXT or MV",
         "ADMIN",
         {"FS1/SYS/MHS/QBSERVE.FLG="},
         nullptr,
         {},
         kExitServiceManagerHere,
         0},
        {"MHS on the home server, through a gateway path in MHSPATH.TXT",
         "ADMIN",
         {"FS1/SYS/QB/MHSPATH.TXT=FS1\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\r\n",
          "FS1/SYS/MHS/EXE/MHS.EXE="},
         nullptr,
         {},
         kExitMhsHere,
         0},
        {"MHSPATH.TXT naming the MHS directory itself",
         "ADMIN",
         {"FS1/SYS/QB/MHSPATH.TXT=FS1\\SYS:MHS", "FS1/SYS/MHS/EXE/MHS.EXE="},
         nullptr,
         {},
         kExitMhsHere,
         0},
        {"MHS before a Service Manager at one base",
         "ADMIN",
         {"FS1/SYS/MHS/QBSERVE.FLG=", "FS1/SYS/MHS/EXE/MHS.EXE="},
         nullptr,
         {},
         kExitMhsHere,
         0},
        {"a marker on the home server without supervisor access does not count",
         "ALICE",
         {"FS1/SYS/MHS/QBSERVE.FLG="},
         nullptr,
         {},
         kExitNone,
         0},
        {"declining to attach ends before any later candidate",
         "ADMIN",
         {"FS1/SYS/QB/MHSPATH.TXT=FS2\\SYS:MHS",
          "FS2/SYS/MHS/QBSERVE.FLG=", "FS1/SYS/MHS/EXE/MHS.EXE="},
         nullptr,
         {u"xn"},
         kExitDeclined,
         1},
        {"attached as a supervisor: a Service Manager on another server",
         "ADMIN",
         {"FS1/SYS/QB/MHSPATH.TXT=FS2\\SYS:MHS", "FS2/SYS/MHS/QBSERVE.FLG="},
         nullptr,
         {u"YBOSS\rpw\r"},
         kExitServiceManagerElsewhere,
         1},
        {"an attach without supervisor rights asks again",
         "ADMIN",
         {"FS1/SYS/QB/MHSPATH.TXT=FS2\\SYS:", "FS2/SYS/MHS/EXE/MHS.EXE="},
         nullptr,
         {u"yCAROL\rpw\r", u"N"},
         kExitDeclined,
         2},
        {"MV pointing to MHS on another server",
         "ADMIN",
         {"FS2/SYS/MHS/EXE/MHS.EXE="},
         "FS2\\SYS:",
         {u"yBOSS\rpw\r"},
         kExitMhsElsewhere,
         1},
        {"another server with nothing on it: MV passed, the home server checked",
         "ADMIN",
         {"FS1/SYS/MHS/QBSERVE.FLG="},
         "FS2\\SYS:",
         {u"YBOSS\rpw\r"},
         kExitServiceManagerHere,
         1},
        {"a local Quillbay directory: every server is another server",
         "ADMIN",
         {"FS1/SYS/MHS/QBSERVE.FLG=", "../local/QB/MHSPATH.TXT=FS1\\SYS:MHS\\"},
         nullptr,
         {},
         kExitServiceManagerElsewhere,
         0,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The network is shared by all rows, so the markers and both MHSPATH.TXT files of the row
        // before are removed; the programs in the QB directories stay.
        fs::remove_all(net + "/FS1/SYS/MHS");
        fs::remove_all(net + "/FS2/SYS/MHS");
        fs::remove(net + "/FS1/SYS/QB/MHSPATH.TXT");
        fs::remove(dir / "local/QB/MHSPATH.TXT");
        for (const std::string& f : c.files) {
            // The first equals sign parts path and content. "FS1/SYS/MHS/QBSERVE.FLG=" makes an
            // empty file, and a path that begins with "../local" leads out of the network to the
            // local drive.
            const std::size_t eq = f.find('=');
            dir.write("net/" + f.substr(0, eq), f.substr(eq + 1));
        }
        // Ends the session of the row before, so that its attachment to FS2 does not answer for
        // this one. The result is not checked: before the first row nobody is logged in.
        run("logout", {}, "", {{"QBSTATION", ws}});
        ASSERT_EQ(run("login", {std::string("FS1/") + c.login}, "pw\n", {{"QBSTATION", ws}}).code,
                  0);
        // Has to follow the login, which changed the workstation's state from outside this
        // process.
        dos::reload_workstation();
        if (c.mv)
            setenv("MV", c.mv, 1);
        else
            unsetenv("MV");
        std::string out;
        const int code =
            check(c.local ? "C:" + (dir / "local/QB/HUBCHECK.EXE") : "FS1\\SYS:QB\\HUBCHECK.EXE",
                  c.answers, &out);
        EXPECT_EQ(code, c.code) << out;
        EXPECT_EQ(count_of(out, kQuestion), c.questions) << out;
        // A first answer of yes must have led to ATTACH, and in every such row the server asked
        // about is FS2.
        if (!c.answers.empty() && (c.answers[0][0] == u'Y' || c.answers[0][0] == u'y')) {
            EXPECT_NE(out.find("ATTACH FS2\r\n"), std::string::npos) << out;
        }
    }
}

// A plain DOS search passes over hidden and system files, so this holds only while found() names
// these attributes in its search.
TEST_F(HubCheck, AMarkerIsFoundWhateverItsAttributes) {
    dir.write("net/FS1/SYS/MHS/QBSERVE.FLG", "");
    ASSERT_EQ(run("login", {"FS1/ADMIN"}, "pw\n", {{"QBSTATION", ws}}).code, 0);
    ASSERT_EQ(
        run("flag", {"FS1\\SYS:MHS\\QBSERVE.FLG", "H", "SY", "RO"}, "", {{"QBSTATION", ws}}).code,
        0);
    // Here too the login came from another program, so the state is read again before the check.
    dos::reload_workstation();
    std::string out;
    EXPECT_EQ(check("FS1\\SYS:QB\\HUBCHECK.EXE", {}, &out), kExitServiceManagerHere) << out;
    // With the marker on the home server there is nothing to ask, and the answer is the exit code
    // alone.
    EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace qb::hubcheck
