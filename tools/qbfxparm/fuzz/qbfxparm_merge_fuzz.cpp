// The merge over any bytes: FAXLINK.INI, a zero byte, QBFXPARM.DAT, a zero
// byte, the host value. Nothing of the old file may be lost that the
// parameters do not replace: every header line stays, and so does every
// line whose key no parameter line has.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "admin/text_file.h"
#include "tools/qbfxparm/merge.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::multiset<std::string> lines_of(std::string_view bytes) {
    qb::admin::TextReader r;
    r.open_bytes(bytes);
    std::multiset<std::string> out;
    for (std::string line; r.next(line, static_cast<std::size_t>(-1));) out.insert(line);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(bytes), size);
    const std::size_t a = all.find('\0');
    const std::string_view ini = all.substr(0, a);
    std::string_view dat, host = "HUB";
    if (a != std::string_view::npos) {
        dat = all.substr(a + 1);
        const std::size_t b = dat.find('\0');
        if (b != std::string_view::npos) {
            host = dat.substr(b + 1, 8);
            dat = dat.substr(0, b);
        }
    }
    const std::string merged = qb::qbfxparm::merge_bytes(ini, dat, host);
    check(merged.empty() || merged.ends_with("\r\n"));
    std::set<std::string_view> replaced;
    const auto params = lines_of(dat);
    for (const std::string& p : params) replaced.insert(qb::qbfxparm::key_of(p));
    const auto out = lines_of(merged);
    std::map<std::string, std::size_t> kept;
    for (const std::string& l : lines_of(ini)) {
        const std::string_view key = qb::qbfxparm::key_of(l);
        const bool header = !l.empty() && l[0] == '[';
        if (header || (!replaced.contains(key) && key != qb::qbfxparm::kHostKey)) ++kept[l];
    }
    for (const auto& [line, n] : kept) check(out.count(line) >= n);
    return 0;
}
