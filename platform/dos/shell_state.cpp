/*
 * Turns a ShellState into tab-separated text and back, and passes changes through the station file
 * that holds the text. Loading reads and parses that file; a change parses it inside
 * update_station_file's callback, edits the result and writes it out again. When
 * station_directory() is empty, loading gives the default state and a change touches the caller's
 * state alone.
 */
#include "platform/dos/shell_state.h"

#include "platform/dos/split.h"
#include "platform/dos/station.h"

namespace qb::dos::detail {
namespace {

constexpr std::string_view kFile = "drives";
constexpr std::string_view kHeader = "QBDRIVES 1";

// Fields are separated by tabs; a value holding a tab or a line end
// cannot be stored.
bool storable(const std::string& v) {
    return v.find_first_of("\t\n") == std::string::npos;
}

}  // namespace

std::string shell_state_text(const ShellState& state) {
    std::string out(kHeader);
    out += "\ncurrent\t";
    out += state.current;
    out += '\n';
    for (const auto& m : state.mapped) {
        if (!m) continue;
        out += m->letter;
        out += m->server_path.empty() ? "\thost\t" + m->host_root : "\tserver\t" + m->server_path;
        out += '\t' + m->cwd + '\n';
    }
    return out;
}

// Lines that do not fit are skipped, a wrong header gives the default state, and of two lines for
// one letter the later wins.
ShellState shell_state_of(std::string_view text) {
    ShellState s;
    const auto lines = split_at(text, "\n");
    if (lines.empty() || lines.front() != kHeader) return s;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> f;
        std::size_t start = 0;
        const std::string& line = lines[i];
        // The bound is <= so that an empty last field still counts: "F\thost\t/x\t" gives four
        // fields, and the empty fourth becomes "\" below.
        while (start <= line.size()) {
            std::size_t end = line.find('\t', start);
            if (end == std::string::npos) end = line.size();
            f.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        if (f.size() == 2 && f[0] == "current" && f[1].size() == 1) {
            s.current = f[1][0];
            continue;
        }
        if (f.size() != 4 || f[0].size() != 1 || f[0][0] < 'A' || f[0][0] > 'Z' || f[0][0] == 'C')
            continue;
        DriveMapping m;
        m.letter = f[0][0];
        if (f[1] == "host")
            m.host_root = f[2];
        else if (f[1] == "server")
            m.server_path = f[2];
        else
            continue;
        m.cwd = f[3].empty() ? "\\" : f[3];
        s.mapped[m.letter - 'A'] = std::move(m);
    }
    // Tested after the loop because the current line is written before the drive lines. An
    // unmapped letter falls back to C:, and the range test has to precede the index.
    if (s.current != 'C' && (s.current < 'A' || s.current > 'Z' || !s.mapped[s.current - 'A']))
        s.current = 'C';
    return s;
}

ShellState load_shell_state() {
    if (station_directory().empty()) return {};
    auto text = read_station_file(kFile);
    return text ? shell_state_of(*text) : ShellState{};
}

Error change_shell_state(ShellState* state, const std::function<Error(ShellState&)>& change) {
    if (station_directory().empty()) {
        ShellState next = *state;
        if (Error e = change(next)) return e;
        *state = std::move(next);
        return kOk;
    }
    Error result = kOk;
    ShellState stored;
    Error e = update_station_file(kFile, [&](std::string& text) {
        stored = shell_state_of(text);
        result = change(stored);
        if (result != kOk) return false;
        // A tab inside a value would give a fifth field on reading, and the drive's line would be
        // skipped.
        for (const auto& m : stored.mapped)
            if (m && !(storable(m->host_root) && storable(m->server_path) && storable(m->cwd))) {
                result = kPathNotFound;
                return false;
            }
        text = shell_state_text(stored);
        return true;
    });
    // e is the file's error and result the change's. A callback that returns false still gives kOk
    // here, so both are tested before *state is replaced.
    if (e != kOk) return e;
    if (result != kOk) return result;
    *state = std::move(stored);
    return kOk;
}

}  // namespace qb::dos::detail
