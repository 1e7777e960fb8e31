// Any bytes as GROUPS.DEF: group names of at most 255 characters without
// control bytes, each split into a first name of one word and a last name
// without outer or doubled blanks; the end of the file reached.
#include <cstdint>

#include "admin/fuzz/quiet.h"
#include "mhscon/names.h"

using namespace qb::mhscon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    GroupReader reader;
    qb::admin::fuzzing::check(
        reader.open(qb::admin::fuzzing::write_scratch(data, size, "GROUPS.DEF")) == qb::dos::kOk);
    std::size_t names = 0;
    for (std::string name; reader.next(name);) {
        qb::admin::fuzzing::check(name.size() <= kMaxFieldText && ++names <= size);
        for (unsigned char c : name) qb::admin::fuzzing::check(c >= 0x20);
        auto [first, last] = split_group_name(name);
        qb::admin::fuzzing::check(first.find(' ') == std::string::npos);
        qb::admin::fuzzing::check(last.find("  ") == std::string::npos);
        qb::admin::fuzzing::check(last.empty() || (last.front() != ' ' && last.back() != ' '));
        qb::admin::fuzzing::check(!first.empty() || last.find(' ') == std::string::npos);
    }
    return 0;
}
