/*
 * Runs the workstation shell against a network in a temporary directory. The tests cover logins,
 * the limit of eight connection slots, the services answered for each server, and mapped drives.
 * Each starts from SetUp(), which makes the users and puts workstation ws1 in use. They act
 * through shell() and check its answers, in places also against the files or the bindery the
 * server keeps. Drive mappings belong to the whole process, so a test that maps a drive unmaps it
 * at its end.
 */
#include "platform/netware/shell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/path.h"
#include "platform/netware/rights.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::netware {
namespace {

namespace fs = std::filesystem;

class ShellTest : public ::testing::Test, public testing::NetworkFixture {
  protected:
    void SetUp() override {
        // ALICE is the ordinary user of the tests. Her ID is kept because her mail directory is
        // named after it and services look her up by it.
        alice = user("FS1", "ALICE", "alice-pw-1");
        net.add_user("FS1", "BOB", Secret("bob-pw"));
        // BOB gives the tests a login with supervisor rights, as SUPERVISOR has no password and
        // cannot log in.
        net.add_equivalence("FS1", "BOB", "SUPERVISOR");
        net.add_user("FS2", "QUILLBAY", Secret("qb-pw"));
        station("ws1");
    }
    // Every file the network and the workstation keep, as one text.
    std::string all_stored() const {
        std::string all;
        for (const auto& e : fs::recursive_directory_iterator(dir.path()))
            if (e.is_regular_file() && e.path().filename() != "ATTACH.EXE")
                all += dir.read(fs::relative(e.path(), dir.path()).string());
        return all;
    }
    // Counts the entries of the server's conn.qbn directory. That directory must exist, or the
    // iterator throws, and the name must be spelled as on disk, in upper case.
    std::size_t connection_records(const std::string& server) const {
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(host(server + "/conn.qbn")))
            ++n;
        return n;
    }
    ObjectId alice = 0;
};

TEST_F(ShellTest, LoginsRightAndWrong) {
    const Shell& sh = shell();
    ASSERT_TRUE(sh.present());
    EXPECT_GT(sh.station_number(), 0);
    struct Case {
        const char* server;
        const char* user;
        const char* password;
        bool ok;
    } cases[] = {
        {"FS1", "ALICE", "alice-pw-1", true},
        {"fs1", "alice", "alice-pw-1", true},  // names in any case
        {"FS1", "ALICE", "alice-pw-2", false},
        {"FS1", "ALICE", "ALICE-PW-1", false},  // the password's case counts
        {"FS1", "ALICE", "", false},
        {"FS1", "NOBODY", "alice-pw-1", false},
        {"FS1", "SUPERVISOR", "", false},       // no password set: no login at all
        {"FS2", "ALICE", "alice-pw-1", false},  // a user of another server
        {"FS9", "ALICE", "alice-pw-1", false},  // not a server of this network
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.server) + " " + c.user + " " + c.password);
        // Only success or failure is compared, so the cases do not fix which error code a refusal
        // gives.
        EXPECT_EQ(sh.attach_login(c.server, c.user, Secret(c.password)) == dos::kOk, c.ok);
        if (c.ok) {
            // Both cases that succeed are ALICE on FS1, one of them typed in lower case, so the
            // canonical names are expected whatever the spelling.
            EXPECT_EQ(sh.user_name(c.server), "ALICE");
            EXPECT_EQ(sh.slot_of(c.server), 1);
            EXPECT_EQ(sh.slot_server(1), "FS1");
            // Frees slot 1 again, which the next successful case expects to get.
            sh.detach(c.server);
        }
        // A failed login leaves no connection behind, here or on the server.
        EXPECT_EQ(sh.slot_of(c.server), 0);
        EXPECT_EQ(sh.user_name(c.server), "");
        // FS9 has no directory in which records could be counted. For the others object_name()
        // turns "fs1" into the directory's name FS1.
        if (std::string(c.server) != "FS9") {
            EXPECT_EQ(connection_records(*object_name(c.server)), 0u);
        }
    }
    // Nothing kept anywhere holds a password.
    const std::string stored = all_stored();
    // The passwords of BOB and QUILLBAY are looked for too, though they never log in here:
    // creating a user must not store the password either.
    for (const char* pw : {"alice-pw-1", "bob-pw", "qb-pw"})
        EXPECT_EQ(stored.find(pw), std::string::npos) << pw;
}

TEST_F(ShellTest, AllEightSlotsTakenFailsTheNext) {
    // Seven more servers, S3 to S9, which together with FS1 fill the eight slots.
    for (int i = 3; i <= 9; ++i) net.add_server("S" + std::to_string(i));
    const Shell& sh = shell();
    ASSERT_TRUE(sh.attach_login("FS1", "ALICE", Secret("alice-pw-1")) == dos::kOk);
    // Slots are handed out in order: FS1 has 1, S3 has 2, S4 has 3 and S5 has 4. Detaching S5
    // below therefore leaves slot 4 as the only free one.
    for (int i = 3; i <= 9; ++i) ASSERT_TRUE(sh.attach("S" + std::to_string(i))) << i;
    EXPECT_EQ(sh.attach_login("FS2", "QUILLBAY", Secret("qb-pw")), dos::kTooManyOpenFiles);
    // The refused login must not leave a partly made connection.
    EXPECT_EQ(sh.slot_of("FS2"), 0);
    sh.detach("S5");
    EXPECT_EQ(sh.attach_login("FS2", "QUILLBAY", Secret("qb-pw")), dos::kOk);
    EXPECT_EQ(sh.slot_of("FS2"), 4);    // the slot that came free
    EXPECT_EQ(sh.user_name("S3"), "");  // attached, not logged in
    EXPECT_EQ(sh.user_name("FS1"), "ALICE");
}

TEST_F(ShellTest, ServicesAnswerForTheConnectionOfEachServer) {
    const Shell& sh = shell();
    EXPECT_TRUE(sh.server_known("FS1"));  // before any connection: the server's own word
    EXPECT_FALSE(sh.server_known("FS3"));
    ASSERT_EQ(sh.attach_login("FS1", "ALICE", Secret("alice-pw-1")), dos::kOk);
    // FS2 has to be known although the workstation is attached only to FS1.
    EXPECT_TRUE(sh.server_known("FS2"));
    EXPECT_TRUE(sh.server_known("fs1"));
    EXPECT_FALSE(sh.server_known("FS3"));
    EXPECT_TRUE(sh.server_version_3("FS1"));
    EXPECT_FALSE(sh.server_version_3("FS2"));
    EXPECT_FALSE(sh.is_supervisor("FS1"));
    EXPECT_EQ(sh.default_server(), "FS1");

    auto me = sh.object_name("FS1", alice);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->name, "ALICE");
    EXPECT_EQ(me->type, kTypeUser);
    EXPECT_FALSE(sh.object_name("FS1", 0x7777));
    EXPECT_FALSE(sh.object_name("FS2", alice));  // not attached there

    const std::string mine = "FS1\\SYS:MAIL\\" + mail_directory_name(alice);
    // 0xDF is all eight bits except 0x20.
    EXPECT_EQ(sh.effective_rights(mine), 0xDF);  // RWCEFM and the open bit
    // The same directory reached through a drive letter must give the same rights as its server
    // path.
    dos::map_drive({'G', "", "\\", mine});
    EXPECT_EQ(sh.effective_rights("G:\\"), 0xDF);
    dos::unmap_drive('G');
    EXPECT_EQ(sh.effective_rights("FS1\\SYS:PUBLIC"), kRightRead | kRightSearch | kRightOpen);
    EXPECT_EQ(sh.effective_rights("FS1\\SYS:"), 0);
    EXPECT_EQ(sh.effective_rights("FS2\\SYS:PUBLIC"), 0);  // no connection
    // A local directory is outside any server's bindery: it gives every right when it exists and
    // none when it does not.
    EXPECT_EQ(sh.effective_rights("C:" + dir.path()), kAllRights);
    EXPECT_EQ(sh.effective_rights("C:" + dir.path() + "/none"), 0);

    // Adding a trustee takes parental rights there.
    EXPECT_FALSE(sh.add_trustee("ALICE", kTypeUser, "FS1\\SYS:PUBLIC", kAllRights));
    // The refused grant must have changed nothing.
    EXPECT_EQ(sh.effective_rights("FS1\\SYS:PUBLIC"), kRightRead | kRightSearch | kRightOpen);

    // The preferred connection is the caller's to set; requests leave it alone.
    ASSERT_EQ(sh.attach_login("FS2", "QUILLBAY", Secret("qb-pw")), dos::kOk);
    // FS1 holds slot 1 and FS2 took slot 2, so 2 selects FS2.
    ASSERT_EQ(sh.set_preferred(2), dos::kOk);
    EXPECT_EQ(sh.default_server(), "FS2");
    // Both requests go to FS1 while FS2 is preferred, and the preference must still be 2
    // afterwards.
    sh.user_name("FS1");
    sh.effective_rights("FS1\\SYS:PUBLIC");
    EXPECT_EQ(sh.preferred(), 2);
    // Slot 5 has no connection, so it cannot be preferred.
    EXPECT_EQ(sh.set_preferred(5), dos::kInvalidFunction);
    sh.detach("FS2");
    // Detaching the preferred server resets the preference to 0, which stands for none.
    EXPECT_EQ(sh.preferred(), 0);
    sh.detach("FS7");  // never attached: ignored

    // A supervisor equivalent holds every right and may grant.
    sh.detach("FS1");
    ASSERT_EQ(sh.attach_login("FS1", "BOB", Secret("bob-pw")), dos::kOk);
    EXPECT_TRUE(sh.is_supervisor("FS1"));
    EXPECT_EQ(sh.effective_rights("FS1\\SYS:"), kAllRights);
    EXPECT_TRUE(sh.add_trustee("ALICE", kTypeUser, "FS1\\SYS:PUBLIC", kRightWrite));
    EXPECT_EQ(sh.effective_rights("FS1\\SYS:PUBLIC"), kAllRights);
    // Read from the server's bindery, because the workstation is now BOB's. ALICE's new W joins
    // the R and F she has through EVERYONE, and the open bit comes with them.
    EXPECT_EQ(effective_rights(*net.bindery("FS1"), alice, "SYS:PUBLIC"),
              kRightRead | kRightWrite | kRightSearch | kRightOpen);
}

TEST_F(ShellTest, DriveDirectoryNamesTheServerPathOfAMappedDrive) {
    ASSERT_EQ(shell().attach_login("FS1", "BOB", Secret("bob-pw")), dos::kOk);
    // The directories must be there before the drive is mapped and entered.
    fs::create_directories(host("FS1/SYS/MHS/EXE"));
    dos::map_drive({'F', "", "\\", "FS1\\SYS:MHS"});
    ASSERT_EQ(dos::set_current_drive('F'), dos::kOk);
    // EXE is relative to the mapped root, so the expected path is the mapping SYS:MHS followed by
    // EXE.
    ASSERT_EQ(dos::change_directory("EXE"), dos::kOk);
    auto d = shell().drive_directory('F');
    ASSERT_TRUE(d);
    EXPECT_EQ(d->server, "FS1");
    EXPECT_EQ(d->volume_path, "SYS:MHS\\EXE");
    // C is a local drive and Q is not mapped; neither has a server path.
    EXPECT_FALSE(shell().drive_directory('C'));
    EXPECT_FALSE(shell().drive_directory('Q'));
    // Makes C current before F goes away, so that no later test starts on a drive that is gone.
    dos::set_current_drive('C');
    dos::unmap_drive('F');
}

}  // namespace
}  // namespace qb::netware
