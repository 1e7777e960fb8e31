// The header rule over any bytes, cut into blocks at places the input
// chooses: the result must not depend on the cuts, only CRs may go, and
// once the header part has ended every byte must come through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/smftidy/smftidy.h"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

std::string tidy(const char* data, std::size_t size, std::size_t step) {
    qb::smftidy::HeaderRule rule;
    std::string out(size, '\0');
    std::size_t kept = 0;
    for (std::size_t at = 0; at < size; at += step) {
        const std::size_t n = size - at < step ? size - at : step;
        kept += rule.feed(data + at, n, out.data() + kept);
    }
    out.resize(kept);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = bytes[0] % 17 + 1;
    const char* data = reinterpret_cast<const char*>(bytes + 1);
    const std::size_t n = size - 1;
    const std::string whole = tidy(data, n, n == 0 ? 1 : n);
    check(tidy(data, n, step) == whole);
    check(tidy(whole.data(), whole.size(), step) == whole);  // a tidied message stays as it is
    // Walk input and output side by side: a byte that went is a CR of the
    // header part; the header ends at the second LF with only CRs between.
    std::size_t out = 0;
    int lfs = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = data[i];
        if (lfs < 2 && c == '\r') continue;
        check(out < whole.size() && whole[out] == c);
        ++out;
        if (lfs < 2) lfs = c == '\n' ? lfs + 1 : 0;
    }
    check(out == whole.size());
    return 0;
}
