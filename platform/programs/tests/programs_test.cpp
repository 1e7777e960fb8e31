// The operator's tool, the workstation commands and the stand-ins, run as
// built programs on a network that qbnet builds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"
#include "platform/dos/tests/temp_dir.h"
#include "platform/netware/drive.h"
#include "platform/netware/network.h"
#include "platform/netware/shell.h"
#include "platform/programs/tests/run.h"

namespace qb::programs {
namespace {

namespace fs = std::filesystem;

// Gives each test a network of its own, built by running qbnet: ALICE and BOB on FS1, QUILLBAY on
// FS2. ALICE can work in SYS:DATA only through her group STAFF, which holds the grant; BOB has no
// grant there.
class Programs : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("QB_NOSYNC", "1", 1);
        // A QBSTATION inherited from outside would put the commands on a workstation the test did
        // not make.
        unsetenv("QBSTATION");
        // The order matters: the network comes before its servers, and a server before its group
        // and users. Further down, mkdir makes SYS:DATA on the way to IN before the grant names
        // it.
        for (const auto& words : std::vector<std::vector<std::string>>{
                 {"create"}, {"server", "FS1"}, {"server", "FS2"}, {"group", "FS1", "STAFF"}})
            ASSERT_EQ(qbnet(words).code, 0) << words[0];
        ASSERT_EQ(qbnet({"user", "FS1", "ALICE"}, "alice-pw\n").code, 0);
        ASSERT_EQ(qbnet({"user", "FS1", "BOB"}, "bob-pw\n").code, 0);
        ASSERT_EQ(qbnet({"user", "FS2", "QUILLBAY"}, "qb-pw\n").code, 0);
        for (const auto& words :
             std::vector<std::vector<std::string>>{{"member", "FS1", "STAFF", "ALICE"},
                                                   {"mkdir", "FS1", "SYS:DATA\\IN"},
                                                   {"grant", "FS1", "STAFF", "SYS:DATA", "RWCEF"}})
            ASSERT_EQ(qbnet(words).code, 0) << words[0];
    }
    void TearDown() override {
        // One test puts this very process on the network. The variable is cleared first so that
        // the install after it finds no station.
        unsetenv("QBSTATION");
        netware::install_network();
    }
    Ran qbnet(std::vector<std::string> words, const std::string& input = "") {
        // The network directory goes in front, so {"show"} runs as qbnet NET show; words is a copy
        // and can be changed.
        words.insert(words.begin(), net);
        return run("qbnet", words, input);
    }
    // A workstation joined to the network.
    std::string station(const std::string& name) {
        const std::string s = dir / name;
        EXPECT_EQ(qbnet({"join", s}).code, 0);
        return s;
    }
    Ran at(const std::string& station, const std::string& program,
           const std::vector<std::string>& args, const std::string& input = "") {
        // The station is named anew for each call, so one test can switch between workstations.
        return run(program, args, input, {{"QBSTATION", station}});
    }
    netware::ObjectId id_of(const std::string& server, const std::string& name) {
        // The user must exist on that server: neither the bindery nor the found object is checked
        // before it is used.
        return netware::Network(net).bindery(server)->find(name, netware::kTypeUser)->id;
    }

    test::TempDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in the order of
    // their declaration.
    std::string net = dir / "net";
};

TEST_F(Programs, QbnetBuildsAndShowsANetworkAndNeverAPassword) {
    const Ran shown = qbnet({"show"});
    EXPECT_EQ(shown.code, 0);
    // Rights print at fixed places in the order RWOCEAFM, with a dash for each one missing, so the
    // RWCEF granted to STAFF reads RW-CE-F-. SetUp runs no equals command; "equals STAFF" has to
    // come from ALICE joining the group.
    for (const char* want : {"server FS1", "server FS2", "volume SYS", "ALICE", "member ALICE",
                             "equals STAFF", "trustee STAFF                RW-CE-F- SYS:DATA",
                             "address 0000000200000000000104", "SYS:MAIL\\", "no password"})
        EXPECT_NE(shown.out.find(want), std::string::npos) << want << "\n" << shown.out;
    // Joins the contents of the network's files, so that a password kept as typed in any of them
    // would be found. ATTACH.EXE is left out, being a program and not something the network
    // records.
    std::string stored;
    for (const auto& e : fs::recursive_directory_iterator(net))
        if (e.is_regular_file() && e.path().filename() != "ATTACH.EXE")
            stored += dir.read(fs::relative(e.path(), dir.path()).string());
    for (const char* pw : {"alice-pw", "bob-pw", "qb-pw"}) {
        EXPECT_EQ(stored.find(pw), std::string::npos) << pw;
        EXPECT_EQ(shown.out.find(pw), std::string::npos) << pw;
    }
    EXPECT_TRUE(fs::exists(net + "/FS1/SYS/PUBLIC/ATTACH.EXE"));
    EXPECT_TRUE(fs::is_directory(net + "/FS1/SYS/MAIL/RP"));
    // Passwords never on the command line; unknown words and names fail.
    EXPECT_EQ(qbnet({"user", "FS1", "CAROL", "carol-pw"}).code, 1);
    // Exit code 1 is the usage text, 2 a request that was understood but failed. ALICE exists
    // already; the next two fail on an empty password, once from an empty line and once from no
    // input at all.
    EXPECT_EQ(qbnet({"user", "FS1", "ALICE"}, "x\n").code, 2);
    EXPECT_EQ(qbnet({"user", "FS1", "EMPTY"}, "\n").code, 2);
    EXPECT_EQ(qbnet({"password", "FS1", "ALICE"}, "").code, 2);
    EXPECT_EQ(qbnet({"show"}).out.find("EMPTY"), std::string::npos);
    // The directory is looked for only when the grant is made, hence 2. The letters are read
    // before that, and Z is no right, hence 1.
    EXPECT_EQ(qbnet({"grant", "FS1", "ALICE", "SYS:NONE", "R"}).code, 2);
    EXPECT_EQ(qbnet({"grant", "FS1", "ALICE", "SYS:DATA", "RZ"}).code, 1);
    EXPECT_EQ(run("qbnet", {dir / "elsewhere", "show"}).code, 2);
}

TEST_F(Programs, WorkstationCommandsLogInAttachAndLogOut) {
    const std::string ws = station("ws");
    Ran r = at(ws, "login", {"FS1/ALICE"}, "wrong\n");
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out.find("wrong"), std::string::npos);  // the password is not echoed
    // The refused login must leave no connection behind.
    EXPECT_EQ(at(ws, "wsinfo", {}).out.find("FS1"), std::string::npos);
    r = at(ws, "login", {"FS1/ALICE"}, "alice-pw\n");
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("alice-pw"), std::string::npos);
    // Only the server is given, so the first line answers the user name question and the second
    // the password. The name typed in small letters shows in capitals below.
    r = at(ws, "attach", {"FS2"}, "quillbay\nqb-pw\n");
    EXPECT_EQ(r.code, 0) << r.out;
    // The server is checked before anything is asked, so the two lines of input are never read as
    // answers.
    EXPECT_EQ(at(ws, "attach", {"FS3"}, "x\ny\n").code, 1);
    r = at(ws, "wsinfo", {});
    // The star marks the preferred connection: login set it to slot 1, and attach filled slot 2
    // without moving it.
    EXPECT_NE(r.out.find("*1  FS1              ALICE"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" 2  FS2              QUILLBAY"), std::string::npos) << r.out;
    EXPECT_EQ(at(ws, "logout", {"FS2"}).code, 0);
    EXPECT_EQ(at(ws, "logout", {"FS2"}).code, 1);
    EXPECT_EQ(at(ws, "wsinfo", {}).out.find("FS2"), std::string::npos);
    // Without a name, logout closes whatever is left, here FS1.
    EXPECT_EQ(at(ws, "logout", {}).code, 0);
    EXPECT_EQ(at(ws, "wsinfo", {}).out.find("FS1"), std::string::npos);
    EXPECT_EQ(run("wsinfo", {}).code, 1);  // no workstation
}

// Without input (a script's </dev/null) a prompt ends as Esc would.
TEST_F(Programs, PromptsEndWhenThereIsNoInput) {
    const std::string ws = station("ws");
    // Each case stops at a different question. FS2 alone lacks the user, FS2/QUILLBAY lacks only
    // the password, and login without arguments has neither a default server nor a connection in
    // slot 1 to fall back on.
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string prompt;
    };
    for (const auto& c : std::vector<Case>{{"attach", {"FS2"}, "User name: "},
                                           {"login", {"FS2/QUILLBAY"}, "Password: "},
                                           {"login", {}, "File server: "}}) {
        const Ran r = at(ws, c.program, c.args);
        EXPECT_EQ(r.code, 1) << c.program << r.out;
        EXPECT_NE(r.out.find(c.prompt), std::string::npos) << c.program << r.out;
    }
}

TEST_F(Programs, NcopyAndFlagWorkOnNetworkPathsWithinTheRights) {
    const std::string ws = station("ws");
    ASSERT_EQ(at(ws, "login", {"FS1/ALICE"}, "alice-pw\n").code, 0);
    dir.write("local/REPORT.TXT", "report");
    const std::string to = "FS1\\SYS:DATA\\IN";
    Ran r = at(ws, "ncopy", {"C:" + (dir / "local/REPORT.TXT"), to});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(dir.read("net/FS1/SYS/DATA/IN/REPORT.TXT"), "report");
    // The copy belongs to the network user logged in at the workstation, whatever host account
    // runs the test.
    EXPECT_EQ(netware::owner_of(net + "/FS1/SYS/DATA/IN/REPORT.TXT"), id_of("FS1", "ALICE"));
    // Two different failures with the same code: ALICE may not create files in SYS:PUBLIC, and
    // then the source does not exist.
    EXPECT_EQ(at(ws, "ncopy", {"C:" + (dir / "local/REPORT.TXT"), "FS1\\SYS:PUBLIC"}).code, 1);
    EXPECT_EQ(at(ws, "ncopy", {"C:" + (dir / "local/NONE.TXT"), to}).code, 1);
    // A program copied can still be started; a plain file does not become one.
    dir.write("local/TOOL.EXE", "#!/bin/sh\n");
    chmod((dir / "local/TOOL.EXE").c_str(), 0755);
    ASSERT_EQ(at(ws, "ncopy", {"C:" + (dir / "local/TOOL.EXE"), to}).code, 0);
    EXPECT_EQ(access((net + "/FS1/SYS/DATA/IN/TOOL.EXE").c_str(), X_OK), 0);
    EXPECT_NE(access((net + "/FS1/SYS/DATA/IN/REPORT.TXT").c_str(), X_OK), 0);
    // The source is read denying writes: another reader doing the same lets
    // the copy go ahead, a writer stops it.
    {
        // This handle is held by the test's own process while ncopy runs in another, so the
        // sharing rules have to work between processes.
        auto reader = dos::open("C:" + (dir / "local/REPORT.TXT"), dos::kRead | dos::kDenyWrite);
        ASSERT_TRUE(reader.ok());
        r = at(ws, "ncopy", {"C:" + (dir / "local/REPORT.TXT"), to + "\\AGAIN.TXT"});
        EXPECT_EQ(r.code, 0) << r.out;
    }
    {
        auto writer =
            dos::open("C:" + (dir / "local/REPORT.TXT"), dos::kReadWrite | dos::kDenyNone);
        ASSERT_TRUE(writer.ok());
        r = at(ws, "ncopy", {"C:" + (dir / "local/REPORT.TXT"), to + "\\BUSY.TXT"});
        EXPECT_EQ(r.code, 1);
        // DOS error 32 is the sharing violation: the open writer cannot stand beside a reader that
        // denies writes.
        EXPECT_NE(r.out.find("(DOS error 32)"), std::string::npos) << r.out;
    }

    // FLAG needs the modify right, which STAFF lacks on SYS:DATA.
    EXPECT_EQ(at(ws, "flag", {to + "\\REPORT.TXT", "RO"}).code, 1);
    // Adds the M that was lacking, this time to ALICE herself and on the lower directory. The same
    // login then gets the flag through, so a new right takes effect without logging in again.
    qbnet({"grant", "FS1", "ALICE", "SYS:DATA\\IN", "RWCEFM"});
    r = at(ws, "flag", {to + "\\REPORT.TXT", "ro", "s"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[Ro S]"), std::string::npos) << r.out;
    // On the host, Ro is a file without its owner's write permission.
    EXPECT_EQ(
        fs::status(net + "/FS1/SYS/DATA/IN/REPORT.TXT").permissions() & fs::perms::owner_write,
        fs::perms::none);
    // The pattern also takes in TOOL.EXE and AGAIN.TXT, so [Rw] is looked for anywhere in the
    // output and not on one file's line.
    r = at(ws, "flag", {to + "\\*.*", "N"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("[Rw]"), std::string::npos) << r.out;
    EXPECT_EQ(at(ws, "flag", {to + "\\REPORT.TXT", "XX"}).code, 1);
}

TEST_F(Programs, MapGivesTheWorkstationANetworkDriveThatLaterProgramsUse) {
    const std::string ws = station("ws");
    EXPECT_EQ(at(ws, "map", {"F:=FS1\\SYS:DATA"}).code, 1);  // not attached yet
    ASSERT_EQ(at(ws, "login", {"FS1/ALICE"}, "alice-pw\n").code, 0);
    // No server is named here, so the path is taken on the one logged in to; wsinfo then shows it
    // in full and in capitals.
    Ran r = at(ws, "map", {"f:=sys:data"});
    EXPECT_EQ(r.code, 0) << r.out;
    r = at(ws, "wsinfo", {});
    EXPECT_NE(r.out.find("Drive F: = FS1\\SYS:DATA"), std::string::npos) << r.out;
    dir.write("local/A.TXT", "a");
    // The mapping outlives the map program: ncopy is a new process, and F:\IN leads it to
    // SYS:DATA\IN.
    EXPECT_EQ(at(ws, "ncopy", {"C:" + (dir / "local/A.TXT"), "F:\\IN"}).code, 0);
    EXPECT_EQ(dir.read("net/FS1/SYS/DATA/IN/A.TXT"), "a");
    EXPECT_EQ(at(ws, "map", {"G:=FS1\\SYS:NONE"}).code, 1);
    // Deleting works once; the repeat below finds no such drive and gives 1.
    EXPECT_EQ(at(ws, "map", {"del", "f:"}).code, 0);
    EXPECT_EQ(at(ws, "map", {}).out.find("Drive F:"), std::string::npos);
    EXPECT_EQ(at(ws, "map", {"del", "f:"}).code, 1);
}

TEST_F(Programs, AttachStartedFromThePublicDirectoryAsTheCheckersDo) {
    const std::string ws = station("ws");
    ASSERT_EQ(at(ws, "login", {"FS1/BOB"}, "bob-pw\n").code, 0);
    // From here the test process itself is the workstation, as it starts ATTACH with exec_wait and
    // not through run. The variable has to be set before install_network.
    setenv("QBSTATION", ws.c_str(), 1);
    netware::install_network();
    // Queued before the start, each answer closed by \r: first the user name, then the password.
    // The server comes as the argument, so no question is asked for it.
    ASSERT_TRUE(bios::push_keys(u"QUILLBAY\rqb-pw\r"));
    auto rc = dos::exec_wait("FS1/SYS:\\PUBLIC\\ATTACH.EXE", "FS2");
    ASSERT_TRUE(rc.ok()) << rc.error();
    EXPECT_EQ(*rc, 0);
    EXPECT_EQ(netware::shell().user_name("FS2"), "QUILLBAY");
    // The attach must add FS2 and leave BOB's login on FS1 untouched.
    EXPECT_EQ(netware::shell().user_name("FS1"), "BOB");
}

TEST_F(Programs, TwoWorkstationsWorkOnOneNetworkAtOnce) {
    const std::string ws1 = station("ws1"), ws2 = station("ws2");
    dir.write("local/F", "payload");
    // A mail directory is named after its user's id, so the ids have to be read from the bindery
    // first.
    const std::string alice_mail = netware::mail_directory_name(id_of("FS1", "ALICE"));
    const std::string bob_mail = netware::mail_directory_name(id_of("FS1", "BOB"));
    // Each logs in and copies files into its user's mail directory, over and
    // over, while the operator keeps rewriting the bindery.
    auto script = [&](const std::string& ws, const std::string& who, const std::string& pw,
                      const std::string& mail) {
        const std::string bin = QB_BIN;
        // Eight rounds of login, copy and logout in one shell line, where exit code 1, 2 or 3
        // tells which step failed. The single quotes keep the shell from eating the backslashes;
        // $i stands outside them, so the copies are named F1 to F8.
        return "export QBSTATION=" + ws + "; for i in 1 2 3 4 5 6 7 8; do echo " + pw + " | " +
               bin + "/login FS1/" + who + " >/dev/null || exit 1; " + bin +
               "/ncopy C:" + (dir / "local/F") + " 'FS1\\SYS:MAIL\\" + mail + "\\F'$i >>" + ws +
               ".log || exit 2; " + bin + "/logout >/dev/null || exit 3; done";
    };
    std::vector<pid_t> kids;
    for (const auto& s :
         {script(ws1, "ALICE", "alice-pw", alice_mail), script(ws2, "BOB", "bob-pw", bob_mail)}) {
        // Both scripts run beside each other and beside this process, which goes on to the grants
        // without waiting.
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", s.c_str(), nullptr);
            // Reached only if execl fails. _exit ends the child at once, without running the
            // cleanup of the test program it was copied from.
            _exit(127);
        }
        kids.push_back(pid);
    }
    // Switches between RF and R eight times, on a directory neither script touches. The rights
    // themselves can therefore not stop a copy; only a clash over the bindery could.
    for (int i = 0; i < 8; ++i)
        qbnet({"grant", "FS1", "STAFF", "SYS:DATA\\IN", i % 2 ? "R" : "RF"});
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A script killed by a signal fails as well, since WIFEXITED is then false.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << WEXITSTATUS(status) << dir.read("ws1.log") << dir.read("ws2.log");
    }
    // With the owners right on all sixteen files, no copy ran under the other workstation's login.
    for (int i = 1; i <= 8; ++i) {
        const std::string n = "F" + std::to_string(i);
        EXPECT_EQ(netware::owner_of(net + "/FS1/SYS/MAIL/" + alice_mail + "/" + n),
                  id_of("FS1", "ALICE"));
        EXPECT_EQ(netware::owner_of(net + "/FS1/SYS/MAIL/" + bob_mail + "/" + n),
                  id_of("FS1", "BOB"));
    }
    EXPECT_TRUE(fs::is_empty(net + "/FS1/conn.qbn"));  // every logout closed its connection
    // The first line of wsinfo is "Station n" and ends in \r, so cutting there compares nothing
    // but the two numbers, which must differ.
    const Ran a = at(ws1, "wsinfo", {}), b = at(ws2, "wsinfo", {});
    EXPECT_EQ(a.code, 0);
    EXPECT_NE(a.out.substr(0, a.out.find('\r')),
              b.out.substr(0, b.out.find('\r')));  // station numbers
    // After all the rewriting the bindery must still be readable.
    EXPECT_TRUE(netware::Network(net).bindery("FS1"));
}

TEST_F(Programs, BatchChangesDrivesAndVolumesThatItsProgramsSeeAndDelayTakesAQueuedKey) {
    const std::string ws = station("ws");
    ASSERT_EQ(at(ws, "login", {"FS1/ALICE"}, "alice-pw\n").code, 0);
    ASSERT_EQ(at(ws, "map", {"F:=FS1\\SYS:PUBLIC"}).code, 0);
    // CD with a volume path moves the current drive F: to that directory, away from the SYS:PUBLIC
    // it was mapped to. COMMAND /C CD asks a second interpreter, which must see the same place.
    // Back on C:, "CD F:\" moves F: without making it current, and "CD F:" prints where it stands.
    dir.write("T.BAT",
              "@ECHO OFF\r\nF: \r\nCD SYS:DATA \r\nCD\r\nCD IN\r\nCOMMAND /C CD\r\nC:\r\n"
              "CD F:\\ \r\nCD F:\r\nCD G:\r\nCD SYS:NONE\r\nDELAY 5\r\nIF ERRORLEVEL 1 GOTO OUT\r\n"
              "ECHO NO KEY\r\n:OUT\r\n");
    setenv("QBSTATION", ws.c_str(), 1);
    // Queued before the batch starts. No command ahead of DELAY may take the key, or DELAY would
    // run its time, end with 0 and let NO KEY be printed.
    ASSERT_TRUE(bios::push_key(bios::key_of_char('q')));
    const Ran r = run("command", {"/C", "C:" + (dir / "T.BAT")}, "",
                      {{"QBSTATION", ws}, {"PATH", QB_BIN}, {"QB_TIMESCALE", "0.01"}});
    EXPECT_EQ(r.code, 1) << r.out;
    // One line for each command that answers: CD, the inner CD, CD F:, then the refusals of G: and
    // of SYS:NONE. Comparing the whole output also shows that the other commands stay silent.
    EXPECT_EQ(r.out,
              "F:\\DATA\r\nF:\\DATA\\IN\r\nF:\\\r\nInvalid drive\r\n"
              "Invalid directory\r\n");
    EXPECT_FALSE(bios::key_waiting());  // DELAY took the key
}

// FAXLINK in its directory: the StartUp program first, then command lines
// from the key queue until DOWN and one key more, or the end of its time.
TEST_F(Programs, FaxlinkRunsItsStartUpAndEndsOnDownOrItsTime) {
    const std::string ws = station("ws");
    dir.write("FAX/FAXLINK.INI", "[Gateway]\r\nStartUp=C:" + (dir / "TIDY.BAT") + "\r\n");
    dir.write("TIDY.BAT", "@ECHO tidied\r\n");
    setenv("QBSTATION", ws.c_str(), 1);
    // faxlink is given no path to its files, so it is started from the directory that holds
    // FAXLINK.INI. The old directory is put back before the checks.
    const std::string here = fs::current_path();
    fs::current_path(dir / "FAX");
    const std::map<std::string, std::string> env = {
        {"QBSTATION", ws},
        {"COMSPEC", "C:" + std::string(QB_BIN) + "/command"},
        {"QB_TIMESCALE", "0.01"}};
    // Esc does not abandon a line here: it becomes part of the first command and is logged as ^[.
    // After "down" and its Enter, the second \r is the one key more, and X must stay in the queue.
    ASSERT_TRUE(bios::push_keys(u"hello\x1b\rdown\r\rX"));
    const Ran down = run("faxlink", {"/RUN:120"}, "", env);
    // Read before the second run, so that it holds the first run alone.
    const std::string log = dir.read("FAX/FAXLINK.LOG");
    const bios::Key left = bios::read_key();  // one key after DOWN, no more
    // The queue is empty by now, so only the time can end this run: 2 seconds at a scale of 0.01
    // are 20 ms. The 120 above leave 1.2 s for DOWN to come first.
    const Ran over = run("faxlink", {"/run:2"}, "", env);
    fs::current_path(here);
    EXPECT_EQ(down.code, 0) << down.out;
    EXPECT_NE(down.out.find("tidied\r\n"), std::string::npos) << down.out;
    EXPECT_EQ(log, "FAXLINK stand-in, running for 120 seconds.\r\nStartUp C:" + (dir / "TIDY.BAT") +
                       ": exit code 0\r\nCommand: hello^[\r\nCommand: down\r\nShutting down.\r\n");
    EXPECT_EQ(bios::key_ascii(left), 'X');
    EXPECT_EQ(over.code, 0);
    EXPECT_NE(over.out.find("Run time over."), std::string::npos) << over.out;
}

}  // namespace
}  // namespace qb::programs
