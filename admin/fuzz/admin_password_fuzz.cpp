// Any bytes as PW.QBS: a password of at most 255 characters, or none for a
// file shorter than 512 bytes; a decoded password encodes back to itself.
#include <cstdint>

#include "admin/fuzz/quiet.h"
#include "admin/password.h"

using namespace qb::admin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto p = read_password_file(fuzzing::write_scratch(data, size, "PW.QBS"));
    fuzzing::check(p.has_value() == (size >= kPasswordFileSize));
    if (p) {
        fuzzing::check(p->reveal().size() <= kMaxPassword);
        PasswordFile again = encode_password(*p, data + kPasswordFileSize / 2);
        fuzzing::check(decode_password(again) == *p);
    }
    return 0;
}
