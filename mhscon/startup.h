// QBMHSCON's start-up: the mode, the Quillbay data directory (its own or a
// listed server's), the configuration keys, the checks that it may run
// here, where MHS is and the rights to change it, the host name, MHS's
// version and this server's group name.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "mhscon/mode.h"

namespace qb::mhscon {

// The marker of a path into the gateway directory, as MHSPATH.TXT may hold it.
inline constexpr std::string_view kGatewayTail = "MHS\\MAIL\\GATES\\QB\\PUBLIC";

// Everything start-up settles for the name list and the registration.
struct Setup {
    Mode mode = Mode::kServiceManager;    // MHS mode with /M on the command line
    std::uint8_t start_attribute = 0x07;  // the text attribute the program found
    std::string data_directory;           // canonical
    std::string home_server;
    std::string book_directory;
    std::string smf_version;  // "70", or "71" with HL=ON
    std::string mhs_directory;
    std::string mhs_mail_directory;
    std::string gateway_public;  // canonical
    std::string quillbay_path;   // QBPATH.TXT as found: whoever registered first
    std::string host_name;       // at most 8 characters
    std::string admin_s_value;   // MHS mode: the administrator's -S value
    std::string mhs_version_text;
    int mhs_version = 0;
    std::string server_group;
};

// The mode a command line asks for: /M (any case) anywhere is MHS mode.
Mode mode_of(int argc, char** argv);
// The first argument that is not a switch ("" when none).
std::string server_argument(int argc, char** argv);

// A place made canonical and completed to end in MHS: FS1\SYS: gives
// FS1\SYS:MHS, FS1\SYS:APPS gives FS1\SYS:APPS\MHS.
std::string complete_mhs(std::string_view place);
// MHSPATH.TXT's line with a gateway path cut to the text before its tail.
std::string mhs_path_of_line(std::string_view line);

struct MhsVersion {
    std::string text = "0.0";
    int number = 0;
};
// The version MHSVER.COM announces after "MHS-Version:"; 0.0 when the file
// cannot be opened, 1.1 when it has no marker.
MhsVersion read_mhs_version(std::string_view path);

// The whole start-up, from the admin units' set-up to the server group
// name; every failure is a keyed fatal stop.
Setup start_up(int argc, char** argv);

}  // namespace qb::mhscon
