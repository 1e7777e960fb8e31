// The installation INDROP serves in the tests: two servers on the
// simulated network, stand-ins for the programs it starts that note their
// command tails, and a run of the gateway as the router starts it.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/password.h"
#include "admin/user_table.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::gateway::testing {

// A test can take in these names alone with a using directive, without the rest of this namespace,
// while the fixture below uses them unqualified.
inline namespace paths {
namespace fs = std::filesystem;
// QB_BIN comes from the build. This must stay above kShippedTable, which is put together from it
// at start-up, in the order of definition.
inline const std::string kBin = QB_BIN;
inline const std::string kShippedTable = kBin + "/../data/TR.QBS";
inline constexpr const char* kPublic = "FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC";
// The same directory as kPublic, written as a DOS path; the two must be changed together, or the
// program copied in SetUp is not the one run() starts.
inline constexpr const char* kIndrop = "FS1\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\\INDROP.EXE";
}  // namespace paths

// FS1 holds the gateway, the Quillbay data directory SYS:QB with its
// programs and the mail tree; the workstation is logged in there as GATE.
// FS2 holds its own user table and users, reached as the service user.
class Installation : public ::testing::Test, public netware::testing::NetworkFixture {
  public:
    void SetUp() override {
        setenv("QB_TIMESCALE", "0.001", 1);
        // The scripts that stand_in() writes append to the file named by GW_LOG. They get the
        // variable through INDROP's environment, so it must be set before a run.
        log_ = dir / "children.log";
        setenv("GW_LOG", log_.c_str(), 1);
        fs::create_directories(host(kPublic));
        fs::copy_file(kBin + "/indrop", host(std::string(kPublic) + "/INDROP.EXE"));
        fs::copy_file(kShippedTable, host(std::string(kPublic) + "/TR.QBS"));
        write(std::string(kPublic) + "/QBPATH.TXT", "FS1\\SYS:QB\r\n");
        write("FS1/SYS/QB/SYS.QBC", "AP=BOOK\r\nDL=EUROPE\r\n");
        write("FS1/SYS/QB/BOOK/QBBOOK.TXT", "book\r\n");
        for (const char* p : {"INDROP1", "INDROP2", "INDROP3"}) stand_in(p);
        // The service user's password as INDROP reads it. It must be the one QUILLBAY is created
        // with below, or FS2 cannot be reached.
        const admin::PasswordFile pw = admin::encode_password_fresh(admin::Password("svc-pw"));
        write("FS1/SYS/QB/PW.QBS", std::string(pw.begin(), pw.end()));
        write("FS1/SYS/QB/MHSSRVRS.TXT", "FS1 = FS1\\SYS:QB\r\nFS2 = FS2\\SYS:QB\r\n");

        user("FS1", "GATE", "gate-pw");
        alice_ = user("FS1", "ALICE", "a");
        carol_ = user("FS1", "CAROL", "c");
        bob_ = user("FS2", "BOB", "b");
        user("FS2", "QUILLBAY", "svc-pw");
        // 0xFF & ~0x20 is 0xDF, all rights but parental, the same value as the service user gets
        // on FS2. FS2 has no grant on SYS:MHS, because the mailboxes and the send queue are all on
        // FS1.
        for (const char* d : {"SYS:QB", "SYS:MAIL", "SYS:MHS"})
            net.grant("FS1", "GATE", netware::kTypeUser, d, 0xFF & ~0x20);
        fs::create_directories(host("FS2/SYS/QB"));
        for (const char* d : {"SYS:QB", "SYS:MAIL"})
            net.grant("FS2", "QUILLBAY", netware::kTypeUser, d, 0xDF);

        // Only the records in memory are set here. A test may change them and must call tables()
        // before run(), or there are no user tables on the servers. Tests pick records by
        // position: fs1_[0] is ALICE and fs1_[2] is STAFF, a group because its user directory is
        // empty.
        fs1_ = {{"ALICE", dir_of("FS1", alice_), box("ALICE"), false, "Alice Abel"},
                {"CAROL", dir_of("FS1", carol_), box("CAROL"), false, "Carol Cole"},
                {"STAFF", "", box("STAFF"), false, "Staff Group"}};
        fs2_ = {{"BOB", dir_of("FS2", bob_), box("BOB"), false, "Bob Bird"}};
        fs::create_directories(host("FS1/SYS/MAIL/RP"));
        fs::create_directories(host("FS2/SYS/MAIL/RP"));
        fs::create_directories(host("FS1/SYS/MHS/MAIL/SND"));
        fs::create_directories(host("FS1/SYS/MHS/MAIL/PARCEL"));
        write("FS1/SYS/MAIL/RP/AAAAAAAA.QBI", "note");
        write("FS1/SYS/MAIL/RP/AAAAAAAB.QBI", "note");
        write("FS1/SYS/MHS/MAIL/USERS/ALICE/QB/HB001001", "msg");
        write("FS1/SYS/MHS/MAIL/USERS/ALICE/QB/HB001002", "msg");
        write("FS1/SYS/MHS/MAIL/USERS/STAFF/QB/HB001003", "msg");
        write("FS1/SYS/MHS/MAIL/USERS/BOB/QB/HB001004", "msg");
        // A file whose name is not that of a message, so CAROL must be listed without a count and
        // without a program.
        write("FS1/SYS/MHS/MAIL/USERS/CAROL/QB/NOTMAIL.TXT", "not a message");
        // The login belongs to the station chosen here and needs the user created above. Nobody is
        // logged in to FS2; INDROP has to get there by itself.
        station("ws");
        ASSERT_TRUE(login("FS1", "GATE", "gate-pw"));
    }
    // The files the start-up cases damage, as SetUp made them.
    void restore_files() {
        write(std::string(kPublic) + "/QBPATH.TXT", "FS1\\SYS:QB\r\n");
        write("FS1/SYS/QB/BOOK/QBBOOK.TXT", "book\r\n");
        write("FS1/SYS/QB/MHSSRVRS.TXT", "FS1 = FS1\\SYS:QB\r\nFS2 = FS2\\SYS:QB\r\n");
    }
    void TearDown() override {
        unsetenv("GW_LOG");
        unsetenv("QB_TIMESCALE");
    }

    std::string dir_of(const std::string& server, netware::ObjectId id) {
        // Also creates the directory on the host, so the network path returned can be used at
        // once.
        std::string d = server + "\\SYS:MAIL\\" + netware::mail_directory_name(id);
        fs::create_directories(host(server + "/SYS/MAIL/" + netware::mail_directory_name(id)));
        return d;
    }
    std::string box(const std::string& name) {
        // Mailboxes lie on FS1 for every name, BOB's included, though his user table and mail
        // directory are on FS2.
        fs::create_directories(host("FS1/SYS/MHS/MAIL/USERS/" + name + "/QB"));
        return "FS1\\SYS:MHS\\MAIL\\USERS\\" + name + "\\QB";
    }
    void write(const std::string& rel, const std::string& bytes) {
        // Creates missing directories first, and an existing file is replaced whole, so
        // restore_files() can use it after any damage.
        fs::create_directories(fs::path(host(rel)).parent_path());
        std::ofstream(host(rel), std::ios::binary) << bytes;
    }
    // A child that notes its name and tail and fails: its exit code is not looked at.
    void stand_in(const std::string& name) {
        const std::string path = host("FS1/SYS/QB/" + name + ".EXE");
        // The program's name is put in when the script is written; its arguments and the log's
        // path are filled in by the shell when it runs.
        write("FS1/SYS/QB/" + name + ".EXE",
              "#!/bin/sh\nprintf '%s\\n' \"" + name + " $*\" >> \"$GW_LOG\"\nexit 7\n");
        // A newly written file has no execute permission, and a case may have taken it from an old
        // one.
        chmod(path.c_str(), 0755);
    }
    // Written on the host side: the tables are the installation, not the test's work.
    void tables() {
        for (auto [rel, records] : {std::pair{"FS1/SYS/QB/QBNETDIR.TAB", &fs1_},
                                    std::pair{"FS2/SYS/QB/QBNETDIR.TAB", &fs2_}}) {
            // A table is the encoded records one after another, without a header or a count, so an
            // empty list gives an empty file.
            std::string bytes;
            for (const admin::UserRecord& r : *records) {
                const admin::UserRecordBytes b = admin::encode_user_record(r);
                bytes.append(b.begin(), b.end());
            }
            write(rel, bytes);
        }
    }
    struct Run {
        int code;
        std::string out;
        std::vector<std::string> children;
    };
    Run run() {
        // The scripts append, so without this the programs of an earlier run would be counted
        // again.
        fs::remove(log_);
        dos::StartOptions out{dos::Output::kCreate, dos::dos_path_of_host(dir / "out.txt")};
        auto code = dos::exec_wait(kIndrop, "", out);
        // INDROP ran as a process of its own and changed the screen and the connections; the test
        // takes over that state before it looks at them.
        dos::reload_workstation();
        // A program that could not be started gives -1000 less the DOS error, such as -1002 for
        // error 2, so it is not mistaken for an exit code.
        Run r{code.ok() ? *code : -1000 - code.error(), dir.read("out.txt"), {}};
        std::istringstream in(dir.read("children.log"));
        for (std::string line; std::getline(in, line);) r.children.push_back(line);
        return r;
    }
    std::string child1() const {
        return "INDROP1 /E /UFS1\\SYS:QB\\QBNETDIR.TAB FS1\\SYS:MAIL\\RP FS1\\SYS:MHS\\MAIL\\SND "
               "BOOK\\";
    }
    std::string child2(const admin::UserRecord& r) const {
        return "INDROP2 /E " + r.mailbox_directory + " " + r.user_directory + " BOOK\\";
    }
    std::string child3(const admin::UserRecord& r, const std::string& server) const {
        // The send queue is the one on FS1 whatever server is passed; server only names the one
        // whose table holds the record.
        return "INDROP3 " + r.mailbox_directory + " FS1\\SYS:MHS\\MAIL\\SND " + server + " " +
               r.full_name;
    }

    std::string log_;
    netware::ObjectId alice_ = 0, carol_ = 0, bob_ = 0;
    std::vector<admin::UserRecord> fs1_, fs2_;
};

}  // namespace qb::gateway::testing
