// The gateway user table QBNETDIR.TAB (256-byte records, one per
// registered name) and the path file QBPATH.TXT (one line: the Quillbay
// data directory). Both are written under a temporary name and put in
// place whole, so a gateway driver on another station reads the old file
// or the new one.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file.h"

namespace qb::admin {

inline constexpr std::string_view kUserTableName = "QBNETDIR.TAB";
inline constexpr std::string_view kPathFileName = "QBPATH.TXT";
inline constexpr std::size_t kUserRecordSize = 256;

struct UserRecord {
    std::string short_name;         // at most 8 characters
    std::string user_directory;     // empty for groups and names not local users
    std::string mailbox_directory;  // at most 64
    bool services = false;          // written, read by no program
    std::string full_name;          // at most 48
};

using UserRecordBytes = std::array<std::uint8_t, kUserRecordSize>;

UserRecordBytes encode_user_record(const UserRecord& record);
// Texts longer than their field (a damaged length byte) are cut to it.
UserRecord decode_user_record(const UserRecordBytes& bytes);

// home server + "\SYS:MAIL\" + the object ID in upper-case hex without
// leading zeros; empty for ID 0.
std::string user_directory_of(std::string_view home_server, std::uint32_t object_id);
// mail directory + "\USERS\" + short name + "\QB", at most 64 characters.
std::string mailbox_directory_of(std::string_view mail_directory, std::string_view short_name);
// First and last name joined by a blank, or whichever is not empty.
std::string full_name_of(std::string_view first, std::string_view last);

// Writes the whole table afresh at path (an existing file is replaced).
dos::Error write_user_table(std::string_view path, const std::vector<UserRecord>& records);

// Reads records in file order to the end; a trailing part record is not one.
class UserTableReader {
  public:
    dos::Error open(std::string_view path);
    // false at the end, or on a read failure (error() tells which).
    bool next(UserRecord& record);
    // Back to the first record.
    dos::Error rewind();
    dos::Error error() const { return error_; }
    void close() { file_.close(); }

  private:
    dos::File file_;
    dos::Error error_ = dos::kOk;
};

// QBPATH.TXT: the data directory and CR LF, put in place whole.
dos::Error write_path_file(std::string_view path, std::string_view data_directory);
// Its first line (at most 255 characters).
dos::Error read_path_file(std::string_view path, std::string& data_directory);

}  // namespace qb::admin
