/*
 * Checks the NETDIR.TAB code from single fields up to whole-user updates. A test writes a table
 * from prepared records, drives it through the one object that netdir() returns, and compares the
 * bytes afterwards. That object keeps its open state and position from call to call, so a test has
 * to close it before the next open. Misuse and DOS failures end in a stop, whose text stop() hands
 * back for comparison. The later tests build on the basic reads and writes: finding the host
 * setup, then changing a user's application slots and full name.
 */
#include "mhscon/netdir.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "mhscon/tests/netdir_tables.h"
#include "platform/dos/path.h"

namespace qb::mhscon {
namespace {

using testing::bytes_of;
using testing::host_record;
using testing::NetdirTest;
using testing::raw;
using testing::Slots;
using testing::typed;
using testing::user_record;

// A field is stored in the case given and upper-cased only on reading, so the raw bytes and the
// value read are checked separately.
TEST_F(NetdirTest, FieldsAreCutAtTheFirstZeroAndUpperCased) {
    NetdirRecord r{};
    write_field(r, kUserName, "jsmithlonger");
    EXPECT_EQ(raw(r, 1, 9), std::string("jsmithlo\0", 9));  // cut to 8, zero after
    EXPECT_EQ(read_field(r, kUserName), "JSMITHLO");
    // Puts a zero over the "i" of "jsmithlo": the bytes behind it stay in the record, but reading
    // ends there and gives JSM.
    r[4] = 0;
    EXPECT_EQ(read_field(r, kUserName), "JSM");
    // The full name starts at byte 10 and holds 25 characters, bytes 10 to 34, so byte 35 shows
    // whether 30 characters ran over.
    write_field(r, kFullName, std::string(30, 'f'));
    EXPECT_EQ(read_field(r, kFullName), std::string(25, 'F'));
    EXPECT_EQ(r[35], 0);  // the next field untouched
    EXPECT_EQ(netdir_table_path("FS1\\SYS:MHS\\MAIL"), "FS1\\SYS:MHS\\MAIL\\PUBLIC\\NETDIR.TAB");
    EXPECT_EQ(netdir_lock_path("X"), "X\\PUBLIC\\MHS.LCK");
    EXPECT_EQ(netdir_new_path("X"), "X\\PUBLIC\\NETDIR.NEW");
}

// Each template is compared over its whole length, so a stray byte between the listed fields fails
// as surely as a wrong field.
TEST_F(NetdirTest, TemplatesHoldTheirBytesAndZerosElsewhere) {
    struct Case {
        NetdirRecord record;
        // Pairs of byte offset and the text expected there; an offset not covered by a pair must
        // hold zero.
        std::vector<std::pair<std::size_t, std::string>> set;
    };
    // Some literals are split because a \x escape takes every hex digit after it: "\x04FACSYS" in
    // one piece would read FAC as part of the number.
    const Case cases[] = {
        {host_setup_template("HOST1"),
         {{0, std::string(1, '\0')},
          {1,
           "\x1A"
           "HOST1"},
          {21, "Host \"HOSTNAME\""},
          {46, "Admin"},
          {55, "generic"},
          {64, "DISABLED"},
          {73, "\x01"},
          {75, "\x01"},
          {89, "QB"},
          {92, "B"},
          {98,
           "\x60\x09"
           "AAAAAAAAAA"},
          {115, "\x01"},
          {117, "FHOSTNAME"}}},
        {user_record_of("JSMITH", "John Smith"),
         {{0, "\x02JSMITH"}, {10, "John Smith"}, {46, "QB"}}},
        {gateway_record_template(),
         {{0,
           "\x04"
           "FACSYS"},
          {12, "Facsys Gateway"}}},
        {application_record_template(),
         {{0, "\x09QB"},
          {10, "The Quillbay"},
          {45, "\x8F"},
          {48,
           "\x04"
           "F\x01"}}},
    };
    for (const Case& c : cases) {
        NetdirRecord want{};
        for (const auto& [at, text] : c.set)
            std::copy(text.begin(), text.end(), want.begin() + static_cast<std::ptrdiff_t>(at));
        // The type byte is printed on failure, as it tells the four templates apart.
        EXPECT_EQ(raw(c.record, 0, kNetdirRecordSize), raw(want, 0, kNetdirRecordSize))
            << int(c.record[0]);
    }
    // First and last name are joined by one blank, which falls away when either is empty. The
    // result is cut to the field's 25 characters: "Maximiliane " takes 12, leaving 13 for
    // "Oberhausen-Rh".
    EXPECT_EQ(netdir_full_name(testing::entry("SALES", "Sales")), "Sales");
    EXPECT_EQ(netdir_full_name(testing::entry("S", "", "Smith")), "Smith");
    EXPECT_EQ(netdir_full_name(testing::entry("MO", "Maximiliane", "Oberhausen-Rheinfelden")),
              "Maximiliane Oberhausen-Rh");
}

TEST_F(NetdirTest, EveryMisuseIsATimedStop) {
    // The table exists on disk, so the stops below come from the object not being open and not
    // from a missing file.
    table(bytes_of({host_record("H", "ADM")}));
    NetdirRecord r{};
    EXPECT_EQ(stop([&] { netdir().read(r); }), "<timed>Attempt to read unopened NETDIR.TAB");
    EXPECT_EQ(stop([&] { netdir().write(r); }), "<timed>Attempt to write to unopened NETDIR.TAB");
    EXPECT_EQ(stop([] { netdir().backspace(); }),
              "<timed>Attempt to backspace unopened NETDIR.TAB file");
    EXPECT_EQ(stop([] { netdir().close(); }), "<timed>Attempt to close unopened NETDIR.TAB");
    // From here on the table is open for reading only, which turns the same write into a different
    // stop.
    ASSERT_TRUE(netdir().open_for_reading(table_path()));
    EXPECT_EQ(stop([&] { netdir().write(r); }),
              "<timed>Attempt to write to NETDIR.TAB without write access");
    EXPECT_EQ(stop([&] { netdir().open_for_reading(table_path()); }),
              "<timed>Attempt to open NETDIR.TAB while already open");
    EXPECT_EQ(stop([&] { netdir().open_for_update(table_path(), lock_path()); }),
              "<timed>Attempt to open NETDIR.TAB while already open");
    EXPECT_TRUE(netdir().is_open());  // the refused opens left the table open
    netdir().close();
    EXPECT_EQ(table(), bytes_of({host_record("H", "ADM")}));
}

// The fault is set after the open and cleared before the close, so only the calls inside the
// lambda can meet it.
TEST_F(NetdirTest, DosFailuresAreTimedStops) {
    table(bytes_of({host_record("H", "ADM"), user_record("ADM")}));
    const std::string before = table();
    struct Case {
        const char* fault;
        const char* text;
    };
    const Case cases[] = {
        {"read=1~NETDIR.TAB", "<timed>Could not read NETDIR.TAB"},
        {"write=1~NETDIR.TAB", "<timed>Unable to write full NETDIR.TAB record!"},
        {"seek=1~NETDIR.TAB", "<timed>Could not seek file position!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(netdir().open_for_update(table_path(), lock_path()));
        testing::fault(c.fault);
        // One sequence serves all three faults: the read fails at once in the first case, while
        // the write is reached only when the read and the backspace have worked.
        EXPECT_EQ(stop([] {
                      NetdirRecord r;
                      netdir().read(r);
                      netdir().backspace();
                      netdir().write(r);
                  }),
                  c.text);
        testing::fault(nullptr);
        netdir().close();
        EXPECT_EQ(table(), before);
    }
    // A table that is not there is no stop: the open returns false and leaves the choice to the
    // caller.
    EXPECT_FALSE(netdir().open_for_reading(netdir_table_path(dos::dos_path_of_host(t / "NONE"))));
}

TEST_F(NetdirTest, RecordsCountAndBackspaceStopsAtTheStart) {
    table(bytes_of({host_record("H", "ADM"), user_record("ANN")}) + "part");
    ASSERT_TRUE(netdir().open_for_update(table_path(), lock_path()));
    EXPECT_EQ(netdir().access(), NetdirAccess::kReadWrite);
    netdir().backspace();  // at 0: stays, positioned at byte 0
    EXPECT_EQ(netdir().record_counter(), 0u);
    NetdirRecord r;
    EXPECT_TRUE(netdir().read(r));
    EXPECT_EQ(r[0], kHostSetupRecord);
    EXPECT_TRUE(netdir().read(r));
    EXPECT_EQ(read_field(r, kUserName), "ANN");
    EXPECT_FALSE(netdir().read(r));  // a part record is the end
    EXPECT_EQ(r[0], kEndOfTable);
    // The read that met the part record counts too: two whole records and the failed try make 3.
    EXPECT_EQ(netdir().record_counter(), 3u);
    // Two steps back take the counter from 3 to 1, the start of the second record, so BOB replaces
    // ANN and the trailing "part" stays where it was.
    netdir().backspace();
    netdir().backspace();
    netdir().write(user_record("BOB"));
    netdir().close();
    EXPECT_EQ(netdir().record_counter(), 0u);
    EXPECT_EQ(table(), bytes_of({host_record("H", "ADM"), user_record("BOB")}) + "part");
}

// The host setup record names the administrator, whose own user record then supplies the S value,
// so either record missing is a stop with its own text.
TEST_F(NetdirTest, HostSetupGivesHostAdministratorAndItsSValue) {
    struct Case {
        std::string bytes;
        std::string stop;  // "" when it reads
    };
    const Case cases[] = {
        {"", "<timed>No host setup record in NETDIR.TAB"},
        {std::string(127, 'x'), "<timed>No host setup record in NETDIR.TAB"},
        {bytes_of({host_record("H", "ADM")}),
         "<timed>Could not find MHS administrative user in NETDIR.TAB"},
        // The name must be a directory user record's.
        {bytes_of({host_record("H", "ADM"), typed(kGatewayRecord, "ADM")}),
         "<timed>Could not find MHS administrative user in NETDIR.TAB"},
    };
    for (const Case& c : cases) {
        table(c.bytes);
        EXPECT_EQ(stop([&] { read_host_setup(mail); }), c.stop) << c.bytes.size();
        if (netdir().is_open()) netdir().close();  // the exit hook's work
    }

    // Found among the users, wherever it stands; fields read upper-cased.
    table(bytes_of({host_record("host1", "adm"), user_record("ANN", {}, "", "wrong"),
                    typed(kGatewayRecord, "X"), typed(kEndOfTable, "ADM"),
                    user_record("ADM", {}, "", "sv1")}));
    // ANN's S value and the two records of other types must be passed over. A record typed
    // kEndOfTable inside the file neither ends the search nor matches, though it bears the name
    // ADM.
    HostSetup setup = read_host_setup(mail);
    EXPECT_EQ(setup.host_name, "HOST1");
    EXPECT_EQ(setup.admin_user, "ADM");
    EXPECT_EQ(setup.admin_s_value, "SV1");
    EXPECT_FALSE(netdir().is_open());

    // No table: nothing read, nothing stopped.
    std::filesystem::remove(t / "MAIL/PUBLIC/NETDIR.TAB");
    setup = read_host_setup(mail);
    EXPECT_TRUE(setup.host_name.empty() && setup.admin_user.empty() && setup.admin_s_value.empty());
}

// With MHS or an empty slot first, QB goes to slot 1 and the others move down, provided slot 5 is
// free. Behind another name QB takes the first empty slot. An old QB further down is taken out
// beforehand, which frees its place: MHS,QB,A,B,C becomes QB,MHS,A,B,C although all five were in
// use.
TEST_F(NetdirTest, UpdatePutsQbAmongTheSlots) {
    struct Case {
        Slots in;
        Slots out;
        bool rewritten;  // slots written back upper-cased; else left as they were
    };
    const Case cases[] = {
        {{"MHS"}, {"QB", "MHS"}, true},
        {{"MHS", "A", "B", "C", "D"}, {"MHS", "A", "B", "C", "D"}, true},  // slot 5 in use
        {{"mhs", "a", "b", "c", "d"}, {"MHS", "A", "B", "C", "D"}, true},
        {{"XYZ", "", "QB"}, {"XYZ", "QB", ""}, true},
        {{"A", "B", "C", "D", "QB"}, {"A", "B", "C", "D", "QB"}, true},
        {{"a", "b", "c", "d", "e"}, {"a", "b", "c", "d", "e"}, false},  // no room
        {{"qb", "mhs"}, {"qb", "mhs"}, false},                          // QB already first
        {{"mhs", "x", "qb"}, {"QB", "MHS", "X"}, true},
        {{"MHS", "QB", "A", "B", "C"}, {"QB", "MHS", "A", "B", "C"}, true},
        {{"", "A"}, {"QB", "", "A"}, true},
        {{}, {"QB"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in[0] + "," + c.in[1] + "," + c.in[2] + "," + c.in[3] + "," + c.in[4]);
        NetdirRecord before = user_record("ANN", c.in);
        // Where the names going in and out are equal, as with MHS,A,B,C,D, this byte alone tells a
        // rewritten slot from an untouched one.
        before[kSlotsOffset + 7] = 'z';  // past the zero of slot 1: dropped when rewritten
        table(bytes_of({host_record("H", "ADM"), before}));
        ASSERT_TRUE(netdir().open_for_update(table_path(), lock_path()));
        update_user_record("ANN", "Ann Example");
        netdir().close();
        const auto after = testing::records_of(table());
        ASSERT_EQ(after.size(), 2u);
        // The full name is expected in every case, also where the slots are left alone.
        NetdirRecord want = user_record("ANN", c.out, "Ann Example");
        // The 45 bytes are the five slots of nine bytes each, taken over with their case and the
        // stray z.
        if (!c.rewritten)
            std::copy_n(before.begin() + kSlotsOffset, 45, want.begin() + kSlotsOffset);
        EXPECT_EQ(raw(after[1], 0, kNetdirRecordSize), raw(want, 0, kNetdirRecordSize));
    }
}

// All updates run within one open, and the names are asked for in the order they stand in the
// table.
TEST_F(NetdirTest, UpdateFindsNamesForwardAndKeepsAGivenFullName) {
    const std::string start =
        bytes_of({host_record("H", "ADM"), user_record("ANNA", {"MHS"}),
                  user_record("ann", {"MHS"}), typed(kGatewayRecord, "BOB"),
                  user_record("BOB", {"X"}, "Robert B"), user_record("CARL", {"MHS"}, "", "s")});
    table(start);
    ASSERT_TRUE(netdir().open_for_update(table_path(), lock_path()));
    update_user_record("ANN", "Ann A");  // ANNA is not ANN; "ann" is
    // Passes over the gateway record of the same name. BOB already has a full name, so "Robert B"
    // stays and only the slots change: QB follows X.
    update_user_record("BOB", "Bob B");
    // The full name is cut to 25 characters and keeps its lower case; the S value "s" behind it
    // must survive.
    update_user_record("CARL", std::string(30, 'c'));
    update_user_record("DAVE", "Dave");  // not there: nothing changes
    netdir().close();
    const std::string want =
        bytes_of({host_record("H", "ADM"), user_record("ANNA", {"MHS"}),
                  user_record("ann", {"QB", "MHS"}, "Ann A"), typed(kGatewayRecord, "BOB"),
                  user_record("BOB", {"X", "QB"}, "Robert B"),
                  user_record("CARL", {"QB", "MHS"}, std::string(25, 'c'), "s")});
    EXPECT_EQ(table(), want);
}

}  // namespace
}  // namespace qb::mhscon
