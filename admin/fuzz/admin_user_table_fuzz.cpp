// Any bytes as QBNETDIR.TAB: every whole record read, each field within
// its room, and a record written from what was read reads back the same.
#include <cstdint>

#include "admin/fuzz/quiet.h"
#include "admin/user_table.h"

using namespace qb::admin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UserTableReader reader;
    fuzzing::check(reader.open(fuzzing::write_scratch(data, size, "QBNETDIR.TAB")) == qb::dos::kOk);
    std::size_t records = 0;
    UserRecord r;
    while (reader.next(r)) {
        ++records;
        fuzzing::check(r.short_name.size() <= 8 && r.user_directory.size() <= 64 &&
                       r.mailbox_directory.size() <= 64 && r.full_name.size() <= 48);
        UserRecord back = decode_user_record(encode_user_record(r));
        fuzzing::check(back.short_name == r.short_name && back.user_directory == r.user_directory &&
                       back.mailbox_directory == r.mailbox_directory &&
                       back.full_name == r.full_name && back.services == r.services);
    }
    fuzzing::check(reader.error() == qb::dos::kOk && records == size / kUserRecordSize);
    reader.close();
    return 0;
}
