/*
 * Collects outputs and sources, then makes them durable in one pass: flush and close the files,
 * write the journal, rename, flush the directories, delete the sources. The order carries the
 * guarantee, since each step relies on the one before having reached the disk. Each entry's
 * renamed mark and the group's sources_touched_ record how far a commit came, and discard() and
 * undo() read them to decide what may still be removed. After a kill, delivered() reads the
 * journal back against the files that exist.
 */
#include "platform/dos/commit.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/drive.h"
#include "platform/dos/name_cache.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::dos {
namespace {

// A file's final name. A local temporary is renamed from where its own
// handle made or opened it, which its name resolved to then, and is looked
// for afresh only when it is no longer there.
Error take_final_name(const File& file, std::string_view temp, std::string_view final_path,
                      bool fresh) {
    const std::string& made_at = file.host_path();
    // The shortcut needs a local file whose known host name still matches the temporary's last
    // component; otherwise the plain rename at the end resolves both names itself.
    if (!file.on_network() && !made_at.empty() &&
        same_name(dir_and_name(made_at).second, dir_and_name(temp).second)) {
        auto to = detail::resolve_for_operation(final_path, fresh ? Need::kAsWritten : Need::kAny);
        if (!to) return to.error();
        if (!to->drive->is_network()) {
            const Error err = to->drive->rename(Target{to->drive, made_at, {}}, *to);
            // Success and errors such as a name already taken are final. Only a missing file or
            // path leads on to the fresh look.
            if (err != kFileNotFound && err != kPathNotFound) return err;
        }
    }
    return rename(temp, final_path);
}

}  // namespace

void CommitGroup::add_file(File file, std::string temp_path, std::string final_path,
                           std::string key) {
    // Hashed before the list below moves final_path away, since the list's items are evaluated
    // left to right.
    const std::uint64_t final_hash = name_hash(final_path);
    files_.push_back(
        {std::move(file), std::move(temp_path), std::move(final_path), std::move(key), final_hash});
}

void CommitGroup::add_file_fresh(File file, std::string temp_path, std::string final_path,
                                 std::string key) {
    add_file(std::move(file), std::move(temp_path), std::move(final_path), std::move(key));
    files_.back().fresh = true;
}

// One line an output: "key\tname it has after the commit\n". The journal is
// made afresh, never through what stood at its name.
Error CommitGroup::write_journal(File* out) {
    std::string text;
    // Each line needs its key, its name and two more bytes: key "A1" with name "OUT.DAT" takes 2 +
    // 2 + 7 = 11. Entries without a key are counted too, so this is an upper bound.
    std::size_t size = 0;
    for (const Entry& e : files_)
        size += e.key.size() + 2 + (e.final_path.empty() ? e.temp : e.final_path).size();
    text.reserve(size);
    for (const Entry& e : files_) {
        if (e.key.empty()) continue;
        text += e.key;
        text += '\t';
        text += e.final_path.empty() ? e.temp : e.final_path;
        text += '\n';
    }
    auto f = create_temporary_as_written(journal_path_);
    if (!f) return f.error();
    // A journal that could not be written whole is closed and removed. On success the file goes to
    // the caller still open, and commit() flushes and closes it.
    if (Error err = f->write_exact(text.data(), text.size())) {
        f->close();
        (void)remove(journal_path_);
        return err;
    }
    *out = std::move(*f);
    return kOk;
}

Error CommitGroup::remove_journal(std::string_view path) {
    if (path.empty()) return kOk;
    const Error err = remove(path);
    // A journal that is already gone counts as removed, so the call can be repeated.
    return err == kFileNotFound || err == kPathNotFound ? kOk : err;
}

std::vector<std::string> CommitGroup::delivered(std::string_view journal_path) {
    std::vector<std::string> keys;
    auto f = open(journal_path, kRead | kDenyNone);
    if (!f) return keys;
    std::string text;
    char buf[4096];
    for (;;) {
        auto n = f->read(buf, sizeof buf);
        if (!n || *n == 0) break;
        text.append(buf, *n);
    }
    // key -> whether every output seen so far stands under its final name
    std::vector<std::pair<std::string, bool>> seen;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string_view line = std::string_view(text).substr(at, end - at);
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos || tab == 0) continue;
        const std::string key(line.substr(0, tab));
        // A directory standing at the name does not count as the output.
        const bool there = entry_kind(line.substr(tab + 1)) == EntryKind::kFile;
        // One key may have several lines, and a single missing output spoils it: with A's first
        // file there and its second missing, the pair ends as false and A is not returned. Keys
        // keep the order of their first line.
        auto it =
            std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == key; });
        if (it == seen.end())
            seen.emplace_back(key, there);
        else
            it->second = it->second && there;
    }
    for (auto& [key, there] : seen)
        if (there) keys.push_back(std::move(key));
    return keys;
}

// Compared by the hashes of their last components (one directory written
// two ways is no way round it); two alike count as one name.
bool CommitGroup::names_apart() const {
    // OUT.DAT in two different directories also counts as a clash. That errs on the careful side:
    // the answer false only makes commit() do without the shared look.
    std::vector<std::uint64_t> hashes;
    hashes.reserve(2 * files_.size() + 1);
    const auto add = [&](std::string_view path) {
        hashes.push_back(name_hash(dir_and_name(path).second));
    };
    if (!journal_path_.empty()) add(journal_path_);
    for (const Entry& e : files_) {
        add(e.temp);
        if (!e.final_path.empty()) add(e.final_path);
    }
    std::sort(hashes.begin(), hashes.end());
    return std::adjacent_find(hashes.begin(), hashes.end()) == hashes.end();
}

void CommitGroup::add_source(std::string path) {
    sources_.push_back(std::move(path));
}

Error CommitGroup::commit() {
    renamed_ = 0;
    failed_at_.clear();
    const auto failed = [this](const std::string& at, Error err) {
        failed_at_ = at;
        return err;
    };
    for (Entry& e : files_) {
        // A file handed over closed is opened again just to have a handle to flush.
        if (!e.file.is_open()) {
            auto again = open(e.temp, kRead | kDenyNone);
            if (!again) return failed(e.temp, again.error());
            e.file = std::move(*again);
        }
        if (Error err = e.file.flush()) return failed(e.temp, err);
        if (Error err = e.file.close()) return failed(e.temp, err);
    }
    // Written only now, so that every name it lists stands for a durable file.
    File journal;
    if (!journal_path_.empty()) {
        if (Error err = write_journal(&journal)) return failed(journal_path_, err);
        if (Error err = journal.flush()) return failed(journal_path_, err);
        if (Error err = journal.close()) return failed(journal_path_, err);
    }
    // The renames look at the directories once when no name of the group is
    // another's in any case: then none of them changes what a later one finds.
    std::optional<detail::OneLook> once;
    if (names_apart()) once.emplace();
    std::vector<std::string> dirs;
    for (Entry& e : files_) {
        const std::string& name = e.final_path.empty() ? e.temp : e.final_path;
        if (!e.final_path.empty()) {
            if (Error err = take_final_name(e.file, e.temp, e.final_path, e.fresh))
                return failed(e.final_path, err);
            // Set only after the rename succeeded: from here discard() leaves the file alone, and
            // undo() looks for it under its final name.
            e.renamed = true;
            ++renamed_;
        }
        // Directories are brought to one spelling so that each is flushed once: "C:\OUT\" becomes
        // "C:\OUT", while "C:\" and a lone "\" keep their separator because it means the root. A
        // bare file name stands for the current directory.
        std::string_view dir = dir_and_name(name).first;
        if (dir.size() > 1 && is_separator(dir.back()) && dir[dir.size() - 2] != ':')
            dir.remove_suffix(1);
        if (dir.empty()) dir = ".";
        if (std::none_of(dirs.begin(), dirs.end(),
                         [&](const std::string& d) { return d == dir || same_name(d, dir); }))
            dirs.emplace_back(dir);
    }
    // A new name is durable only once its directory is flushed, so this must come before any
    // source is deleted.
    for (const std::string& d : dirs) {
        if (Error err = flush_directory(d)) return failed(d, err);
    }
    for (const std::string& s : sources_) {
        // Set before the attempt, so that even a failed delete stops undo() from removing outputs
        // that may by now be the only copy.
        sources_touched_ = true;
        const Error err = remove(s);
        // A source already missing is as good as deleted.
        if (err != kOk && err != kFileNotFound) return failed(s, err);
    }
    // renamed_ is left alone by clear(), so the caller can still ask for the count after success.
    clear();
    return kOk;
}

void CommitGroup::discard() {
    for (Entry& e : files_) {
        e.file.close();
        if (!e.final_path.empty() && !e.renamed) (void)remove(e.temp);
    }
    clear();
}

void CommitGroup::undo() {
    // Some inputs may be gone, so the outputs stay and only the group is forgotten.
    if (sources_touched_) return clear();
    // Unlike discard(), this also removes files that were to keep their own names, since they too
    // can be made again from their inputs.
    for (Entry& e : files_) {
        e.file.close();
        (void)remove(e.renamed ? e.final_path : e.temp);
    }
    clear();
}

bool CommitGroup::takes(std::string_view final_path) const {
    const std::uint64_t h = name_hash(final_path);
    return std::any_of(files_.begin(), files_.end(), [&](const Entry& e) {
        // The hash rules out most entries cheaply; same_name then settles it, as different names
        // may share a hash.
        return e.final_hash == h && same_name(e.final_path, final_path);
    });
}

void CommitGroup::clear() {
    // Reset so that undo() works for the next group. The journal path is kept for later commits.
    sources_touched_ = false;
    files_.clear();
    sources_.clear();
}

}  // namespace qb::dos
