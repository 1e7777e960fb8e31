#include "platform/dos/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/host_lookup.h"
#include "platform/dos/name_cache.h"
#include "platform/dos/shell_state.h"
#include "platform/dos/split.h"

namespace qb::dos {
namespace {

Result<NetName> parse_server_name(std::string_view p);

using detail::DirMemo;
using detail::host_is_dir;
using detail::join_host;
using detail::joined_host;
using detail::real_path_of;
using detail::resolve_host;
using detail::resolve_in;

// A directory of a local name, taken apart once (see known_directory).
struct KnownDirectory {
    std::string root;                // host directory of the drive's root
    std::vector<std::string> parts;  // components below it, folded
    std::string host;                // root and parts joined, as written
    std::string dos;                 // full DOS form, ready for a name: "C:\A\B\"
    DirMemo memo;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using KnownMap = std::unordered_map<std::string, KnownDirectory, TextHash, std::equal_to<>>;

struct DriveState {
    detail::ShellState shell;               // drive map, current drive and directories
    std::array<NetName, 26> mapped_server;  // a network drive's mapping taken apart
    std::string program;
    NetworkProvider* network = nullptr;
    std::vector<std::string> off_limits;  // real host paths, no trailing "/"
    // By the directory's DOS text as written ("C:\MAIL\RP\"); valid while
    // the drive map and current directories stay as they are.
    KnownMap known;
    // The last few found there: a program works in a few directories, and a
    // comparison with each costs less than hashing its name.
    std::array<KnownMap::value_type*, 4> recent{};
    std::size_t recent_next = 0;

    void forget_known() {
        known.clear();
        recent.fill(nullptr);
    }

    void adopt(detail::ShellState next) {
        shell = std::move(next);
        forget_known();
        for (std::size_t i = 0; i < shell.mapped.size(); ++i) {
            const auto& m = shell.mapped[i];
            auto n = m && !m->server_path.empty() ? parse_server_name(m->server_path)
                                                  : Result<NetName>(NetName{});
            mapped_server[i] = n ? std::move(*n) : NetName{};
        }
    }
};

DriveState& state() {
    static DriveState s = [] {
        DriveState fresh;
        fresh.adopt(detail::load_shell_state());
        return fresh;
    }();
    return s;
}

Error change_shell(const std::function<Error(detail::ShellState&)>& change) {
    detail::ShellState next = state().shell;
    if (Error e = detail::change_shell_state(&next, change)) return e;
    state().adopt(std::move(next));
    return kOk;
}

char upper(char c) {
    return fold_upper(c);
}

// "\", "/" and ":" end what comes before a name; by table, as names are
// taken apart from the end on every operation.
bool ends_component(char c) {
    static constexpr auto kTable = [] {
        std::array<bool, 256> t{};
        t['\\'] = t['/'] = t[':'] = true;
        return t;
    }();
    return kTable[static_cast<unsigned char>(c)];
}

std::string process_cwd() {
    std::vector<char> buf(PATH_MAX);
    if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
    return buf.data();
}

std::vector<std::string> split_components(std::string_view p) {
    return detail::split_at(p, "\\/");
}

// Folds "." and ".." of a text onto parts; ".." never climbs above the start.
void fold_onto(std::vector<std::string>* parts, std::string_view text) {
    for (auto& c : split_components(text)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!parts->empty()) parts->pop_back();
            continue;
        }
        parts->push_back(std::move(c));
    }
}

// A server name: a colon past the drive-letter place ("SERVER\VOLUME:PATH",
// "VOLUME:PATH").
bool is_server_form(std::string_view p) {
    std::size_t colon = p.find(':');
    return colon != std::string_view::npos && colon > 1;
}

Result<NetName> parse_server_name(std::string_view p) {
    const std::size_t colon = p.find(':');
    const std::string_view head = p.substr(0, colon);
    NetName n;
    const std::size_t sep = head.find_first_of("\\/");
    if (sep == std::string_view::npos) {
        n.volume = head;
    } else {
        n.server = head.substr(0, sep);
        n.volume = head.substr(sep + 1);
        if (n.server.empty()) return fail<NetName>(kPathNotFound);
    }
    if (n.volume.empty() || n.volume.find_first_of("\\/") != std::string::npos)
        return fail<NetName>(kPathNotFound);
    fold_onto(&n.parts, p.substr(colon + 1));
    return n;
}

// The root a drive letter stands for and its current directory below it.
struct DriveView {
    std::string root;              // host directory (local drive), no trailing "/" except "/"
    const NetName* net = nullptr;  // the server path (network drive)
    std::vector<std::string> cwd;  // components below the root
};

Result<DriveView> drive_view(char letter, bool with_cwd = true) {
    letter = upper(letter);
    if (letter == 'C')
        return DriveView{"/", nullptr,
                         with_cwd ? split_components(process_cwd()) : std::vector<std::string>{}};
    if (letter < 'A' || letter > 'Z') return fail<DriveView>(kInvalidDrive);
    const auto& m = state().shell.mapped[letter - 'A'];
    if (!m) return fail<DriveView>(kInvalidDrive);
    const NetName* net = m->server_path.empty() ? nullptr : &state().mapped_server[letter - 'A'];
    return DriveView{m->host_root, net, split_components(m->cwd)};
}

// A DOS name taken apart: its drive (0 for a server name) and its
// components below the drive's root after "." and ".." are folded against
// the drive's current directory.
struct ParsedPath {
    char drive = 'C';
    std::string root;  // local drive: host directory of the root
    bool network = false;
    bool relative = false;  // written relative to the drive's current directory
    NetName net;            // network: the whole server name
    std::vector<std::string> parts;
};

Result<ParsedPath> parse(std::string_view p) {
    ParsedPath out;
    if (is_server_form(p)) {
        auto n = parse_server_name(p);
        if (!n) return fail<ParsedPath>(n.error());
        out.drive = 0;
        out.network = true;
        out.net = std::move(*n);
        return out;
    }
    out.drive = state().shell.current;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        out.drive = upper(p[0]);
        p.remove_prefix(2);
    }
    const bool relative = p.empty() || !is_separator(p.front());
    out.relative = relative;
    auto view = drive_view(out.drive, relative);
    if (!view) return fail<ParsedPath>(view.error());
    out.root = view->root;
    if (relative) out.parts = view->cwd;
    fold_onto(&out.parts, p);
    if (view->net != nullptr) {
        out.network = true;
        out.net = *view->net;
        out.net.parts.insert(out.net.parts.end(), out.parts.begin(), out.parts.end());
    }
    return out;
}

// Whether path is dir or below it, without regard to case: a name written
// in another case must not slip by.
bool below_or_at_folded(std::string_view path, std::string_view dir) {
    if (dir == "/") return true;
    return path.size() >= dir.size() && same_name(path.substr(0, dir.size()), dir) &&
           (path.size() == dir.size() || path[dir.size()] == '/');
}

// The host path of a local name as written, for a name that did not resolve.
std::string written_host(const ParsedPath& pp) {
    std::string out = pp.root;
    for (const auto& part : pp.parts) out = join_host(out, part);
    return out;
}

// A local name must not reach a network's own directory, by any link.
Error check_reachable(const std::string& host) {
    const auto& banned = state().off_limits;
    const std::string real = real_path_of(host);
    for (const auto& dir : banned)
        if (below_or_at_folded(real, dir) || below_or_at_folded(host, dir)) return kAccessDenied;
    return kOk;
}

std::string dos_join(char drive, const std::vector<std::string>& parts) {
    std::string out(1, drive);
    out += ":\\";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '\\';
        out += parts[i];
    }
    return out;
}

Result<Target> resolve_parsed(const ParsedPath& pp, Need need) {
    if (pp.network) {
        NetworkProvider* net = state().network;
        if (net == nullptr) return fail<Target>(kPathNotFound);
        auto t = net->resolve(pp.net, need == Need::kAsWritten ? Need::kExisting : need);
        if (t && pp.drive != 0) t->dos = dos_join(pp.drive, pp.parts);
        return t;
    }
    auto host = resolve_host(pp.root, pp.parts, need == Need::kExisting, need == Need::kAsWritten);
    // What lies in a network's directory is not even told missing.
    if (!state().off_limits.empty())
        if (Error e = check_reachable(host ? *host : written_host(pp))) return fail<Target>(e);
    if (!host) return fail<Target>(host.error());
    return Target{&local_drive(), std::move(*host), dos_join(pp.drive, pp.parts)};
}

std::string cwd_text(const std::vector<std::string>& parts, std::size_t from) {
    std::string out = "\\";
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += '\\';
        out += parts[i];
    }
    return out;
}

bool same_volume(const NetName& a, const NetName& b) {
    return to_lower(a.server) == to_lower(b.server) && to_lower(a.volume) == to_lower(b.volume);
}

// CD to a server name moves the current network drive there: below its
// root when it lies there, otherwise the drive is pointed at the volume.
Error change_to_server_name(const Target& t) {
    const char letter = state().shell.current;
    const auto& m = state().shell.mapped[letter - 'A'];
    if (letter == 'C' || !m || m->server_path.empty()) return kInvalidDrive;
    auto where = parse_server_name(t.dos);
    if (!where) return where.error();
    const NetName& root = state().mapped_server[letter - 'A'];
    const bool below = same_volume(*where, root) && where->parts.size() >= root.parts.size() &&
                       std::equal(root.parts.begin(), root.parts.end(), where->parts.begin(),
                                  [](const std::string& a, const std::string& b) {
                                      return to_lower(a) == to_lower(b);
                                  });
    std::string server_path = m->server_path;
    std::string cwd = cwd_text(where->parts, below ? root.parts.size() : 0);
    if (!below) server_path = server_path_text(NetName{where->server, where->volume, {}});
    return change_shell([&](detail::ShellState& s) {
        auto& stored = s.mapped[letter - 'A'];
        if (!stored) return kInvalidDrive;
        stored->server_path = server_path;
        stored->cwd = cwd;
        return kOk;
    });
}

// "dir\name" cut after its last separator, when name is a plain one (not
// ".", ".." or anything with a colon, which would change how the whole
// reads).
std::optional<std::pair<std::string_view, std::string_view>> dir_and_plain_name(
    std::string_view p) {
    std::size_t cut = p.size();
    while (cut > 0 && !ends_component(p[cut - 1])) --cut;
    if (cut == 0 || p[cut - 1] == ':') return std::nullopt;
    const std::string_view name = p.substr(cut);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return std::pair{p.substr(0, cut), name};
}

// Names come mostly a directory at a time: the directories of local names
// are kept taken apart, so that a name in one costs no parse of it. A name
// relative to C:'s current directory (the process's own) is not kept.
constexpr std::size_t kMaxKnownDirectories = 64;

void remember_directory(std::string_view dir_text, const ParsedPath& pp) {
    if (pp.network || (pp.relative && pp.drive == 'C') || pp.parts.empty()) return;
    auto& known = state().known;
    if (known.size() >= kMaxKnownDirectories) state().forget_known();
    KnownDirectory k{pp.root, {pp.parts.begin(), pp.parts.end() - 1}, {}, {}, {}};
    k.host = joined_host(k.root, k.parts);
    k.dos = dos_join(pp.drive, k.parts);
    if (!k.parts.empty()) k.dos += '\\';
    known.emplace(dir_text, std::move(k));
}

Result<Target> resolve_known(KnownDirectory& k, std::string_view name, Need need, bool with_dos) {
    auto host = resolve_in(k.root, k.parts, k.host, name, need == Need::kExisting,
                           need == Need::kAsWritten, &k.memo);
    if (!state().off_limits.empty())
        if (Error e = check_reachable(host ? *host : join_host(k.host, name)))
            return fail<Target>(e);
    if (!host) return fail<Target>(host.error());
    std::string dos;
    if (with_dos) {
        dos.reserve(k.dos.size() + name.size());
        dos.append(k.dos);
        dos.append(name);
    }
    return Target{&local_drive(), std::move(*host), std::move(dos)};
}

KnownMap::value_type* known_directory(std::string_view dir_text) {
    DriveState& s = state();
    for (KnownMap::value_type* k : s.recent)
        if (k != nullptr && k->first == dir_text) return k;
    auto it = s.known.find(dir_text);
    if (it == s.known.end()) return nullptr;
    s.recent[s.recent_next++ % s.recent.size()] = &*it;
    return &*it;
}

Result<Target> resolve_text(std::string_view dos_path, Need need, bool with_dos) {
    const auto split = dir_and_plain_name(dos_path);
    if (split)
        if (auto* k = known_directory(split->first))
            return resolve_known(k->second, split->second, need, with_dos);
    auto pp = parse(dos_path);
    if (!pp) return fail<Target>(pp.error());
    if (split) remember_directory(split->first, *pp);
    return resolve_parsed(*pp, need);
}

}  // namespace

Result<Target> resolve(std::string_view dos_path, Need need) {
    return resolve_text(dos_path, need, true);
}

Result<Target> detail::resolve_for_operation(std::string_view dos_path, Need need) {
    return resolve_text(dos_path, need, false);
}

Result<std::string> resolve_below(const std::string& host_root,
                                  const std::vector<std::string>& parts, Need need) {
    return resolve_host(host_root, parts, need == Need::kExisting, need == Need::kAsWritten);
}

std::string server_path_text(const NetName& name) {
    std::string out = name.server;
    if (!out.empty()) out += '\\';
    out += name.volume;
    out += ':';
    for (std::size_t i = 0; i < name.parts.size(); ++i) {
        if (i) out += '\\';
        out += name.parts[i];
    }
    return out;
}

void register_network(NetworkProvider* provider) {
    auto& s = state();
    s.network = provider;
    s.off_limits.clear();
    if (provider == nullptr) return;
    for (const auto& dir : provider->off_limits()) {
        std::string real = real_path_of(dir);
        while (real.size() > 1 && real.back() == '/') real.pop_back();
        s.off_limits.push_back(real);
    }
}

Error map_drive(const DriveMapping& mapping) {
    DriveMapping m = mapping;
    m.letter = upper(m.letter);
    if (m.letter < 'A' || m.letter > 'Z' || m.letter == 'C') return kInvalidDrive;
    if (!m.server_path.empty() && !parse_server_name(m.server_path)) return kPathNotFound;
    if (m.cwd.empty()) m.cwd = "\\";
    return change_shell([&](detail::ShellState& s) {
        s.mapped[m.letter - 'A'] = m;
        return kOk;
    });
}

Error unmap_drive(char letter) {
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z' || letter == 'C') return kInvalidDrive;
    return change_shell([&](detail::ShellState& s) {
        s.mapped[letter - 'A'].reset();
        if (s.current == letter) s.current = 'C';
        return kOk;
    });
}

std::optional<DriveMapping> drive_mapping(char letter) {
    letter = upper(letter);
    if (letter < 'A' || letter > 'Z' || letter == 'C') return std::nullopt;
    return state().shell.mapped[letter - 'A'];
}

bool drive_exists(char letter) {
    return drive_view(letter).ok();
}

char current_drive() {
    return state().shell.current;
}

Error set_current_drive(char letter) {
    letter = upper(letter);
    if (!drive_exists(letter)) return kInvalidDrive;
    return change_shell([&](detail::ShellState& s) {
        if (letter != 'C' && !s.mapped[letter - 'A']) return kInvalidDrive;
        s.current = letter;
        return kOk;
    });
}

void reload_workstation() {
    state().adopt(detail::load_shell_state());
}

Result<std::string> current_directory(char drive) {
    auto view = drive_view(drive == 0 ? state().shell.current : drive);
    if (!view) return fail<std::string>(view.error());
    return cwd_text(view->cwd, 0).substr(1);
}

Error change_directory(std::string_view dos_path) {
    auto pp = parse(dos_path);
    if (!pp) return pp.error();
    auto t = resolve_parsed(*pp, Need::kExisting);
    if (!t) return t.error() == kFileNotFound ? kPathNotFound : t.error();
    if (!host_is_dir(t->host)) return kPathNotFound;
    if (pp->drive == 0) return change_to_server_name(*t);
    if (pp->drive == 'C') {
        if (chdir(t->host.c_str()) != 0) return from_errno(errno);
        state().forget_known();
        return kOk;
    }
    const std::string cwd = cwd_text(pp->parts, 0);
    const char letter = pp->drive;
    return change_shell([&](detail::ShellState& s) {
        auto& stored = s.mapped[letter - 'A'];
        if (!stored) return kInvalidDrive;
        stored->cwd = cwd;
        return kOk;
    });
}

Result<std::string> full_path(std::string_view dos_path) {
    auto pp = parse(dos_path);
    if (!pp) return fail<std::string>(pp.error());
    if (pp->drive == 0) return server_path_text(pp->net);
    return dos_join(pp->drive, pp->parts);
}

Result<std::string> host_path(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kAny);
    if (!t) return fail<std::string>(t.error());
    return std::move(t->host);
}

Result<std::string> existing_host_path(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kExisting);
    if (!t) return fail<std::string>(t.error());
    return std::move(t->host);
}

std::string dos_path_of_host(std::string_view host) {
    std::string abs(host);
    if (abs.empty() || abs.front() != '/') abs = join_host(process_cwd(), abs);
    std::vector<std::string> parts;
    for (auto& c : split_components(abs)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    return dos_join('C', parts);
}

std::pair<std::string_view, std::string_view> dir_and_name(std::string_view p) {
    std::size_t cut = p.size();
    while (cut > 0 && !ends_component(p[cut - 1])) --cut;
    return {p.substr(0, cut), p.substr(cut)};
}

std::pair<std::string, std::string> split_dir_name(std::string_view p) {
    auto [dir, name] = dir_and_name(p);
    return {std::string(dir), std::string(name)};
}

void note_directory_changed(const std::string& host_dir) {
    detail::forget_listing(host_dir);
}

void set_program_path(const char* argv0) {
    std::string a = argv0 ? argv0 : "";
    // "DOS|host" from a parent, believed only for the program it started.
    if (const char* given = std::getenv(kProgramVariable)) {
        const std::string_view g(given);
        const std::size_t bar = g.find('|');
        if (bar != std::string_view::npos && bar > 0 && g.substr(bar + 1) == a) {
            state().program = g.substr(0, bar);
            return;
        }
    }
    std::string host;
    if (a.find('/') != std::string::npos) {
        host = a;
    } else {
        const char* path = std::getenv("PATH");
        std::string ps = path ? path : "";
        std::size_t pos = 0;
        while (pos <= ps.size()) {
            std::size_t end = ps.find(':', pos);
            if (end == std::string::npos) end = ps.size();
            std::string dir = ps.substr(pos, end - pos);
            if (dir.empty()) dir.push_back('.');
            std::string cand = join_host(dir, a);
            if (access(cand.c_str(), X_OK) == 0) {
                host = cand;
                break;
            }
            pos = end + 1;
        }
        if (host.empty()) host = a;
    }
    state().program = dos_path_of_host(host);
}

const std::string& program_path() {
    return state().program;
}

Result<std::string> real_path(std::string_view dos_path) {
    auto host = existing_host_path(dos_path);
    if (!host) return host;
    return dos_path_of_host(real_path_of(*host));
}

}  // namespace qb::dos
