// The Internet gateway's settings: INTERNET.INI in the gateway's public
// directory, kept by the operator. Lines "Key = value"; ";" starts a
// comment line; keys without regard to case.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qb::internet {

inline constexpr std::string_view kSettingsFile = "INTERNET.INI";
inline constexpr std::string_view kDefaultAliases = "ALIASES.TXT";

// A settings or aliases file that cannot be read or holds a bad line. The
// gateway then does nothing and leaves all mail where it is.
class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What one Internet message may cost; the operator sets them.
struct Limits {
    std::uint64_t message_size = 10u << 20;  // Max-message-size: bytes of the whole message
    std::size_t parts = 100;                 // Max-parts: MIME parts in all
    std::size_t header_size = 64u << 10;     // Max-header-size: bytes of one header block
    std::size_t depth = 8;                   // Max-depth: multipart nesting
};

struct Settings {
    // Workgroup: the gateway's workgroup, the name of its directory under
    // gates (Quillbay users write JDOE @ INET). Default: that directory's name.
    std::string gateway;
    // Domain: the site's Internet domain; user JSMITH is jsmith@<domain>.
    std::string domain;
    // Local-workgroup: the workgroup of this site's Quillbay users on mail
    // that comes in from the Internet.
    std::string local_workgroup;
    // Aliases: the aliases file, a DOS path; a bare name is in the public
    // directory. Default ALIASES.TXT there (a missing file is no aliases).
    std::string aliases;
    Limits limits;
    // Sendmail: the submission program and its fixed arguments, split at
    // blanks (no shell). Default /usr/sbin/sendmail.
    std::vector<std::string> sendmail;
};

// The settings in a text; gateway_dir_name fills the default Workgroup.
// Raises ConfigError naming the line for an unknown key, a bad number, a
// value holding a control character, or a missing Domain or Local-workgroup.
Settings parse_settings(std::string_view text, std::string_view gateway_dir_name,
                        std::string_view public_dir);
// INTERNET.INI of a public directory (DOS path gates\<g>\public).
Settings load_settings(std::string_view public_dir);

// The text of a small file the operator keeps (a megabyte at most); a
// missing one is none when missing_ok, all else raises ConfigError.
std::string read_config_file(std::string_view dos_path, bool missing_ok = false);

}  // namespace qb::internet
