// Start-up on a small network: the checks that stop a run before anything
// is registered, the operator's answer, the re-login and the trustee grant.
#include <gtest/gtest.h>

#include "admin/password.h"
#include "mhscon/startup.h"
#include "mhscon/tests/site.h"
#include "platform/dos/tests/temp_dir.h"
#include "platform/netware/shell.h"

namespace qb::mhscon {
namespace {

using namespace testing;

// Adds the QUILLBAY account to Site. The tests that need no such user leave service_user()
// uncalled.
class StartUp : public Site {
  protected:
    // The service user on both servers, its password in PW.QBS.
    void service_user() {
        // The text encoded here must equal the one given to user() below; otherwise PW.QBS would
        // hold a password that the accounts do not have.
        const admin::PasswordFile pw = admin::encode_password_fresh(admin::Password("svc-pw"));
        write("FS1/SYS/QB/PW.QBS", std::string(pw.begin(), pw.end()));
        for (const char* fs : {"FS1", "FS2"}) {
            user(fs, "QUILLBAY", "svc-pw");
            // Only the gateway directories are made, with nothing in them: in that state a run
            // against FS2 ends with "First run QBMHSCON on server FS2".
            fs::create_directories(host(std::string(fs) + "/SYS/MHS/MAIL/GATES/QB/PUBLIC"));
            net.grant(fs, "QUILLBAY", netware::kTypeUser, "SYS:MHS", 0xFF);
        }
    }
};

// Each case sets up one reason to stop, runs the program, looks for exit code 1 and the message,
// then undoes its changes, because all the cases share one site.
TEST_F(StartUp, EachCheckStopsTheRunWithItsMessage) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // "" content: removed
        std::string tail;
        std::string message;
    } cases[] = {
        {"no BOOK.IDX", {{"FS1/SYS/QB/BOOK.IDX", ""}}, "", "Quillbay not installed in FS1\\SYS:QB"},
        {"a server asked for without XSERVERS.TXT",
         {},
         "FS2",
         "No XSERVERS.TXT for requested server!"},
        {"MHSPATH.TXT naming a place without MHS",
         {{"FS1/SYS/QB/MHSPATH.TXT", "FS1\\SYS:NOPE\r\n"}},
         "",
         "Path FS1\\SYS:NOPE\\MHS does not exist!\r\n"
         "  possible cause:  invalid MV setting; MHS deleted or renamed"},
        {"MHS before 1.5 without MV",
         {{"FS1/SYS/MHS/EXE/MHSVER.COM", "MHS-Version: 1.1"}},
         "/M",
         "MHS versions before 1.5 require MV setting."},
        {"a server list of two that does not list the data directory",
         {{"FS1/SYS/QB/MHSSRVRS.TXT", "FSA = FS1\\SYS:A\r\nFSB = FS1\\SYS:B\r\n"}},
         "",
         "FS1\\SYS:QB is not listed in FS1\\SYS:QB\\MHSSRVRS.TXT"},
        {"MHS on another server where nobody registered yet",
         {{"FS1/SYS/QB/MHSPATH.TXT", "FS2\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\r\n"}},
         "",
         "First run QBMHSCON on server FS2"},
    };
    service_user();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [rel, bytes] : c.files)
            if (bytes.empty())
                fs::remove(host(rel));
            else
                write(rel, bytes);
        const Ran r = run(c.tail, u"", {{kPressAnyKey, u" ", true}});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_NE(r.out.find("***** " + c.message + "\r\n"), std::string::npos) << r.out;
        // fs::remove only returns false for a name that is already gone, so this also passes for
        // BOOK.IDX, which the first case deleted before its run.
        for (const auto& [rel, bytes] : c.files) fs::remove(host(rel));
        // Written back after each case. An empty file is enough, as the later cases get past the
        // "not installed" check with it.
        write("FS1/SYS/QB/BOOK.IDX", "");
        EXPECT_FALSE(fs::exists(host("FS1/SYS/QB/QBNETDIR.TAB")));
    }
}

TEST_F(StartUp, OnlyASupervisorOnTheNetworkMayRun) {
    user("FS1", "ALICE", "a");
    // 0xDF is 0xFF without 0x20, so ALICE holds nearly every right in SYS:QB and is still refused:
    // rights to the directory do not replace being SUPERVISOR.
    net.grant("FS1", "ALICE", netware::kTypeUser, "SYS:QB", 0xDF);
    netware::shell().detach("FS1");
    ASSERT_TRUE(login("FS1", "ALICE", "a"));
    Ran r = run("", u"", {{kPressAnyKey, u" ", true}});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("***** You must be logged in as SUPERVISOR on FS1\r\nin order to run "
                         "this program.\r\n"),
              std::string::npos)
        << r.out;

    // Without a workstation there is no network at all.
    test::TempDir local;
    fs::copy_file(kBin + "/qbmhscon", local / "QBMHSCON.EXE");
    // Copied into a string because the pointer from getenv need not stay valid after unsetenv.
    const std::string station = getenv("QBSTATION");
    unsetenv("QBSTATION");
    r = run_program("C:" + (local / "QBMHSCON.EXE"), "", u"", {});
    // The environment belongs to the whole process, so the variable is put back before anything
    // else needs a station.
    setenv("QBSTATION", station.c_str(), 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("***** Must be on a Novell Network to run QBMHSCON\r\n"),
              std::string::npos)
        << r.out;
}

TEST_F(StartUp, TheOperatorIsAskedUntilTheAnswerIsNotEmpty) {
    // Moves MHS away from SYS:MHS: the whole directory becomes SYS:APPS, then MAIL goes down into
    // a new SYS:APPS\MHS. The answer fs1\sys:apps therefore leads to MHS only once \MHS has been
    // added to it.
    fs::rename(host("FS1/SYS/MHS"), host("FS1/SYS/APPS"));
    fs::create_directories(host("FS1/SYS/APPS/MHS"));
    fs::rename(host("FS1/SYS/APPS/MAIL"), host("FS1/SYS/APPS/MHS/MAIL"));
    const std::string prompt = "Please type in where MHS is located (for example, FS1\\SYS:MHS):";
    // Typed ahead: a line is read from the key queue only while keys wait
    // there. No QBUSERS.TXT: the run ends at the name list, after start-up.
    const Ran r = run("", u"\rfs1\\sys:apps\r", {{kPressAnyKey, u" ", true}});
    EXPECT_EQ(r.code, 1) << r.out;
    std::size_t asked = 0;
    for (std::size_t at = r.out.find(prompt); at != std::string::npos;
         at = r.out.find(prompt, at + 1))
        ++asked;
    // The typed-ahead keys hold two answers: a bare Enter, which brings the prompt again, and
    // fs1\sys:apps, which is accepted although it is in lower case. A third prompt would mean that
    // it was refused.
    EXPECT_EQ(asked, 2u) << r.out;
    EXPECT_NE(r.out.find("***** No QBUSERS.TXT file found, program aborted"), std::string::npos)
        << r.out;
}

TEST_F(StartUp, AWeakConnectionToTheMhsServerIsReplacedByTheServiceUser) {
    service_user();
    user("FS2", "CAROL", "c");
    ASSERT_TRUE(login("FS2", "CAROL", "c"));
    write("FS1/SYS/QB/MHSPATH.TXT", "FS2\\SYS:MHS\r\n");
    // Two key prompts are answered: the first follows the logout warning, the second the message
    // that ends the run.
    const Ran r = run("", u"", {{kPressAnyKey, u" "}, {kPressAnyKey, u" ", true}});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("\r\nYour current connection to FS2 has insufficient\r\n"
                         "rights to update MHS.  You will be logged out as user\r\n"
                         "CAROL and logged in as user QUILLBAY.  When QBMHSCON\r\n"
                         "is finished, you will be logged out from FS2.\r\n\r\n"
                         "--Press any key to continue--"),
              std::string::npos)
        << r.out;
    // The service user reached MHS there (no access message), and found
    // that no server has registered with it yet.
    EXPECT_EQ(r.out.find("Could not access path"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("***** First run QBMHSCON on server FS2"), std::string::npos) << r.out;
    // The service user's login ended with the run.
    EXPECT_EQ(netware::shell().user_name("FS2"), "");
}

TEST_F(StartUp, TheServiceUserBecomesTrusteeOfMhsOnAnotherVolumeOfTheHomeServer) {
    service_user();
    net.add_volume("FS1", "VOL1");
    fs::create_directories(host("FS1/VOL1/MHS/MAIL/GATES/QB/PUBLIC"));
    // The first run needs a new grant, the second finds the one from service_user(). The bindery
    // is read after both, so the counts cover the two runs together.
    for (const char* where : {"FS1\\VOL1:\r\n", "FS1\\SYS:\r\n"}) {
        SCOPED_TRACE(where);
        write("FS1/SYS/QB/MHSPATH.TXT", where);
        const Ran r = run("", u"", {{kPressAnyKey, u" ", true}});
        EXPECT_NE(r.out.find("No QBUSERS.TXT file found"), std::string::npos) << r.out;
    }
    const auto b = net.bindery("FS1");
    ASSERT_TRUE(b);
    const netware::ObjectId svc = b->find("QUILLBAY", netware::kTypeUser)->id;
    int vol1 = 0, sys = 0;
    for (const netware::Trustee& t : b->trustees) {
        if (t.object != svc) continue;
        if (t.directory == "VOL1:MHS" && t.rights == 0xFF) ++vol1;
        // Rights are not compared here, so a second SYS:MHS entry would count whatever rights it
        // carried.
        if (t.directory == "SYS:MHS") ++sys;
    }
    EXPECT_EQ(vol1, 1);
    EXPECT_EQ(sys, 1);  // the grant service_user() made, no second
}

}  // namespace
}  // namespace qb::mhscon
