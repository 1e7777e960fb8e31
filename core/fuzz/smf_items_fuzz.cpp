// Any bytes as a header value: items, address lists and numbers.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/errors.h"
#include "core/fuzz/fuzz_file.h"
#include "core/smf_items.h"

using namespace qb::core;
using fuzzing::check;

namespace {

// An empty part passes wherever it points, since it covers no bytes; any other must lie wholly
// within the value it was cut from.
bool inside(std::string_view part, std::string_view whole) {
    return part.empty() || (part.data() >= whole.data() &&
                            part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view value(reinterpret_cast<const char*>(data), size);
    std::size_t n = 0;
    ItemCursor items(value);
    while (auto item = items.next()) {
        check(inside(*item, value));
        // Stops a cursor that does not advance: a value of three bytes may give four items at
        // most.
        check(++n <= size + 1);
    }
    check(item_count(value) == n);
    // item_at counts from 0: of three items, number 2 exists and number 3 does not.
    if (n > 0) check(item_at(value, n - 1).has_value() && !item_at(value, n).has_value());
    (void)parse_number(value);

    std::string_view list = value;
    std::string address;
    try {
        // One above the length, so the first address only has to leave the list no longer than it
        // was, and each later one must shorten it. That also ends the loop.
        std::size_t before = list.size() + 1;
        while (next_address(list, address)) {
            check(address.size() < kMaxAddress);
            check(list.size() < before);  // every address takes something off
            before = list.size();
        }
    } catch (const RunTimeError& e) {
        // Bad brackets and an address that is too long are the only errors a list may raise.
        check(e.number() == kErrAddressBrackets || e.number() == kErrAddressTooLong);
    }
    return 0;
}
