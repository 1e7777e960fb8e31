/*
 * Checks the byte layout of user table records, the reading and replacing of the table file, and
 * the one-line path file. The layout test works on encoded records in memory. The file tests hand
 * DOS paths to the code and then look at the raw bytes in a temporary directory. Write failures
 * are brought about through the QB_FAULT variable, and the old table must survive them.
 */
#include "admin/user_table.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/fault.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;

// Takes the length byte at its word, without a limit, so it is used only on records as encoded,
// before the test damages one.
std::string text_at(const UserRecordBytes& b, std::size_t offset) {
    return std::string(reinterpret_cast<const char*>(&b[offset + 1]), b[offset]);
}

TEST(UserTable, RecordsKeepTheirFieldsAtTheirOffsets) {
    UserRecord group{"SALES", user_directory_of("FS1", 0),
                     mailbox_directory_of("FS1\\SYS:MHS\\MAIL", "SALES"), false,
                     full_name_of("Sales", "")};
    // The full name comes to 65 characters here, "John " and 60 more, to go past the limit of 48.
    UserRecord user{"JOHN", user_directory_of("FS1", 0x001A0003),
                    mailbox_directory_of("FS1\\SYS:MHS\\MAIL", "JOHN"), true,
                    full_name_of("John", std::string(60, 'S'))};
    UserRecordBytes g = encode_user_record(group), u = encode_user_record(user);
    EXPECT_EQ(g[45], 0);  // a group has no user directory
    EXPECT_EQ(text_at(g, 110), "FS1\\SYS:MHS\\MAIL\\USERS\\SALES\\QB");
    EXPECT_EQ(text_at(u, 11), "JOHN");
    EXPECT_EQ(text_at(u, 45), "FS1\\SYS:MAIL\\1A0003");
    EXPECT_EQ(u[175], 1);
    // "John " uses 5 of the 48 characters, which leaves 43 for the last name.
    EXPECT_EQ(text_at(u, 176), "John " + std::string(43, 'S'));  // cut to 48
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(u[i], 0);
    // The name's text fills bytes 177 to 224, so everything from 225 to the end of the record must
    // be zero.
    for (std::size_t i = 177 + 48; i < kUserRecordSize; ++i) EXPECT_EQ(u[i], 0) << i;
    EXPECT_EQ(full_name_of("", "Smith"), "Smith");
    // 60 characters and the 11 of "\USERS\X\QB" make 71, cut to 64.
    EXPECT_EQ(mailbox_directory_of(std::string(60, 'M'), "X").size(), 64u);

    // A damaged length byte reads no further than the field's text.
    u[11] = 200;
    u[45] = 255;
    UserRecord back = decode_user_record(u);
    // The length 200 is capped at 8 and 255 at 64. Only sizes are compared, because the characters
    // past the real text are zero bytes.
    EXPECT_EQ(back.short_name.size(), 8u);
    EXPECT_EQ(back.user_directory.size(), 64u);
    EXPECT_EQ(decode_user_record(g).mailbox_directory, group.mailbox_directory);
}

TEST(UserTable, WrittenWholeReadInOrderAndReplacedWhole) {
    TempDir t;
    std::string path = dos::dos_path_of_host(t / "QBNETDIR.TAB");
    std::vector<UserRecord> records{{"ANN", "FS1\\SYS:MAIL\\7", "M\\USERS\\ANN\\QB", false, "Ann"},
                                    {"BOB", "", "M\\USERS\\BOB\\QB", false, "Bob"}};
    ASSERT_EQ(write_user_table(path, records), dos::kOk);
    EXPECT_EQ(t.read("QBNETDIR.TAB").size(), 2 * kUserRecordSize);
    // Adds 16 bytes after the two whole records. The reader must stop there as at a normal end,
    // with no error.
    t.write("QBNETDIR.TAB", t.read("QBNETDIR.TAB") + "part of a record");

    UserTableReader reader;
    ASSERT_EQ(reader.open(path), dos::kOk);
    std::vector<std::string> names;
    UserRecord r;
    while (reader.next(r)) names.push_back(r.short_name + "|" + r.user_directory);
    EXPECT_EQ(reader.error(), dos::kOk);
    EXPECT_EQ(names, (std::vector<std::string>{"ANN|FS1\\SYS:MAIL\\7", "BOB|"}));
    ASSERT_EQ(reader.rewind(), dos::kOk);
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.short_name, "ANN");

    // A reader holding the old table keeps reading it whole while the new one goes in.
    ASSERT_EQ(write_user_table(path, {records[1]}), dos::kOk);
    // The reader stands at byte 256, where the new one-record table already ends, so this record
    // can only come from the old file.
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.short_name, "BOB");
    reader.close();
    EXPECT_EQ(t.read("QBNETDIR.TAB").size(), kUserRecordSize);
    EXPECT_FALSE(std::filesystem::exists(t / "QBNETDIR.TMP"));
}

TEST(UserTable, AFailedWriteLeavesTheOldTable) {
    TempDir t;
    std::string path = dos::dos_path_of_host(t / "QBNETDIR.TAB");
    ASSERT_EQ(write_user_table(path, {{"ANN", "", "Q", false, "Ann"}}), dos::kOk);
    std::string before = t.read("QBNETDIR.TAB");
    for (const char* fault : {"write=1", "flush=1", "rename=1"}) {
        setenv("QB_FAULT", fault, 1);
        // reset_faults follows each change of QB_FAULT, the setting and the clearing, before the
        // next file call.
        dos::reset_faults();
        EXPECT_NE(write_user_table(path, {{"BOB", "", "Q", false, "Bob"}}), dos::kOk) << fault;
        unsetenv("QB_FAULT");
        dos::reset_faults();
        EXPECT_EQ(t.read("QBNETDIR.TAB"), before) << fault;
        EXPECT_FALSE(std::filesystem::exists(t / "QBNETDIR.TMP")) << fault;
    }
}

TEST(PathFile, HoldsOneLineEndedByCrLf) {
    TempDir t;
    std::string path = dos::dos_path_of_host(t / "QBPATH.TXT");
    ASSERT_EQ(write_path_file(path, "FS1\\SYS:QB"), dos::kOk);
    EXPECT_EQ(t.read("QBPATH.TXT"), "FS1\\SYS:QB\r\n");
    std::string line;
    ASSERT_EQ(read_path_file(path, line), dos::kOk);
    EXPECT_EQ(line, "FS1\\SYS:QB");
    // A bare LF ends the line as well, and what follows the first line is ignored.
    t.write("QBPATH.TXT", "FS2\\SYS:QB\nsecond line\n");
    ASSERT_EQ(read_path_file(path, line), dos::kOk);
    EXPECT_EQ(line, "FS2\\SYS:QB");
    EXPECT_NE(read_path_file(dos::dos_path_of_host(t / "NONE.TXT"), line), dos::kOk);
}

}  // namespace
}  // namespace qb::admin
