// The inbound conversion over any bytes: bounded time, no crash, and either
// a set-aside or an SMF message the router reads with the envelope's
// recipient, a sender and every parcel under a safe DOS name.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "internet/inbound.h"
#include "platform/dos/names.h"
#include "router/reader.h"

namespace {

std::string smf_address_of(const qb::internet::Mailbox& m) {
    // Hostile on purpose: the display and the address as they came.
    return m.address.empty() ? std::string() : "X @ INET {" + m.address + "} (" + m.name + ")";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qb::internet::InboundEnvelope envelope{
        {"JSMITH @ QB"}, {"", "s@example.org"}, smf_address_of, {}};
    qb::internet::Limits limits;
    limits.message_size = 1u << 20;
    limits.parts = 32;
    limits.header_size = 8192;
    limits.depth = 6;
    const auto c = qb::internet::convert_message(bytes, envelope, limits, {});
    if (!c.message) {
        if (c.set_aside.empty()) __builtin_trap();
        return 0;
    }
    const std::string& smf = c.message->text;
    const std::size_t blank = smf.find("\r\n\r\n");
    if (blank == std::string::npos) __builtin_trap();
    for (std::size_t at = 0; at < blank;) {
        const std::size_t end = smf.find("\r\n", at);
        if (end - at + 2 >= 527) __builtin_trap();  // read on as a header of its own
        const std::string_view line(smf.data() + at, end - at);
        if (line.find_first_of("\r\n") != std::string_view::npos) __builtin_trap();
        at = end + 2;
    }
    static qb::router::EventLog log(qb::router::EventLog::Console{});
    qb::router::MessageReader reader(log, "inet", "c:\\m\\in", "c:\\m\\iparcel");
    reader.set_current_file("fuzz");
    if (!reader.load_from(std::make_unique<qb::router::MemorySource>(smf))) __builtin_trap();
    if (reader.recipients().size() != 1 || reader.recipients()[0].user != "JSMITH")
        __builtin_trap();
    if (reader.attachments().size() != c.message->parcels.size()) __builtin_trap();
    for (std::size_t i = 0; i < c.message->parcels.size(); ++i) {
        const auto& p = c.message->parcels[i];
        if (!qb::dos::is_dos_file_name(p.parcel_name)) __builtin_trap();
        if (reader.attachments()[i].parcel_name != p.parcel_name) __builtin_trap();
    }
    reader.release();
    return 0;
}
