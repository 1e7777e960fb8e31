// The DOS name rules, in one place: separators, case folding, 8.3 names,
// device names, and joining a directory and a name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::dos {

// "\" and "/" both separate.
inline bool is_separator(char c) {
    return c == '\\' || c == '/';
}

// Case folding as DOS does it for names: ASCII letters only (bytes above 127
// fold differently by code page, so they are left as they are).
inline char fold_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
inline char fold_lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
// <0, 0, >0 like stricmp.
int compare_nocase(std::string_view a, std::string_view b);
// Whether two names are the same DOS name (compared without regard to case).
bool same_name(std::string_view a, std::string_view b);
// A hash that is equal for names that are the same DOS name.
std::uint64_t name_hash(std::string_view name);

// Characters DOS accepts in a file name: letters, digits and !#$%&'()-@^_`{}~.
bool is_name_char(char c);
// CON, PRN, AUX, NUL, CLOCK$, COM1..COM9, LPT1..LPT9, in any case; an
// extension does not help ("NUL.TXT" is NUL), and neither does a directory.
bool is_device_name(std::string_view name);

// 1 to 8 name characters, no extension, not a device.
bool is_plain_dos_name(std::string_view name);
// "name[.ext]": 1 to 8 name characters, a 1 to 3 character extension, not a
// device.
bool is_dos_file_name(std::string_view name);
// A found host name that would read as a path reaching elsewhere (a
// separator or a drive colon): no DOS name looks like that.
bool holds_path_syntax(std::string_view name);

// A DOS file name made from any wanted name (a file name from outside):
// only what follows the last separator or drive colon, the name characters
// of the part before the last dot (at most 8, upper case) and of the part
// after it (at most 3); a device name gains a leading "_", and a name left
// empty becomes fallback. The result always passes is_dos_file_name.
std::string dos_file_name_for(std::string_view wanted, std::string_view fallback = "FILE");

// dir, a "\" unless it is empty or already ends in a separator or ":", and name.
std::string join_path(std::string_view dir, std::string_view name);

}  // namespace qb::dos
