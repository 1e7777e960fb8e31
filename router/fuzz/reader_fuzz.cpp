// The message reader over arbitrary bytes: indexing, header values, the
// tokenizer and address parsing must survive anything.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "router/address.h"
#include "router/reader.h"

// Each input is loaded as one message from memory. The log has an empty console and no file, so
// events raised while reading print nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static qb::router::EventLog log(qb::router::EventLog::Console{});
    qb::router::MessageReader reader(log, "snd", "c:\\m\\snd", "c:\\m\\parcel");
    reader.set_current_file("fuzz");
    const bool loaded = reader.load_from(std::make_unique<qb::router::MemorySource>(bytes));
    // Tested apart from loaded, so the index of a refused message is checked too whenever a source
    // is still held.
    if (reader.source() != nullptr) {
        for (const auto& h : reader.headers()) {
            if (h.end() > bytes.size()) __builtin_trap();  // the index stays inside the file
            if (auto value = reader.read_value(h)) {
                qb::router::Tokenizer tokens(*value);
                while (auto t = tokens.next()) (void)qb::router::parse_address(*t);
            }
        }
        if (reader.body_offset() > bytes.size()) __builtin_trap();
    }
    // A message that loads must have at least one recipient and a valid sender; anything else
    // counts as a crash.
    if (loaded && (reader.recipients().empty() || !reader.sender() || reader.sender()->invalid)) {
        __builtin_trap();
    }
    reader.release();
    return 0;
}
