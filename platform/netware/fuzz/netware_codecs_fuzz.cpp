// The network's text files as an attacker may leave them: the bindery, the
// shell state and a connection record. Whatever decodes must encode back to
// a text that decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/netware/bindery.h"
#include "platform/netware/rights.h"
#include "platform/netware/server.h"
#include "platform/netware/station.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qb::netware;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto b = decode_bindery(text)) {
        auto again = decode_bindery(encode_bindery(*b));
        if (!again || !(*again == *b)) __builtin_trap();
        RightsIndex index(*b);
        for (const auto& o : b->objects) index.effective(o.id, "SYS:A\\B");
    }
    if (auto s = decode_shell(text)) {
        auto again = decode_shell(encode_shell(*s));
        if (!again || !(*again == *s)) __builtin_trap();
    }
    if (auto c = decode_connection(text)) {
        auto again = decode_connection(encode_connection(*c));
        if (!again || again->station != c->station || again->user != c->user) __builtin_trap();
    }
    return 0;
}
