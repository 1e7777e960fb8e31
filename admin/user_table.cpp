/*
 * Turns user records into fixed 256-byte blocks and back, and reads and writes the files that hold
 * them. Writing encodes all records into one string and hands it to write_file_whole, while
 * UserTableReader fetches one block at a time and decodes it. The Field constants are the single
 * description of the layout, shared by put() and take(). The path file goes through the same
 * whole-file write and the shared line reader.
 */
#include "admin/user_table.h"

#include <cstdio>

#include "admin/text.h"
#include "admin/text_file.h"

namespace qb::admin {
namespace {

struct Field {
    std::size_t offset;
    std::size_t room;  // characters after the length byte (the rest of the room stays zero)
    std::size_t max;   // characters the content may have
};

// Each field is a length byte and its room, and the next begins right after: 11+1+33 is 45,
// 45+1+64 is 110, 110+1+64 is 175. The full name ends the record at 176+1+79, which is 256.
constexpr Field kShortName{11, 33, 8};
constexpr Field kUserDirectory{45, 64, 64};
constexpr Field kMailbox{110, 64, 64};
constexpr std::size_t kServices = 175;
constexpr Field kFullName{176, 79, 48};

// Cuts text to the field and writes nothing behind it, so the caller must pass a zeroed record.
void put(UserRecordBytes& b, Field f, std::string_view text) {
    std::size_t n = std::min(text.size(), f.max);
    b[f.offset] = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) b[f.offset + 1 + i] = static_cast<std::uint8_t>(text[i]);
}

std::string take(const UserRecordBytes& b, Field f) {
    // The limit keeps a length byte of up to 255 from reading into the following fields or past
    // the record.
    std::size_t n = std::min<std::size_t>(b[f.offset], f.max);
    return std::string(reinterpret_cast<const char*>(&b[f.offset + 1]), n);
}

}  // namespace

UserRecordBytes encode_user_record(const UserRecord& r) {
    UserRecordBytes b{};
    put(b, kShortName, r.short_name);
    put(b, kUserDirectory, r.user_directory);
    put(b, kMailbox, r.mailbox_directory);
    b[kServices] = r.services ? 1 : 0;
    put(b, kFullName, r.full_name);
    return b;
}

UserRecord decode_user_record(const UserRecordBytes& b) {
    UserRecord r;
    r.short_name = take(b, kShortName);
    r.user_directory = take(b, kUserDirectory);
    r.mailbox_directory = take(b, kMailbox);
    r.services = b[kServices] != 0;
    r.full_name = take(b, kFullName);
    return r;
}

std::string user_directory_of(std::string_view home_server, std::uint32_t object_id) {
    if (object_id == 0) return {};
    // A 32-bit ID has at most 8 hex digits, so 16 bytes leave room for the closing zero.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", object_id);
    return cut(std::string(home_server) + "\\SYS:MAIL\\" + hex, kUserDirectory.max);
}

std::string mailbox_directory_of(std::string_view mail_directory, std::string_view short_name) {
    // The cut falls at the end, so with a long mail directory the "\QB" goes first.
    return cut(std::string(mail_directory) + "\\USERS\\" + std::string(short_name) + "\\QB",
               kMailbox.max);
}

std::string full_name_of(std::string_view first, std::string_view last) {
    if (last.empty()) return std::string(first);
    if (first.empty()) return std::string(last);
    return std::string(first) + " " + std::string(last);
}

dos::Error write_user_table(std::string_view path, const std::vector<UserRecord>& records) {
    std::string bytes;
    bytes.reserve(records.size() * kUserRecordSize);
    for (const auto& r : records) {
        UserRecordBytes b = encode_user_record(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return write_file_whole(path, bytes);
}

dos::Error UserTableReader::open(std::string_view path) {
    auto f = dos::open(path, dos::kRead | dos::kCompat);
    if (!f) return f.error();
    file_ = std::move(*f);
    error_ = dos::kOk;
    return dos::kOk;
}

bool UserTableReader::next(UserRecord& record) {
    UserRecordBytes b;
    std::size_t have = 0;
    // One read may bring fewer bytes than asked for, so reading goes on until the record is full.
    while (have < b.size()) {
        auto got = file_.read(b.data() + have, b.size() - have);
        if (!got) {
            error_ = got.error();
            return false;
        }
        // The file ended, perhaps within a record. The part read is dropped, record stays
        // untouched and error_ is not set.
        if (*got == 0) return false;
        have += *got;
    }
    record = decode_user_record(b);
    return true;
}

dos::Error UserTableReader::rewind() {
    auto at = file_.seek(0, dos::Whence::kStart);
    return at ? dos::kOk : at.error();
}

dos::Error write_path_file(std::string_view path, std::string_view data_directory) {
    return write_file_whole(path, std::string(data_directory) + "\r\n");
}

dos::Error read_path_file(std::string_view path, std::string& data_directory) {
    // The line comes back without its CR LF, so it equals the text given to write_path_file if
    // that had no line end or Ctrl-Z and at most 255 characters.
    return read_first_line(path, data_directory, kMaxText);
}

}  // namespace qb::admin
