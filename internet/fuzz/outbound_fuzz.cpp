// The outbound conversion over any SMF bytes: no crash, and the Internet
// message it makes has no header that the SMF text slipped in, and every
// envelope address passes the address check.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "internet/outbound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static const qb::internet::AddressMap map(
        qb::internet::parse_settings("Domain = qb.example\nLocal-workgroup = HUB\n", "inet",
                                     "C:/p"),
        {});
    qb::internet::outbound::SmfMessage smf;
    if (!qb::internet::outbound::parse_smf(bytes, smf)) return 0;
    std::vector<qb::internet::outbound::Attachment> attachments;
    const std::string name(smf.value("Attachment-name").substr(0, 40));
    if (!name.empty())
        attachments.push_back({name, std::string(smf.value("Attachment-date")), "x"});
    const qb::internet::outbound::Conversion c =
        qb::internet::outbound::convert(smf, attachments, map);
    for (const std::string& r : c.recipients)
        if (!qb::internet::is_safe_addr_spec(r)) __builtin_trap();
    if (!c.envelope_sender.empty() && !qb::internet::is_safe_addr_spec(c.envelope_sender))
        __builtin_trap();
    // The header block ends at the first empty line; none of its lines may
    // be a header the conversion does not write.
    const std::size_t end = c.message.find("\n\n");
    if (end == std::string::npos) __builtin_trap();
    for (std::size_t at = 0; at < end;) {
        std::size_t next = c.message.find('\n', at);
        const std::string line = c.message.substr(at, next - at);
        at = next + 1;
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
        const std::string header = line.substr(0, line.find(':'));
        static const char* known[] = {"From",
                                      "Sender",
                                      "To",
                                      "Cc",
                                      "Subject",
                                      "Date",
                                      "Message-Id",
                                      "Importance",
                                      "MIME-Version",
                                      "Content-Type",
                                      "Content-Transfer-Encoding"};
        bool ok = false;
        for (const char* k : known) ok = ok || header == k;
        if (!ok) __builtin_trap();
    }
    return 0;
}
