// INDROP, the program of the Quillbay gateway: one pass over every file
// server of the installation, starting the outbound translator on the
// server's outgoing notes and, for each registered name with waiting mail,
// the inbound translator or the group distribution program.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "admin/user_table.h"

namespace qb::gateway {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFatal = 1;

// Rights asked for with Access.
inline constexpr std::uint8_t kServerRights = 0x45;    // read, open, search
inline constexpr std::uint8_t kOutboundRights = 0xDF;  // all but parental
inline constexpr std::uint8_t kMailboxRights = 0x8A;   // write, create, modify
inline constexpr std::size_t kPathRoom = 64;

// path cut back n levels (its last character never counts) and suffix, at most 64.
std::string cut_back(std::string_view path, int levels, std::string_view suffix);

// The text for a program start that failed with a DOS error.
std::string_view start_failure_text(int dos_error);

// The own directory of a program started under path: its directory part,
// upper case, "\" for "/".
std::string own_directory_of(std::string_view program_path);

// The switch that names the server's user table to INDROP1, so that it can
// tell who wrote each note (see outbound/authors.h).
std::string user_table_switch(std::string_view server_path);

// The command tails: sw is "/E " or empty, abs the address book subdirectory.
std::string indrop1_tail(std::string_view sw, std::string_view user_table,
                         std::string_view outbound, std::string_view send_queue,
                         std::string_view abs);
std::string indrop2_tail(std::string_view sw, const admin::UserRecord& r, std::string_view abs);
std::string indrop3_tail(const admin::UserRecord& r, std::string_view send_queue,
                         std::string_view server_name);

// Whether a record's texts can go into a command tail unchanged: no blanks
// or control characters in its directories, none that would start a
// switch, and no control characters in the full name.
bool record_fits_tail(const admin::UserRecord& r);

// The program (no arguments).
int run_indrop(int argc, char** argv);

}  // namespace qb::gateway
