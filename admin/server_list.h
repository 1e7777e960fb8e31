// Server list files (MHSSRVRS.TXT, XSERVERS.TXT): one line per server of
// the Quillbay network, [name "="] path [tag ...], with ";" comments.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qb::admin {

inline constexpr std::string_view kServerListName = "MHSSRVRS.TXT";
inline constexpr std::string_view kOtherServerListName = "XSERVERS.TXT";
inline constexpr std::size_t kMaxServers = 100;
inline constexpr std::size_t kServerNameRoom = 48;
inline constexpr std::size_t kServerPathRoom = 64;
inline constexpr int kExitUnknownTag = 100;

struct ServerEntry {
    std::string name;  // at most 48 characters
    std::string path;  // the server's Quillbay data directory, at most 64
};

struct ServerList {
    std::vector<ServerEntry> entries;
    // Number (from 1) of the last entry with each tag, 0 for none.
    int xusers = 0;
    int remote = 0;
    int xgroups = 0;
};

// A line as the reader sees it before splitting: blanks and case folded,
// "/" made "\", the "\" after ":" dropped, two blanks appended and folded.
std::string normalize_server_line(std::string_view line);

// Reads a server list. A file that cannot be opened gives an empty list.
// An unknown tag prints "Fatal error reading file" and the tag and halts
// with exit code 100; a 101st entry is program error 201; a read failure
// is the program error of the read.
ServerList read_server_list(std::string_view path);

}  // namespace qb::admin
