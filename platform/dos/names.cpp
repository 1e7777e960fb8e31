/*
 * Compares, hashes, checks and builds DOS names as plain text, without touching the disk or
 * keeping state between calls. The name cache files a name under name_hash and confirms a hit with
 * same_name, so two names that same_name calls equal must also hash alike; a change to case
 * folding has to reach both. The validity checks rest on is_name_char and is_device_name, and
 * dos_file_name_for uses the same two to turn free text into a name.
 */
#include "platform/dos/names.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qb::dos {

std::string to_upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = fold_upper(c);
    return out;
}

std::string to_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = fold_lower(c);
    return out;
}

// Orders by lower-cased bytes taken as unsigned, so bytes from 0x80 up sort after ASCII. When one
// name is a prefix of the other, the shorter comes first.
int compare_nocase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(fold_lower(a[i]));
        const auto cb = static_cast<unsigned char>(fold_lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // From the end: paths compared are mostly in one directory.
    for (std::size_t i = a.size(); i-- > 0;)
        if (a[i] != b[i] && fold_lower(a[i]) != fold_lower(b[i])) return false;
    return true;
}

std::uint64_t name_hash(std::string_view name) {
    // Eight folded bytes at a time: within each byte, an ASCII capital
    // (0x41..0x5A, high bit clear) gains 0x20; no sum carries into the next.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull;
    const auto folded = [](std::uint64_t w) {
        const std::uint64_t low = w & ~kHigh;
        // The high bit of a byte in from_a means "at least A", in past_z "beyond Z": 'A' gives
        // 0x41 + 0x3F = 0x80, 'Z' gives 0x5A + 0x25 = 0x7F, and '[' gives 0x80.
        const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;
        const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
        // ~w leaves out bytes that had their high bit set, or 0xC1 would pass for 'A'. The
        // surviving 0x80 shifted right by two is the 0x20 to add.
        return w | ((from_a & ~past_z & ~w & kHigh) >> 2);
    };
    const auto mix = [](std::uint64_t h, std::uint64_t w) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        return h ^ (h >> 29);
    };
    // Seeding with the length keeps a short name apart from the same name followed by zero bytes,
    // which fill the last word alike.
    std::uint64_t h = 0xCBF29CE484222325ull ^ name.size();
    const char* p = name.data();
    std::size_t n = name.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h, folded(w));
    }
    if (n > 0 && name.size() >= 8) {
        // The last eight bytes, those already taken shifted out.
        std::uint64_t w;
        // This reads back into bytes already mixed, so it needs a name of eight or more. With 11
        // bytes, n is 3: bytes 3 to 10 load, and a shift by 40 bits leaves 8 to 10.
        std::memcpy(&w, p + n - 8, 8);
        h = mix(h, folded(w >> (8 * (8 - n))));
    } else if (n > 0) {
        std::uint64_t w = 0;  // little-endian, as the whole words load
        for (std::size_t k = 0; k < n; ++k)
            w |= std::uint64_t{static_cast<unsigned char>(p[k])} << (8 * k);
        h = mix(h, folded(w));
    }
    h *= 0xFF51AFD7ED558CCDull;
    // Brings high bits down, since the cache's table picks a slot from the low bits.
    return h ^ (h >> 32);
}

bool is_name_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    static constexpr std::string_view kExtra = "!#$%&'()-@^_`{}~";
    return kExtra.find(c) != std::string_view::npos;
}

// Directory and extension don't count: "C:\TMP\NUL.TXT" is a device. COM and LPT need exactly one
// digit from 1 to 9, so "COM10" is not.
bool is_device_name(std::string_view name) {
    const std::size_t cut = name.find_last_of("\\/:");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    const std::string base = to_lower(name.substr(0, name.find('.')));
    static constexpr std::array<std::string_view, 5> kDevices = {"con", "prn", "aux", "nul",
                                                                 "clock$"};
    if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) return true;
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) &&
           base[3] >= '1' && base[3] <= '9';
}

namespace {

bool all_name_chars(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_name_char);
}

}  // namespace

bool is_plain_dos_name(std::string_view name) {
    return !name.empty() && name.size() <= 8 && all_name_chars(name) && !is_device_name(name);
}

// Splits at the first dot; a second one lands in the extension and is refused there, as
// is_name_char takes no dot. "READ." fails too, for its empty extension.
bool is_dos_file_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !all_name_chars(base) || is_device_name(base))
        return false;
    if (dot == std::string_view::npos) return true;
    const std::string_view ext = name.substr(dot + 1);
    return !ext.empty() && ext.size() <= 3 && all_name_chars(ext);
}

bool holds_path_syntax(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

// Splits at the last dot, so "my report.final.text" becomes "MYREPORT.TEX".
std::string dos_file_name_for(std::string_view wanted, std::string_view fallback) {
    const std::size_t cut = wanted.find_last_of("\\/:");
    if (cut != std::string_view::npos) wanted.remove_prefix(cut + 1);
    const std::size_t dot = wanted.rfind('.');
    auto keep = [](std::string_view part, std::size_t most) {
        std::string out;
        for (char c : part) {
            if (out.size() == most) break;
            if (is_name_char(c)) out += fold_upper(c);
        }
        return out;
    };
    std::string base = keep(wanted.substr(0, dot), 8);
    const std::string ext =
        dot == std::string_view::npos ? std::string() : keep(wanted.substr(dot + 1), 3);
    if (base.empty()) base = keep(fallback, 8);
    if (base.empty()) base = "FILE";
    // Tested after the fallbacks, which could name a device themselves. Cutting to seven leaves
    // room for the underscore within eight.
    if (is_device_name(base)) base = "_" + base.substr(0, 7);
    return ext.empty() ? base : base + "." + ext;
}

// No separator follows a colon: "C:" and "X" give "C:X", relative to the drive's current
// directory, where "C:\X" would mean its root.
std::string join_path(std::string_view dir, std::string_view name) {
    const bool separate = !dir.empty() && !is_separator(dir.back()) && dir.back() != ':';
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    if (separate) out.push_back('\\');
    out.append(name);
    return out;
}

}  // namespace qb::dos
