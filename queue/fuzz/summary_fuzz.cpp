// A message of any bytes summarised and shown as qbq does: the lists, the
// header lines and the attachment names must survive anything.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/console.h"
#include "queue/codes.h"
#include "queue/summary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const qb::queue::Summary s = qb::queue::summarise(
        std::make_unique<qb::router::MemorySource>(bytes), {"", nullptr, true});
    if (s.size != size || s.body_offset > size) __builtin_trap();
    std::size_t shown = 0;
    for (const std::string& h : s.headers) {
        const std::string v = qb::dos::visible_text(h);
        for (char c : v) {
            if (static_cast<unsigned char>(c) < 0x20)
                __builtin_trap();  // no control reaches a line
        }
        shown += h.size();
    }
    if (shown > s.body_offset) __builtin_trap();
    for (const auto& r : s.recipients) (void)qb::dos::visible_text(r.text);
    (void)qb::queue::b_code_of(bytes);
    return 0;
}
