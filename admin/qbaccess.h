// The unit QBaccess: makes sure the program may use a directory of another
// server. When the workstation's own connection lacks the rights there, it
// logs in to that server as the service user QUILLBAY with the password
// kept in PW.QBS, and out again when the program is done with the server.
// One server is in use at a time.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qb::admin {

inline constexpr std::uint8_t kAllButParental = 0xDF;
inline constexpr std::string_view kServiceUser = "QUILLBAY";

// The first call sets the unit up; every call reads PW.QBS in directory
// (the installation's fallback password when it cannot be read) and notes
// the directory's server as the home server.
void InitAccess(std::string_view directory);
// Whether the rights of mask are held on path (any form), logging in as
// QUILLBAY on its server when they are not and the server is another one.
bool Access(std::string_view path, std::uint8_t mask = kAllButParental);
// Ends the current access; logs out when Access logged in.
void EndAccess();

// Puts the text attribute of the last call back and ends an access still
// in progress, at every end of the program.
void install_access_exit_hook();

// What the unit holds, for the programs' messages and for tests.
struct AccessState {
    bool initialized = false;
    std::string home_server;
    std::string access_server;
    bool in_progress = false;
    bool logged_in = false;
    bool fallback_used = false;
};
const AccessState& access_state();

// The server of a path as Access sees it: the canonical form's text before
// the first "\" of its part in front of the first ":".
std::string access_server_of(std::string_view path);

// Rights test: false when the path does not exist or there is no NetWare
// shell; otherwise every bit of mask is among the effective rights there.
bool has_rights(std::string_view path, std::uint8_t mask);

}  // namespace qb::admin
