/*
 * Folds and compares text without regard to ASCII case, and decides whether a string may stand as
 * a DOS name. Both name checks rest on the same character table and device test. No state is kept
 * between calls.
 */
#include "router/names.h"

#include <algorithm>
#include <array>

#include "platform/dos/path.h"

namespace qb::router {

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Characters DOS accepts in a file name besides letters and digits. Bytes
// above 127 are left out on purpose: their case folding differs by code page.
bool is_name_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // The dot, the blank and the path separators are absent, so a name holding one fails the
    // checks built on this table.
    static constexpr std::string_view kExtra = "!#$%&'()-@^_`{}~";
    return kExtra.find(c) != std::string_view::npos;
}

bool all_name_chars(std::string_view s) {
    return std::all_of(s.begin(), s.end(), is_name_char);
}

bool is_device_name(std::string_view base) {
    static constexpr std::array<std::string_view, 5> kDevices = {"con", "prn", "aux", "nul",
                                                                 "clock$"};
    const std::string b = to_lower(base);
    if (std::find(kDevices.begin(), kDevices.end(), b) != kDevices.end()) return true;
    // com1 to com9 and lpt1 to lpt9 match; com0 and com10 do not.
    return b.size() == 4 && (b.starts_with("com") || b.starts_with("lpt")) && b[3] >= '1' &&
           b[3] <= '9';
}

}  // namespace

std::string to_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

int compare_nocase(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes above 127 sort after the letters even where char is
        // signed.
        const auto ca = static_cast<unsigned char>(lower(a[i]));
        const auto cb = static_cast<unsigned char>(lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // Here one text is the start of the other, and the shorter sorts first: Ab before abc.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    return compare_nocase(a, b) == 0;
}

std::string join(std::string_view dir, std::string_view name) {
    return qb::dos::join_path(dir, name);
}

bool holds_path_syntax(std::string_view name) {
    return name.find_first_of("\\/:") != std::string_view::npos;
}

bool is_plain_dos_name(std::string_view name) {
    return !name.empty() && name.size() <= 8 && all_name_chars(name) && !is_device_name(name);
}

bool is_dos_file_name(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    // The device test looks at the part before the dot, so aux.txt is refused just as aux is.
    if (base.empty() || base.size() > 8 || !all_name_chars(base) || is_device_name(base)) {
        return false;
    }
    if (dot == std::string_view::npos) return true;
    const std::string_view ext = name.substr(dot + 1);
    // The dot is no name character, so a.b.c fails with the extension b.c; a name ending in a dot
    // fails with an empty one.
    return !ext.empty() && ext.size() <= 3 && all_name_chars(ext);
}

}  // namespace qb::router
