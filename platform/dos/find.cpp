#include "platform/dos/find.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "platform/dos/drive.h"
#include "platform/dos/host_file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::dos {
namespace {

char fold(char c) {
    return fold_upper(c);
}

// Matches one part (name or extension) with '?' and '*'.
bool match_part(std::string_view pat, std::string_view s) {
    if (pat == "*") return true;
    std::size_t p = 0, i = 0, star = std::string_view::npos, back = 0;
    while (i < s.size()) {
        if (p < pat.size() && (pat[p] == '?' || fold(pat[p]) == fold(s[i]))) {
            ++p;
            ++i;
        } else if (p < pat.size() && pat[p] == '*') {
            star = p++;
            back = i;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            i = ++back;
        } else {
            return false;
        }
    }
    // DOS lets '?' match the blank padding at the end of a part.
    while (p < pat.size() && (pat[p] == '*' || pat[p] == '?')) ++p;
    return p == pat.size();
}

void split_ext(std::string_view s, std::string_view* base, std::string_view* ext, bool* has_dot) {
    std::size_t dot = s.rfind('.');
    // A leading dot (".hidden") is part of the name, not an extension.
    if (dot == std::string_view::npos || dot == 0) {
        *base = s;
        *ext = {};
        *has_dot = false;
        return;
    }
    *base = s.substr(0, dot);
    *ext = s.substr(dot + 1);
    *has_dot = true;
}

}  // namespace

bool wildcard_match(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") return true;
    std::string_view pb, pe, nb, ne;
    bool pdot = false, ndot = false;
    split_ext(pattern, &pb, &pe, &pdot);
    split_ext(name, &nb, &ne, &ndot);
    if (!match_part(pb, nb)) return false;
    return match_part(pe, ne);
}

Error Search::first(std::string_view dos_pattern, std::uint8_t attr) {
    auto [dir, pattern] = split_dir_name(dos_pattern);
    dir_ = dir;
    pattern_ = pattern.empty() ? "*.*" : pattern;
    attr_ = attr;
    batch_.clear();
    index_ = 0;
    cursor_.clear();
    batch_was_full_ = false;
    auto t = detail::resolve_for_operation(dir.empty() ? "." : dir, Need::kExisting);
    if (!t) return t.error() == kAccessDenied ? kAccessDenied : kPathNotFound;
    if (Error e = t->drive->search(*t)) return e;
    host_dir_ = std::move(t->host);
    dir_fd_.reset(::open(host_dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd_.fd < 0) return kPathNotFound;
    if (!fill_batch()) return kPathNotFound;
    return advance();
}

void Search::Descriptor::reset(int next) {
    if (fd >= 0) ::close(fd);
    fd = next;
}

Error Search::next() {
    return advance();
}

// Reads the directory once and keeps the kBatch smallest matching names
// after the cursor.
bool Search::fill_batch() {
    // Read through a descriptor of its own: the kept one's offset stays put.
    const int fd = ::openat(dir_fd_.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = fd < 0 ? nullptr : fdopendir(fd);
    if (d == nullptr) {
        if (fd >= 0) ::close(fd);
        return false;
    }
    const bool want_dirs = (attr_ & kAttrDirectory) != 0;
    // The kBatch smallest names: all are taken, and cut back to those
    // whenever twice as many are held.
    std::vector<std::string> names;
    const auto keep_smallest = [&names] {
        if (names.size() <= kBatch) return;
        std::nth_element(names.begin(), names.begin() + kBatch, names.end());
        names.resize(kBatch);
    };
    while (struct dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0) continue;
        // A host name holding "\" or ":" would read as a path once joined to
        // its directory; no DOS directory holds one.
        if (std::strpbrk(n, "\\:") != nullptr) continue;
        if (!want_dirs && e->d_type == DT_DIR) continue;
        if (!cursor_.empty() && std::string_view(n) <= cursor_) continue;
        if (!wildcard_match(pattern_, n)) continue;
        names.emplace_back(n);
        if (names.size() == 2 * kBatch) keep_smallest();
    }
    closedir(d);
    keep_smallest();
    // A directory read often comes in order, or in reverse (newest first).
    if (std::is_sorted(names.rbegin(), names.rend()))
        std::reverse(names.begin(), names.end());
    else if (!std::is_sorted(names.begin(), names.end()))
        std::sort(names.begin(), names.end());
    batch_was_full_ = names.size() == kBatch;
    batch_ = std::move(names);
    index_ = 0;
    if (!batch_.empty()) cursor_ = batch_.back();
    return true;
}

// Takes the next name that still exists and passes the attribute filter.
Error Search::advance() {
    const bool want_dirs = (attr_ & kAttrDirectory) != 0;
    const std::uint8_t special = kAttrHidden | kAttrSystem;
    for (;;) {
        if (index_ >= batch_.size()) {
            if (!batch_was_full_ || !fill_batch() || batch_.empty()) return kNoMoreFiles;
        }
        const std::string& name = batch_[index_++];
        struct stat st {};
        // Gone since the directory was read: passed by.
        if (fstatat(dir_fd_.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A symlink is never a file; one to a directory is followed when
        // directories are asked for (an operator may link those).
        struct stat target {};
        if (S_ISLNK(st.st_mode) && want_dirs &&
            fstatat(dir_fd_.fd, name.c_str(), &target, 0) == 0 && S_ISDIR(target.st_mode))
            st = target;
        if (S_ISDIR(st.st_mode) && !want_dirs) continue;  // as DOS: no file, nothing odd
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
            if (passed_over_) passed_over_(PassedOver{name, detail::kind_of_mode(st.st_mode)});
            continue;
        }
        FoundEntry fe;
        fe.name = name;
        fe.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
        fe.time = detail::mtime_of(st);
        std::string host;
        if (detail::keeps_dos_bits(st)) {
            host = host_dir_;
            if (host.back() != '/') host += '/';
            host += name;
        }
        fe.attr = detail::dos_attributes(host, st);
        if ((fe.attr & special & ~attr_) != 0) continue;
        entry_ = std::move(fe);
        return kOk;
    }
}

}  // namespace qb::dos
