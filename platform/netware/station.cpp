/*
 * Turns the shell state into lines of text and back, and changes it through the station file's
 * update call. Decoding is strict: one bad line rejects the whole state, and update_shell then
 * reports an error without calling its function. For that reason join_network has to come first,
 * as it is the one that can start from a missing or unreadable state.
 */
#include "platform/netware/station.h"

#include <cctype>
#include <charconv>

#include "platform/dos/split.h"
#include "platform/dos/station.h"
#include "platform/netware/network.h"
#include "platform/netware/view.h"

namespace qb::netware {
namespace {

constexpr std::string_view kMagic = "QBSHELL 1";
constexpr std::string_view kShellFile = "netshell";

// The range is tested after the value is stored, so *out may have changed even when this returns
// false. Callers throw the state away in that case.
bool number(std::string_view s, int* out, int lo, int hi) {
    if (s.empty() || s.size() > 4) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    return ec == std::errc() && p == s.data() + s.size() && *out >= lo && *out <= hi;
}

// Hex digits only, so a token cannot hold the spaces and line breaks that divide the file, nor a
// slash when it becomes part of a path.
bool token_ok(std::string_view t) {
    if (t.empty() || t.size() > 64) return false;
    for (char c : t)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

std::string encode_shell(const ShellState& s) {
    std::string out(kMagic);
    out += "\nnetwork " + s.network + "\nstation " + std::to_string(s.station) + "\npreferred " +
           std::to_string(s.preferred) + "\n";
    // Free slots are left out, and the number on each line keeps the gaps: slot 3 alone is saved
    // as "slot 3 FS1 AB12".
    for (int i = 0; i < kSlots; ++i)
        if (!s.slots[i].server.empty())
            out += "slot " + std::to_string(i + 1) + " " + s.slots[i].server + " " +
                   s.slots[i].token + "\n";
    return out;
}

std::optional<ShellState> decode_shell(std::string_view text) {
    if (text.size() > 65536) return std::nullopt;
    const auto lines = dos::detail::split_at(text, "\n");
    if (lines.size() < 4 || lines[0] != kMagic || lines[1].rfind("network /", 0) != 0)
        return std::nullopt;
    ShellState s;
    // Cuts the eight characters of "network " and keeps the slash that the test above requires.
    s.network = lines[1].substr(8);
    const auto station = dos::detail::split_at(lines[2], " ");
    const auto preferred = dos::detail::split_at(lines[3], " ");
    if (station.size() != 2 || station[0] != "station" || !number(station[1], &s.station, 0, 250) ||
        preferred.size() != 2 || preferred[0] != "preferred" ||
        !number(preferred[1], &s.preferred, 0, kSlots))
        return std::nullopt;
    for (std::size_t i = 4; i < lines.size(); ++i) {
        const auto f = dos::detail::split_at(lines[i], " ");
        int n = 0;
        // The name must already be in the form object_name gives, because slots are later compared
        // by plain equality. A slot number that appears twice is refused.
        if (f.size() != 4 || f[0] != "slot" || !number(f[1], &n, 1, kSlots) || !object_name(f[2]) ||
            *object_name(f[2]) != f[2] || !token_ok(f[3]) || !s.slots[n - 1].server.empty())
            return std::nullopt;
        s.slots[n - 1] = {f[2], f[3]};
    }
    return s;
}

std::string station_dir() {
    std::string dir = dos::station_directory();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string shell_path(const std::string& station) {
    return station + "/" + std::string(kShellFile);
}

std::optional<ShellState> load_shell() {
    auto text = dos::read_station_file(kShellFile);
    return text ? decode_shell(*text) : std::nullopt;
}

dos::Error update_shell(const std::function<dos::Error(ShellState&)>& fn) {
    // What this process knows is stale now, even where a file's stat may not show it.
    struct Forget {
        // Runs on every way out, after the update has finished, so failed updates drop the views
        // too.
        ~Forget() { forget_views(); }
    } forget;
    dos::Error result = dos::kOk;
    const dos::Error e = dos::update_station_file(kShellFile, [&](std::string& text) {
        auto s = decode_shell(text);
        result = s ? fn(*s) : dos::kInvalidFunction;
        if (result != dos::kOk) return false;
        text = encode_shell(*s);
        return true;
    });
    // An error from the file itself wins; otherwise the caller gets what its own function
    // returned.
    return e != dos::kOk ? e : result;
}

dos::Error join_network(const std::string& network) {
    Network net(network);
    // The path must be absolute and free of line breaks, or decode_shell could not read it back.
    if (!net.valid() || network.empty() || network[0] != '/' ||
        network.find('\n') != std::string::npos)
        return dos::kPathNotFound;
    return dos::update_station_file(kShellFile, [&](std::string& text) {
        ShellState s;
        // Joining the same network again keeps slots and station number. Another network starts
        // empty, since the old tokens name connections elsewhere.
        if (auto old = decode_shell(text); old && old->network == net.root()) s = *old;
        s.network = net.root();
        if (s.station == 0) s.station = net.next_station();
        text = encode_shell(s);
        return true;
    });
}

}  // namespace qb::netware
