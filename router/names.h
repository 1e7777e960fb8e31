// Text and name helpers shared by the router's parts.
#pragma once
#include <string>
#include <string_view>

namespace qb::router {

std::string to_lower(std::string_view s);
bool equal_nocase(std::string_view a, std::string_view b);
// <0, 0, >0 like stricmp.
int compare_nocase(std::string_view a, std::string_view b);

// A found host name that would be read as a path reaching elsewhere (a
// separator or a drive colon): no DOS name looks like that, so it is passed over.
bool holds_path_syntax(std::string_view name);

// dir + "\" + name (no doubled separator).
std::string join(std::string_view dir, std::string_view name);

// A name that can stand as one directory entry without reaching elsewhere:
// 1 to 8 DOS name characters, no extension, no device name. Used for the
// user part of an address, which becomes a directory under users\.
bool is_plain_dos_name(std::string_view name);
// A DOS file name "name[.ext]" (8.3) made of DOS name characters, no device
// name. Used for attachment tokens, which become names in a parcel directory.
bool is_dos_file_name(std::string_view name);

}  // namespace qb::router
