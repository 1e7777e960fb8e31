// Message bytes through INDROP3's scan and rewrite: no crash, no read past
// the input, and the new message always begins with its version line.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "router/events.h"
#include "router/reader.h"
#include "tools/indrop3/rewrite.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    qb::router::EventLog log{qb::router::EventLog::Console{}};
    log.set_quiet(true);
    qb::router::MessageReader reader(log, "", "", "");
    if (!reader.inspect_from(std::make_unique<qb::router::MemorySource>(bytes))) return 0;
    const qb::indrop3::ScannedMessage m = qb::indrop3::scan(reader);
    if (m.result != qb::indrop3::Scan::kOk) return 0;
    std::vector<std::string> names(m.attachments.size(), "NEWNAME1");
    std::string out;
    const bool ok = qb::indrop3::rewrite(reader, m, {"A @ B (Member One)", "C @ D (Two)"}, names,
                                         [&](std::string_view s) {
                                             out.append(s);
                                             return true;
                                         });
    if (!ok || out.rfind(qb::indrop3::kVersionLine, 0) != 0) std::abort();
    return 0;
}
