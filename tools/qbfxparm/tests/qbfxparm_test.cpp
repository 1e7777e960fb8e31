// QBFXPARM installed in FS1\SYS:QB and run from a workstation of a network
// that qbnet builds, ATTACH run for real; the operator's answers are typed
// as the questions show.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/dos/tests/temp_dir.h"
#include "platform/netware/drive.h"
#include "platform/programs/tests/answer.h"
#include "platform/programs/tests/run.h"
#include "tools/qbfxparm/qbfxparm.h"

namespace qb::qbfxparm {
namespace {

namespace fs = std::filesystem;
using programs::count_of;
using programs::run;

const std::vector<std::string> kQuestions = {"(Y/N) ", "FAXLINK path: "};
constexpr const char* kIni = "[Gateway]\r\nName=OLD\r\nMHSHost=\r\n[Modem]\r\nPort=2\r\n";
constexpr const char* kDat = "[Gateway]\r\nName=FACSYS\r\nMHSHost=\r\n";

class Qbfxparm : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QB_NOSYNC", "1", 1);
        for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
                 {"create"}, {"server", "FS1"}, {"server", "FS2"}, {"mkdir", "FS1", "SYS:QB"}})
            ASSERT_EQ(qbnet(words).code, 0);
        for (const char* who : {"FS1 ADMIN", "FS2 BOSS", "FS2 CAROL"}) {
            const std::string s = who;
            ASSERT_EQ(qbnet({"user", s.substr(0, 3), s.substr(4)}, "pw\n").code, 0) << who;
        }
        ASSERT_EQ(qbnet({"equals", "FS1", "ADMIN", "SUPERVISOR"}).code, 0);
        ASSERT_EQ(qbnet({"equals", "FS2", "BOSS", "SUPERVISOR"}).code, 0);
        fs::copy_file(std::string(QB_BIN) + "/qbfxparm", net + "/FS1/SYS/QB/QBFXPARM.EXE");
        dir.write("net/FS1/SYS/QB/QBFXPARM.DAT", kDat);
        fs::copy_file(std::string(QB_BIN) + "/../data/TR.QBS", net + "/FS1/SYS/QB/TR.QBS");
        ASSERT_EQ(qbnet({"join", ws}).code, 0);
        setenv("QBSTATION", ws.c_str(), 1);
        ASSERT_EQ(run("login", {"FS1/ADMIN"}, "pw\n").code, 0);
        dos::reload_workstation();
        netware::install_network();
    }
    void TearDown() override {
        unsetenv("QBSTATION");
        unsetenv("QB_FAULT");
        netware::install_network();
    }
    programs::Ran qbnet(std::vector<std::string> words, const std::string& input = "") {
        words.insert(words.begin(), net);
        return run("qbnet", words, input);
    }
    // The tool as the installer starts it.
    int qbfxparm(const std::vector<std::u16string>& answers, std::string* out) {
        return programs::run_answering("FS1\\SYS:QB\\QBFXPARM.EXE", "", dir / "out.txt", kQuestions,
                                       answers, out);
    }
    std::string read(const std::string& rel) const { return dir.read("net/" + rel); }
    bool exists(const std::string& rel) const { return fs::exists(net + "/" + rel); }
    test::TempDir dir;
    std::string net = dir / "net";
    std::string ws = dir / "ws";
};

TEST_F(Qbfxparm, FindsFaxlinkAndRecordsWhereItIs) {
    struct Case {
        const char* what;
        const char* faxpath;    // FS1/SYS/QB/FAXPATH.TXT; nullptr: none
        const char* installed;  // where FAXLINK is, under the network
        std::vector<std::u16string> answers;
        const char* recorded;  // FAXPATH.TXT afterwards
        std::size_t questions;
    } cases[] = {
        {"the path in FAXPATH.TXT, cut after FAXLINK and the character that follows",
         "FS1\\SYS:\\FAXLINK\\FAXLINK.EXE\r\n",
         "FS1/SYS/FAXLINK",
         {},
         "FS1\\SYS:FAXLINK",
         0},
        {"FAXPATH.TXT naming the directory above FAXLINK",
         "fs1\\sys:apps",
         "FS1/SYS/APPS/FAXLINK",
         {},
         "FS1\\SYS:APPS\\FAXLINK",
         0},
        {"no FAXPATH.TXT: the data directory's FAXLINK",
         nullptr,
         "FS1/SYS/QB/FAXLINK",
         {},
         "FS1\\SYS:QB\\FAXLINK",
         0},
        {"a stale FAXPATH.TXT, then the operator's answer after a miss",
         "FS1\\SYS:OLD\\FAXLINK\r\n",
         "FS1/SYS/APPS/FAXLINK",
         {u"FS1\\SYS:NOPE\r", u"y", u"FS1\\SYS:\\APPS\\FAXLINK\\\r"},
         "FS1\\SYS:APPS\\FAXLINK",
         3},
        {"FAXLINK on another server, attached as a supervisor",
         "FS2\\SYS:FAXLINK",
         "FS2/SYS/FAXLINK",
         {u"YBOSS\rpw\r"},
         "FS2\\SYS:FAXLINK",
         1},
        {"an attach without supervisor rights asks again",
         "FS2\\SYS:FAXLINK",
         "FS2/SYS/FAXLINK",
         {u"yCAROL\rpw\r", u"YBOSS\rpw\r"},
         "FS2\\SYS:FAXLINK",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* d :
             {"FS1/SYS/FAXLINK", "FS1/SYS/APPS", "FS1/SYS/QB/FAXLINK", "FS2/SYS/FAXLINK"})
            fs::remove_all(net + "/" + d);
        fs::remove(net + "/FS1/SYS/QB/FAXPATH.TXT");
        if (c.faxpath) dir.write("net/FS1/SYS/QB/FAXPATH.TXT", c.faxpath);
        dir.write("net/" + std::string(c.installed) + "/FAXLINK.INI", kIni);
        run("logout", {"FS2"});
        dos::reload_workstation();
        std::string out;
        EXPECT_EQ(qbfxparm(c.answers, &out), kExitDone) << out;
        std::size_t asked = 0;
        for (const std::string& q : kQuestions) asked += count_of(out, q);
        EXPECT_EQ(asked, c.questions) << out;
        EXPECT_EQ(read("FS1/SYS/QB/FAXPATH.TXT"), std::string(c.recorded) + "\r\n");
        const std::string at = std::string(c.installed) + "/";
        EXPECT_EQ(read(at + "FAXLINK.INI"),
                  "[Gateway]\r\nName=FACSYS\r\nMHSHost= \r\n[Modem]\r\nPort=2\r\n");
        EXPECT_EQ(read(at + "FAXLINK.BK$"), kIni);
        EXPECT_FALSE(exists(at + "FAXLINK.$$$"));
    }
}

TEST_F(Qbfxparm, TheOperatorGivingUpChangesNothing) {
    dir.write("net/FS2/SYS/FAXLINK/FAXLINK.INI", kIni);
    dir.write("net/FS1/SYS/QB/FAXPATH.TXT", "FS2\\SYS:FAXLINK\r\n");
    std::string out;
    // Attach declined, so FS2 finds nothing; then a path that is not there.
    EXPECT_EQ(qbfxparm({u"n", u"C:\\NOWHERE\r", u"N"}, &out), kExitStopped) << out;
    EXPECT_NE(out.find("\r\nDo you wish to attach to the FAX server as supervisor or equivalent "
                       "(Y/N) N\r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\r\nPlease specify a path where FAXLINK is located.  Example: "
                       "FS1\\SYS:\\FAXLINK\r\nFAXLINK path: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("FAXLINK not found.  Try again (Y/N) N\r\n"), std::string::npos) << out;
    EXPECT_EQ(read("FS1/SYS/QB/FAXPATH.TXT"), "FS2\\SYS:FAXLINK\r\n");
    EXPECT_EQ(read("FS2/SYS/FAXLINK/FAXLINK.INI"), kIni);
}

TEST_F(Qbfxparm, TheServiceManagerNameFillsTheHostAndASecondRunChangesNothing) {
    dir.write("net/FS1/SYS/FAXLINK/FAXLINK.INI", kIni);
    dir.write("net/FS1/SYS/QB/FAXPATH.TXT", "FS1\\SYS:FAXLINK\r\n");
    dir.write("net/FS1/SYS/QB/MHS/QBSERVE.FLG", "");
    dir.write("net/FS1/SYS/QB/MHS/QBHOST.TXT", "ACME\r\n");
    const std::string merged = "[Gateway]\r\nName=FACSYS\r\nMHSHost=ACME\r\n[Modem]\r\nPort=2\r\n";
    std::string out;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(qbfxparm({}, &out), kExitDone) << out;
        EXPECT_EQ(out, "");
        EXPECT_EQ(read("FS1/SYS/FAXLINK/FAXLINK.INI"), merged);
    }
    EXPECT_EQ(read("FS1/SYS/FAXLINK/FAXLINK.BK$"), merged);
}

// Every stop before the new file is in place leaves the old one, and the
// operator is told which file failed where.
TEST_F(Qbfxparm, AStopAtAnyStepLeavesTheOldFile) {
    struct Case {
        const char* what;
        const char* fault;  // QB_FAULT; nullptr: a file missing instead
        const char* missing;
        const char* shown;
    } cases[] = {
        {"no FAXLINK.INI", nullptr, "FS1/SYS/FAXLINK/FAXLINK.INI",
         "***** unable to find FAXLINK.INI in FS1\\SYS:FAXLINK"},
        {"the old file unreadable", "open=1~FAXLINK.INI", nullptr,
         "***** unable to access FAXLINK.INI in FS1\\SYS:FAXLINK"},
        {"no room for the backup", "write=1~FAXLINK.BK$", nullptr,
         "***** unable to backup FAXLINK.INI in FS1\\SYS:FAXLINK"},
        {"the old file gone on the second open", "open=2~FAXLINK.INI", nullptr,
         "***** unable to open FAXLINK.INI in FS1\\SYS:FAXLINK"},
        {"no new file", "create=1~FAXLINK.$$$", nullptr,
         "***** unable to modify FAXLINK.INI in FS1\\SYS:FAXLINK"},
        {"no QBFXPARM.DAT", nullptr, "FS1/SYS/QB/QBFXPARM.DAT",
         "***** unable to access QBFXPARM.DAT in FS1\\SYS:QB"},
        {"a Service Manager without its name", nullptr, "FS1/SYS/QB/MHS/QBHOST.TXT",
         "***** unable to access QBHOST.TXT in FS1\\SYS:QB"},
        {"the disk full under the new file", "write=1~FAXLINK.$$$", nullptr,
         ": a disk write failed; the disk may be full."},
        {"the new file not flushed", "flush=1~FAXLINK.$$$", nullptr,
         ": a disk write failed; the disk may be full."},
        {"the new file not put in place", "rename=1~FAXLINK", nullptr,
         ": access to a file was denied."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("net/FS1/SYS/FAXLINK/FAXLINK.INI", kIni);
        dir.write("net/FS1/SYS/QB/QBFXPARM.DAT", kDat);
        dir.write("net/FS1/SYS/QB/FAXPATH.TXT", "FS1\\SYS:FAXLINK\r\n");
        dir.write("net/FS1/SYS/QB/MHS/QBSERVE.FLG", "");
        dir.write("net/FS1/SYS/QB/MHS/QBHOST.TXT", "ACME\r\n");
        if (c.missing) fs::remove(net + "/" + c.missing);
        if (c.fault) setenv("QB_FAULT", c.fault, 1);
        unsetenv("QB_NOSYNC");  // the flush is one of the steps
        std::string out;
        EXPECT_EQ(qbfxparm({}, &out), kExitStopped) << out;
        unsetenv("QB_FAULT");
        setenv("QB_NOSYNC", "1", 1);
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        if (!c.missing || std::string(c.missing).find("INI") == std::string::npos) {
            EXPECT_EQ(read("FS1/SYS/FAXLINK/FAXLINK.INI"), kIni) << out;
        }
        EXPECT_FALSE(exists("FS1/SYS/FAXLINK/FAXLINK.$$$"));
    }
}

}  // namespace
}  // namespace qb::qbfxparm
