#include "platform/dos/path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/dos/name_cache.h"
#include "platform/dos/split.h"

namespace qb::dos {
namespace {

struct DriveState {
    std::array<std::optional<DriveMapping>, 26> mapped;
    char current = 'C';
    std::string program;
};

DriveState& state() {
    static DriveState s;
    return s;
}

bool is_sep(char c) {
    return c == '\\' || c == '/';
}

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string process_cwd() {
    std::vector<char> buf(PATH_MAX);
    if (getcwd(buf.data(), buf.size()) == nullptr) return "/";
    return buf.data();
}

// Host directory standing for a drive's root, and its current directory
// below that root as host-style components.
struct DriveView {
    std::string root;              // host directory, no trailing "/" except "/"
    std::vector<std::string> cwd;  // components below root
};

std::vector<std::string> split_components(std::string_view p) {
    return detail::split_at(p, "\\/");
}

Result<DriveView> drive_view(char letter, bool with_cwd = true) {
    letter = upper(letter);
    if (letter == 'C')
        return DriveView{"/",
                         with_cwd ? split_components(process_cwd()) : std::vector<std::string>{}};
    if (letter < 'A' || letter > 'Z') return fail<DriveView>(kInvalidDrive);
    const auto& m = state().mapped[letter - 'A'];
    if (!m) return fail<DriveView>(kInvalidDrive);
    return DriveView{m->host_root, split_components(m->cwd)};
}

// A DOS path taken apart: its drive and its components after "." and ".."
// are folded against the drive's current directory.
struct ParsedPath {
    char drive = 'C';
    std::string root;
    std::vector<std::string> parts;
};

Result<ParsedPath> parse(std::string_view p) {
    ParsedPath out;
    out.drive = state().current;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) {
        out.drive = upper(p[0]);
        p.remove_prefix(2);
    }
    const bool relative = p.empty() || !is_sep(p.front());
    auto view = drive_view(out.drive, relative);
    if (!view) return fail<ParsedPath>(view.error());
    out.root = view->root;
    std::vector<std::string> parts;
    if (relative) parts = view->cwd;
    for (auto& c : split_components(p)) {
        if (c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    out.parts = std::move(parts);
    return out;
}

std::string join_host(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool host_exists(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

bool host_is_dir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last component inside an existing host directory: the exact name, a
// case variant, or (when need_last is false) the name as written.
Result<std::string> resolve_last(const std::string& dir, const std::string& name, bool need_last,
                                 bool exact_tried = false) {
    std::string exact = join_host(dir, name);
    if (!exact_tried && host_exists(exact)) return exact;
    if (auto v = detail::find_case_variant(dir, name)) return join_host(dir, *v);
    if (need_last) return fail<std::string>(kFileNotFound);
    return exact;
}

// Directories whose path as written differs in case from the stored one
// (the translators fold their whole command line to upper case), mapped to
// the host directory found, so later names in them cost no walk.
constexpr std::size_t kMaxFoundDirectories = 256;

std::unordered_map<std::string, std::string>& found_directories() {
    static std::unordered_map<std::string, std::string> found;
    return found;
}

// Resolves components one by one. need_last: the last one must exist.
Result<std::string> resolve(const ParsedPath& pp, bool need_last) {
    if (pp.parts.empty()) return pp.root;
    std::string parent = pp.root;
    for (std::size_t i = 0; i + 1 < pp.parts.size(); ++i) parent = join_host(parent, pp.parts[i]);
    const std::string& last = pp.parts.back();
    // The common cases: the whole path, or at least its directory, is
    // written as stored.
    auto& found = found_directories();
    if (auto it = found.find(parent); it != found.end()) {
        if (host_is_dir(it->second)) return resolve_last(it->second, last, need_last);
        found.erase(it);
    }
    std::string naive = join_host(parent, last);
    if (host_exists(naive)) return naive;
    if (host_is_dir(parent)) return resolve_last(parent, last, need_last, true);
    std::string cur = pp.root;
    for (std::size_t i = 0; i + 1 < pp.parts.size(); ++i) {
        auto next = resolve_last(cur, pp.parts[i], true);
        if (!next || !host_is_dir(*next)) return fail<std::string>(kPathNotFound);
        cur = *next;
    }
    if (found.size() >= kMaxFoundDirectories) found.clear();
    found.emplace(parent, cur);
    return resolve_last(cur, last, need_last);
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

}  // namespace

void map_drive(const DriveMapping& mapping) {
    char l = upper(mapping.letter);
    if (l < 'A' || l > 'Z' || l == 'C') return;
    state().mapped[l - 'A'] = mapping;
    state().mapped[l - 'A']->letter = l;
}

void unmap_drive(char letter) {
    letter = upper(letter);
    if (letter >= 'A' && letter <= 'Z' && letter != 'C') state().mapped[letter - 'A'].reset();
    if (state().current == letter) state().current = 'C';
}

bool drive_exists(char letter) {
    return drive_view(letter).ok();
}

char current_drive() {
    return state().current;
}

Error set_current_drive(char letter) {
    letter = upper(letter);
    if (!drive_exists(letter)) return kInvalidDrive;
    state().current = letter;
    return kOk;
}

Result<std::string> current_directory(char drive) {
    auto view = drive_view(drive == 0 ? state().current : drive);
    if (!view) return fail<std::string>(view.error());
    std::string out;
    for (std::size_t i = 0; i < view->cwd.size(); ++i) {
        if (i) out += '\\';
        out += view->cwd[i];
    }
    return out;
}

Error change_directory(std::string_view dos_path) {
    auto pp = parse(dos_path);
    if (!pp) return pp.error();
    auto host = resolve(*pp, true);
    if (!host) return kPathNotFound;
    if (!host_is_dir(*host)) return kPathNotFound;
    if (pp->drive == 'C') return chdir(host->c_str()) == 0 ? kOk : from_errno(errno);
    auto& m = state().mapped[pp->drive - 'A'];
    std::string below = host->substr(std::min(host->size(), m->host_root.size()));
    for (char& c : below)
        if (c == '/') c = '\\';
    m->cwd = below.empty() ? "\\" : below;
    return kOk;
}

Result<std::string> full_path(std::string_view dos_path) {
    auto pp = parse(dos_path);
    if (!pp) return fail<std::string>(pp.error());
    return dos_join(pp->drive, pp->parts);
}

Result<std::string> host_path(std::string_view dos_path) {
    auto pp = parse(dos_path);
    if (!pp) return fail<std::string>(pp.error());
    return resolve(*pp, false);
}

Result<std::string> existing_host_path(std::string_view dos_path) {
    auto pp = parse(dos_path);
    if (!pp) return fail<std::string>(pp.error());
    return resolve(*pp, true);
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

std::pair<std::string, std::string> split_dir_name(std::string_view p) {
    std::size_t cut = p.find_last_of("\\/");
    if (cut == std::string_view::npos) {
        if (p.size() >= 2 && p[1] == ':')
            return {std::string(p.substr(0, 2)), std::string(p.substr(2))};
        return {"", std::string(p)};
    }
    return {std::string(p.substr(0, cut + 1)), std::string(p.substr(cut + 1))};
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '\\' && out.back() != '/' && out.back() != ':') out += '\\';
    out += name;
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           detail::fold_lower(std::string(a)) == detail::fold_lower(std::string(b));
}

void note_directory_changed(const std::string& host_dir) {
    detail::forget_listing(host_dir);
}

void set_program_path(const char* argv0) {
    std::string a = argv0 ? argv0 : "";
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

}  // namespace qb::dos
