/*
 * Turns the operator's settings text into a Settings value and reads the small files the operator
 * keeps. load_settings reads the file, takes the gateway's name from the directory path and hands
 * both to parse_settings, which goes through the text line by line, then checks the required
 * values and fills in the defaults. Bad input is reported by throwing ConfigError, so a caller
 * never gets half-filled settings.
 */
#include "internet/settings.h"

#include <charconv>

#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/split.h"

namespace qb::internet {
namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The carriage return goes too, so that files with CR LF line ends read the same as those with
    // LF alone.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void bad_line(int number, std::string_view why) {
    throw ConfigError(std::string(kSettingsFile) + " line " + std::to_string(number) + ": " +
                      std::string(why));
}

template <class T>
T number(std::string_view value, int line) {
    T n{};
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // The whole value must be used up: "9x" stops at the x and is refused. Empty, negative and
    // overflowing values fail in from_chars, and 0 is refused by the last test.
    if (ec != std::errc() || end != value.data() + value.size() || n == 0)
        bad_line(line, "not a positive number");
    return n;
}

}  // namespace

Settings parse_settings(std::string_view text, std::string_view gateway_dir_name,
                        std::string_view public_dir) {
    Settings s;
    s.gateway = std::string(gateway_dir_name);
    std::string aliases(kDefaultAliases);
    int line_number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // On a last line without a newline, end is npos and substr takes all that is left.
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        ++line_number;
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        for (char c : line)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                bad_line(line_number, "control character");
        // The first "=" divides the line, so a value may itself contain further ones.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) bad_line(line_number, "no \"=\"");
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        // Each match assigns anew, so when a key is repeated its last line counts.
        auto is = [&](std::string_view k) { return dos::same_name(key, k); };
        if (is("Workgroup"))
            s.gateway = std::string(value);
        else if (is("Domain"))
            s.domain = dos::to_lower(value);
        else if (is("Local-workgroup"))
            s.local_workgroup = std::string(value);
        else if (is("Aliases"))
            aliases = std::string(value);
        else if (is("Max-message-size"))
            s.limits.message_size = number<std::uint64_t>(value, line_number);
        else if (is("Max-parts"))
            s.limits.parts = number<std::size_t>(value, line_number);
        else if (is("Max-header-size"))
            s.limits.header_size = number<std::size_t>(value, line_number);
        else if (is("Max-depth"))
            s.limits.depth = number<std::size_t>(value, line_number);
        else if (is("Sendmail"))
            s.sendmail = dos::detail::split_at(value, " \t");
        else
            bad_line(line_number, "unknown key " + std::string(key));
    }
    // Tested only after the whole text is read, since the keys may come in any order. An empty
    // value counts as missing; "Workgroup =" thus wipes out the default name and fails below.
    if (s.domain.empty()) throw ConfigError(std::string(kSettingsFile) + ": no Domain");
    if (s.local_workgroup.empty())
        throw ConfigError(std::string(kSettingsFile) + ": no Local-workgroup");
    if (s.gateway.empty()) throw ConfigError(std::string(kSettingsFile) + ": no Workgroup");
    if (s.sendmail.empty()) s.sendmail = {"/usr/sbin/sendmail"};
    s.aliases = dos::holds_path_syntax(aliases) ? aliases : dos::join_path(public_dir, aliases);
    return s;
}

std::string read_config_file(std::string_view dos_path, bool missing_ok) {
    const std::string path(dos_path);
    auto file = dos::open(path, dos::kRead | dos::kDenyWrite);
    // Only a file that does not exist is excused. Any other error throws even with missing_ok, so
    // an aliases file that is there but cannot be opened is not taken for an empty one.
    if (!file && missing_ok && file.error() == dos::kFileNotFound) return {};
    if (!file)
        throw ConfigError(path + ": cannot be opened (error " + std::to_string(file.error()) + ")");
    std::string text;
    char block[4096];
    while (true) {
        auto n = file->read(block, sizeof block);
        if (!n) throw ConfigError(path + ": cannot be read");
        if (*n == 0) break;
        text.append(block, *n);
        // Tested after each block, so a huge file is given up soon after the first megabyte
        // instead of being read whole. A file of exactly 1048576 bytes still passes.
        if (text.size() > (1u << 20)) throw ConfigError(path + ": too large");
    }
    return text;
}

Settings load_settings(std::string_view public_dir) {
    const std::string text = read_config_file(dos::join_path(public_dir, kSettingsFile));
    // The gateway directory's name: the parent of public.
    std::string_view dir = public_dir;
    while (!dir.empty() && dos::is_separator(dir.back())) dir.remove_suffix(1);
    // Two cuts lead to the name: "C:\m\gates\inet\public" gives "C:\m\gates\inet", then "inet". A
    // path with no parent gives an empty name, and the text must then supply Workgroup.
    std::size_t cut = dir.find_last_of("\\/:");
    dir = cut == std::string_view::npos ? std::string_view() : dir.substr(0, cut);
    cut = dir.find_last_of("\\/:");
    const std::string_view gateway = cut == std::string_view::npos ? dir : dir.substr(cut + 1);
    return parse_settings(text, gateway, public_dir);
}

}  // namespace qb::internet
