// The rebuild through NETDIR.NEW, the MHS lock, and both on a server.
#include <gtest/gtest.h>

#include <filesystem>

#include "admin/program.h"
#include "mhscon/netdir.h"
#include "mhscon/tests/netdir_tables.h"
#include "platform/netware/tests/network_fixture.h"
#include "platform/programs/tests/run.h"

namespace qb::mhscon {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::entry;
using testing::error_code;
using testing::host_record;
using testing::NetdirTest;
using testing::records_of;
using testing::typed;
using testing::user_record;

// A record read back: "name" for an old record carried through, "name+"
// for one built from a name entry.
std::string shown(const NetdirRecord& r) {
    // The name starts at byte 1, after the type. The length is bounded to eight because a name
    // that fills its field need not have a zero after it.
    const std::string name(reinterpret_cast<const char*>(r.data() + 1),
                           strnlen(reinterpret_cast<const char*>(r.data() + 1), 8));
    // The test's user_record fills the tail of a record with its own offsets, so 127 in the last
    // byte means the record was copied whole from the old table.
    return name + (r[127] == 127 ? "" : "+");
}

TEST_F(NetdirTest, RebuildMergesOldUsersWithTheNameList) {
    struct Case {
        bool old_table;
        std::vector<std::string> old_users;
        std::vector<std::string> names;
        std::vector<std::string> want;
    };
    // Both inputs are in name order and the result is their merge. With ANNA, CARL in the table
    // and BERT, CARL in the list, ANNA stays, BERT is new, and CARL, which is in both, keeps its
    // old record and so carries no plus.
    const Case cases[] = {
        {true, {"ANNA", "CARL"}, {"BERT", "CARL"}, {"ANNA", "BERT+", "CARL"}},
        {true, {"ZED"}, {"AL", "BO"}, {"AL+", "BO+", "ZED"}},
        {true, {"AL"}, {"AL", "BO", "CY"}, {"AL", "BO+", "CY+"}},
        {true, {"bob"}, {"BOB"}, {"BOB+", "bob"}},  // names compare as bytes, as written
        {true, {}, {"A"}, {"A+"}},
        {false, {}, {"A", "B"}, {"A+", "B+"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.front());
        // Each case starts from an empty mail directory, so the last one, without an old table,
        // does not find the table of the case before it.
        fs::remove_all(t / "MAIL");
        fs::create_directories(t / "MAIL/PUBLIC");
        if (c.old_table) {
            // The old host, gateway and application records give way to the
            // templates; a damaged record holding 255 ends nothing.
            std::string old = bytes_of({host_record("OLD", "ADM"), typed(kGatewayRecord, "GW"),
                                        typed(kEndOfTable, "BAD")});
            for (const auto& u : c.old_users) old += bytes_of({user_record(u, {"MHS"})});
            table(old + bytes_of({typed(kApplicationRecord, "APP")}));
        }
        NameList names;
        for (const auto& n : c.names) names.push_back(entry(n, "First", n));
        rebuild_table(mail, names, "HOST1");
        const auto got = records_of(table());
        // The three extra records are the host record in front and the gateway and application
        // records at the end.
        ASSERT_EQ(got.size(), c.want.size() + 3);
        EXPECT_EQ(got.front(), host_setup_template("HOST1"));
        std::vector<std::string> users;
        // Visits the users alone: with six records these are 1 to 3. The bound is written as a sum
        // because a size minus 2 would wrap round for a table with fewer than two records.
        for (std::size_t i = 1; i + 2 < got.size(); ++i) {
            users.push_back(shown(got[i]));
            // The plus is only a mark of shown and has to come off before the name is used to
            // build the expected record. An old record must match byte for byte, tail included; a
            // new one must be what user_record_of makes.
            const std::string name =
                got[i][127] == 127 ? users.back() : users.back().substr(0, users.back().size() - 1);
            EXPECT_EQ(got[i], got[i][127] == 127 ? user_record(name, {"MHS"})
                                                 : user_record_of(name, "First " + name));
        }
        EXPECT_EQ(users, c.want);
        EXPECT_EQ(got[got.size() - 2], gateway_record_template());
        EXPECT_EQ(got.back(), application_record_template());
        EXPECT_FALSE(fs::exists(t / "MAIL/PUBLIC/NETDIR.NEW"));
        EXPECT_FALSE(netdir().is_open());
    }
}

// The new table is written to NETDIR.NEW and takes the old one's place by a rename, so a failure
// at any step tried here must leave NETDIR.TAB byte for byte as it was and no NETDIR.NEW behind.
TEST_F(NetdirTest, ARebuildThatFailsLeavesTheOldTableWhole) {
    const std::string old =
        bytes_of({host_record("H", "ADM"), user_record("ANNA"), user_record("CARL")});
    table(old);
    const NameList names{entry("BERT", "Bert"), entry("DORA", "Dora")};
    struct Case {
        const char* fault;
        int error;         // the program error, or -1 for a stop
        const char* stop;  // the stop's text
    };
    // Trouble with NETDIR.NEW comes out as a program error, while an old table that cannot be read
    // is a stop with a text. The -1 sends that case to the other check below.
    const Case cases[] = {
        {"create=1~NETDIR.NEW", 5, ""},
        {"write=3~NETDIR.NEW", 101, ""},
        {"write=6~NETDIR.NEW", 101, ""},
        {"flush=1~NETDIR.NEW", 101, ""},
        {"rename=1~NETDIR.NEW", 5, ""},
        {"read=2~NETDIR.TAB", -1, "<timed>Could not read NETDIR.TAB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        testing::fault(c.fault);
        if (c.error >= 0)
            EXPECT_EQ(error_code([&] { rebuild_table(mail, names, "H"); }), c.error);
        else
            EXPECT_EQ(stop([&] { rebuild_table(mail, names, "H"); }), c.stop);
        // The fault has to be off before the table is read back for the comparison, and a table
        // still open after a stop is closed so that the next case starts afresh.
        testing::fault(nullptr);
        if (netdir().is_open()) netdir().close();
        EXPECT_EQ(table(), old);
        EXPECT_FALSE(fs::exists(t / "MAIL/PUBLIC/NETDIR.NEW"));
    }
    // The same call without a fault now succeeds, so the failures left nothing that blocks a later
    // rebuild. The seven records are the host, ANNA, BERT, CARL, DORA, the gateway and the
    // application.
    rebuild_table(mail, names, "H");
    EXPECT_EQ(records_of(table()).size(), 7u);
}

TEST_F(NetdirTest, NoLockThroughALocalHandle) {
    table(bytes_of({host_record("H", "ADM")}));
    t.write("MAIL/PUBLIC/MHS.LCK", "");
    // On a local path the lock file is opened but no byte of it is locked, and the update is
    // allowed all the same. lock_file_open and locked therefore answer different questions.
    ASSERT_TRUE(netdir().open_for_update(table_path(), lock_path()));
    EXPECT_TRUE(netdir().lock_file_open());
    EXPECT_FALSE(netdir().locked());
    // A second handle proves it from outside: it could not lock byte 0 if the table's own handle
    // held it.
    auto other = dos::open(lock_path(), dos::kReadWrite | dos::kDenyNone);
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(other->lock(0, 1), dos::kOk);
    netdir().close();
    EXPECT_FALSE(netdir().lock_file_open());
}

TEST_F(NetdirTest, UpdateFindsEveryNameMhsUserRegistered) {
    // MHS keeps its users in name order, so the forward search finds them
    // all, whatever order they were registered in.
    fs::create_directories(t / "MHS/EXE");
    fs::create_directories(t / "MHS/MAIL/PUBLIC");
    // No argument names the mail directory. Started from MHS/EXE, the program keeps its table in
    // MHS/MAIL/PUBLIC of the same tree, which is where the test reads it.
    fs::create_symlink(std::string(QB_BIN) + "/mhsuser", t / "MHS/EXE/MHSUSER.EXE");
    const std::string mhsuser = t / "MHS/EXE/MHSUSER.EXE";
    // The host and its administrator have to be set up before users can be registered. The -S
    // value given here is the one read_host_setup must find again.
    ASSERT_EQ(programs::run(mhsuser, {"-X00", "-HHOST1", "-UADMIN", "-SSV"}).code, 0);
    for (const char* name : {"BOB", "ZED", "ANN", "JSMITH"})
        ASSERT_EQ(programs::run(mhsuser, {"-X01", std::string("-U") + name, "-AQB", "-SSV",
                                          "-OQUILLBAY", "-V"})
                      .code,
                  0);
    const std::string mhs_mail = dos::dos_path_of_host(t / "MHS/MAIL");
    EXPECT_EQ(read_host_setup(mhs_mail).admin_s_value, "SV");
    ASSERT_TRUE(netdir().open_for_update(netdir_table_path(mhs_mail), netdir_lock_path(mhs_mail)));
    // The updates go in name order, the order of the table, because the search runs forward.
    for (const char* name : {"ANN", "BOB", "JSMITH", "ZED"})
        update_user_record(name, std::string("Full ") + name);
    netdir().close();
    const auto got = records_of(t.read("MHS/MAIL/PUBLIC/NETDIR.TAB"));
    std::vector<std::string> users;
    for (const auto& r : got)
        if (r[0] == kDirectoryUserRecord)
            users.push_back(read_field(r, kUserName) + "|" + read_field(r, slot_field(0)) + "|" +
                            read_field(r, kFullName));
    // ADMIN has a user record of its own but was neither registered for QB nor updated, so its
    // slot and full name stay empty. Full names are stored in capitals: Full ANN comes back as
    // FULL ANN.
    EXPECT_EQ(users, (std::vector<std::string>{"ADMIN||", "ANN|QB|FULL ANN", "BOB|QB|FULL BOB",
                                               "JSMITH|QB|FULL JSMITH", "ZED|QB|FULL ZED"}));
}

// MHS on FS1 (the default server) and on FS2, SUPERVISOR logged in to both.
class NetdirServerTest : public ::testing::Test, public netware::testing::NetworkFixture {
  protected:
    void SetUp() override {
        for (const char* s : {"FS1", "FS2"}) {
            net.set_password(s, "SUPERVISOR", netware::Secret("super"));
            fs::create_directories(host(std::string(s) + "/SYS/MHS/MAIL/PUBLIC"));
        }
        station("ws");
        ASSERT_TRUE(login("FS1", "SUPERVISOR", "super"));
        ASSERT_TRUE(login("FS2", "SUPERVISOR", "super"));
        // The two tables differ in host and user, so a rebuild that reached the wrong server would
        // show in the contents.
        write(kMail1, bytes_of({host_record("H1", "ADM"), user_record("ANNA")}));
        write(kMail2, bytes_of({host_record("H2", "ADM"), user_record("ZED")}));
    }
    void TearDown() override {
        // Run inside halt_code so that a stop raised while closing ends there and does not take
        // the test program with it.
        if (netdir().is_open()) testing::halt_code([] { netdir().close(); });
    }
    std::string public_dir(const std::string& mail) const {
        // Takes the first three characters as the server name, which fits FS1 and FS2 and no
        // longer name.
        return host(mail.substr(0, 3) + "/SYS/MHS/MAIL/PUBLIC/");
    }
    void write(const std::string& mail, const std::string& bytes) const {
        // The file helpers take paths relative to the network's directory, so its path and the
        // slash after it are cut off the front.
        dir.write(public_dir(mail).substr(dir.path().size() + 1) + "NETDIR.TAB", bytes);
    }
    std::string read(const std::string& mail) const {
        return dir.read(public_dir(mail).substr(dir.path().size() + 1) + "NETDIR.TAB");
    }
    std::string lock_path(const std::string& mail) const { return netdir_lock_path(mail); }

    static constexpr const char* kMail1 = "FS1\\SYS:MHS\\MAIL";
    static constexpr const char* kMail2 = "FS2\\SYS:MHS\\MAIL";
    testing::CaptureConsole console;
};

TEST_F(NetdirServerTest, UpdateHoldsByteZeroOfTheLockFileUntilClosed) {
    dir.write(public_dir(kMail1).substr(dir.path().size() + 1) + "MHS.LCK", "");
    // This handle plays the other station for the whole test. It must be a network handle, since a
    // local one shows no lock conflict here.
    auto other = dos::open(lock_path(kMail1), dos::kReadWrite | dos::kDenyNone);
    ASSERT_TRUE(other.ok() && other->on_network());

    ASSERT_TRUE(netdir().open_for_update(netdir_table_path(kMail1), lock_path(kMail1)));
    EXPECT_TRUE(netdir().locked());
    EXPECT_EQ(other->lock(0, 1), dos::kLockViolation);
    EXPECT_EQ(other->lock(1, 1), dos::kOk);  // only byte 0
    update_user_record("ANNA", "Anna");
    netdir().close();
    EXPECT_FALSE(netdir().lock_file_open());
    // Taking the lock proves that closing gave it back. It is then kept on purpose: it is what
    // makes the next open_for_update fail.
    EXPECT_EQ(other->lock(0, 1), dos::kOk);
    EXPECT_EQ(testing::records_of(read(kMail1))[1], user_record("ANNA", {"QB"}, "Anna"));

    // Someone else holds it: refused, nothing left open.
    EXPECT_FALSE(netdir().open_for_update(netdir_table_path(kMail1), lock_path(kMail1)));
    EXPECT_FALSE(netdir().is_open());
    EXPECT_FALSE(netdir().lock_file_open());
    EXPECT_EQ(other->unlock(0, 1), dos::kOk);

    // No table: refused, the lock given back. The exit hook closes what is left open.
    EXPECT_FALSE(netdir().open_for_update(netdir_table_path("FS1\\SYS:MAIL"), lock_path(kMail1)));
    EXPECT_FALSE(netdir().lock_file_open());
    EXPECT_EQ(other->lock(0, 1), dos::kOk);
    EXPECT_EQ(other->unlock(0, 1), dos::kOk);
    install_netdir_exit_hook();
    // Left open on purpose, so that the exit procedures have both a table to close and a lock to
    // give back.
    ASSERT_TRUE(netdir().open_for_update(netdir_table_path(kMail1), lock_path(kMail1)));
    admin::run_exit_procedures();
    EXPECT_FALSE(netdir().is_open());
    EXPECT_EQ(other->lock(0, 1), dos::kOk);

    // No lock file: the update goes ahead without one.
    other->close();
    fs::remove(public_dir(kMail1) + "MHS.LCK");
    // A missing lock file is no refusal, unlike one whose byte 0 is held by somebody else.
    ASSERT_TRUE(netdir().open_for_update(netdir_table_path(kMail1), lock_path(kMail1)));
    EXPECT_FALSE(netdir().lock_file_open());
    netdir().close();
}

TEST_F(NetdirServerTest, RebuildStaysOnTheTablesOwnServer) {
    // The server-less name would name FS1's table; FS2's own is the one rebuilt.
    rebuild_table(kMail2, {entry("BERT", "Bert")}, "H2");
    EXPECT_EQ(read(kMail1), bytes_of({host_record("H1", "ADM"), user_record("ANNA")}));
    const auto got = testing::records_of(read(kMail2));
    // The host, the new BERT, the old ZED, the gateway and the application record.
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], user_record_of("BERT", "Bert"));
    EXPECT_EQ(got[2], user_record("ZED"));

    // The same rebuild on the default server, so neither direction can pass by always picking one
    // server.
    rebuild_table(kMail1, {entry("BERT", "Bert")}, "H1");
    EXPECT_EQ(testing::records_of(read(kMail1)).size(), 5u);
    EXPECT_FALSE(fs::exists(public_dir(kMail1) + "NETDIR.NEW"));
}

}  // namespace
}  // namespace qb::mhscon
