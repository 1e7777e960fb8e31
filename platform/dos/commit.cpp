#include "platform/dos/commit.h"

#include <algorithm>

#include "platform/dos/path.h"

namespace qb::dos {

void CommitGroup::add_file(File file, std::string temp_path, std::string final_path) {
    files_.push_back({std::move(file), std::move(temp_path), std::move(final_path)});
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
        if (!e.file.is_open()) {
            auto again = open(e.temp, kRead | kDenyNone);
            if (!again) return failed(e.temp, again.error());
            e.file = std::move(*again);
        }
        if (Error err = e.file.flush()) return failed(e.temp, err);
        if (Error err = e.file.close()) return failed(e.temp, err);
    }
    std::vector<std::string> dirs;
    for (Entry& e : files_) {
        const std::string& name = e.final_path.empty() ? e.temp : e.final_path;
        if (!e.final_path.empty()) {
            if (Error err = rename(e.temp, e.final_path)) return failed(e.final_path, err);
            e.renamed = true;
            ++renamed_;
        }
        std::string dir = split_dir_name(name).first;
        if (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/') &&
            dir[dir.size() - 2] != ':')
            dir.pop_back();
        if (dir.empty()) dir.push_back('.');  // assigning "." here trips -Wrestrict
        if (std::none_of(dirs.begin(), dirs.end(),
                         [&](const std::string& d) { return same_name(d, dir); }))
            dirs.push_back(std::move(dir));
    }
    for (const std::string& d : dirs) {
        if (Error err = flush_directory(d)) return failed(d, err);
    }
    for (const std::string& s : sources_) {
        const Error err = remove(s);
        if (err != kOk && err != kFileNotFound) return failed(s, err);
    }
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

void CommitGroup::clear() {
    files_.clear();
    sources_.clear();
}

}  // namespace qb::dos
