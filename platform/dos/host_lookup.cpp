#include "platform/dos/host_lookup.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <unordered_map>

namespace qb::dos::detail {
namespace {

bool host_exists(const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0;
}

// The last component inside an existing host directory: the exact name, a
// case variant, or (when need_last is false) the name as written.
Result<std::string> resolve_last(const std::string& dir, std::string_view name, bool need_last,
                                 bool exact_tried = false) {
    std::string exact = join_host(dir, name);
    if (!exact_tried && host_exists(exact)) return exact;
    if (auto v = detail::find_case_variant(dir, std::string(name))) return join_host(dir, *v);
    if (need_last) return fail<std::string>(kFileNotFound);
    return exact;
}

// Directories whose path as written differs in case from the stored one
// (the translators fold their whole command line to upper case), mapped to
// the host directory found, so later names in them cost no walk.
constexpr std::size_t kMaxFoundDirectories = 256;

struct FoundDirectories {
    std::unordered_map<std::string, std::string> map;
    std::uint64_t generation = 1;  // counts every change: a memo of another is stale

    // The host directory found for parent, or nullptr.
    const std::string* find(const std::string& parent, DirMemo* memo) {
        if (memo != nullptr && memo->found_generation == generation) return memo->found;
        auto it = map.find(parent);
        const std::string* found = it != map.end() ? &it->second : nullptr;
        if (memo != nullptr) {
            memo->found_generation = generation;
            memo->found = found;
            memo->found_listing = {};
        }
        return found;
    }
    void erase(const std::string& parent) {
        map.erase(parent);
        ++generation;
    }
    void add(const std::string& parent, const std::string& dir) {
        if (map.size() >= kMaxFoundDirectories) map.clear();
        map.emplace(parent, dir);
        ++generation;
    }
};

FoundDirectories& found_directories() {
    static FoundDirectories found;
    return found;
}

}  // namespace

std::string join_host(std::string_view dir, std::string_view name) {
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    if (!dir.empty() && dir.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool host_is_dir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A directory's host path as written: its components joined onto the root.
std::string joined_host(const std::string& root, std::span<const std::string> parts) {
    std::size_t size = root.size();
    for (const auto& part : parts) size += part.size() + 1;
    std::string out;
    out.reserve(size);
    out = root;
    for (const auto& part : parts) {
        if (out.empty() || out.back() != '/') out += '/';
        out += part;
    }
    return out;
}

// Resolves the last component of a name in its directory: dir_parts below
// root, joined as written in parent. need_last: it must exist; as_written:
// it is taken as written, in the directory as last found. memo: the
// directory's, when it has one.
Result<std::string> resolve_in(const std::string& root, std::span<const std::string> dir_parts,
                               const std::string& parent, std::string_view last, bool need_last,
                               bool as_written, DirMemo* memo) {
    auto& found = found_directories();
    if (as_written) {
        const std::string* dir = found.find(parent, memo);
        return join_host(dir != nullptr ? *dir : parent, last);
    }
    // A directory whose watched listing answers, with no look at it.
    const auto from_listing =
        [&](const std::string& dir,
            detail::ListingMemo* listing) -> std::optional<Result<std::string>> {
        auto entry = detail::watched_entry(dir, last, listing);
        if (!entry) return std::nullopt;
        if (!entry->empty()) return join_host(dir, *entry);
        if (need_last) return fail<std::string>(kFileNotFound);
        return join_host(dir, last);
    };
    // The common cases: the whole path, or at least its directory, is
    // written as stored.
    if (const std::string* dir = found.find(parent, memo)) {
        if (auto r = from_listing(*dir, memo ? &memo->found_listing : nullptr))
            return std::move(*r);
        if (host_is_dir(*dir)) return resolve_last(*dir, last, need_last);
        found.erase(parent);
    }
    if (auto r = from_listing(parent, memo ? &memo->own_listing : nullptr)) return std::move(*r);
    std::string naive = join_host(parent, last);
    if (host_exists(naive)) return naive;
    if (host_is_dir(parent)) return resolve_last(parent, last, need_last, true);
    std::string cur = root;
    for (const auto& part : dir_parts) {
        auto next = resolve_last(cur, part, true);
        if (!next || !host_is_dir(*next)) return fail<std::string>(kPathNotFound);
        cur = *next;
    }
    found.add(parent, cur);
    return resolve_last(cur, last, need_last);
}

// Resolves components one by one (see resolve_in).
Result<std::string> resolve_host(const std::string& root, const std::vector<std::string>& parts,
                                 bool need_last, bool as_written) {
    if (parts.empty()) return root;
    const std::span<const std::string> dir(parts.data(), parts.size() - 1);
    return resolve_in(root, dir, joined_host(root, dir), parts.back(), need_last, as_written);
}

// The real host path of a name: its longest existing head made real, and
// the rest as written.
std::string real_path_of(const std::string& host) {
    char buf[PATH_MAX];
    std::string head = host;
    std::string rest;
    while (realpath(head.c_str(), buf) == nullptr) {
        const std::size_t cut = head.find_last_of('/');
        if (cut == std::string::npos || cut == 0) return host;
        rest = head.substr(cut) + rest;
        head.resize(cut);
    }
    std::string real = buf;
    if (real == "/" && !rest.empty()) return rest;
    return real + rest;
}

}  // namespace qb::dos::detail
