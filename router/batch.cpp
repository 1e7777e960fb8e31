#include "router/batch.h"

#include <cstdio>

#include "mailtree/mailtree.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "router/notice.h"
#include "router/routing.h"

namespace qb::router {

namespace {

constexpr int kUniqueAttempts = 1000;
// A batch ends at this many messages or files, whichever comes first; its
// files stay open until the commit flushes them.
constexpr std::size_t kBatchMessages = 100;
constexpr std::size_t kBatchFiles = 400;
constexpr std::size_t kJournalReadLimit = 64u << 20;
constexpr std::string_view kTempSuffix = ".out";

std::string unique_name(Router& router) {
    const unsigned a = static_cast<unsigned>(router.random() % 1000);
    const unsigned b = static_cast<unsigned>(router.random() % 1000);
    char name[16];
    std::snprintf(name, sizeof name, "hb%03u%03u", a, b);
    return name;
}

std::vector<std::string> fields(std::string_view line) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        out.emplace_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
    }
    return out;
}

std::vector<std::string> split_keys(std::string_view keys) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < keys.size()) {
        std::size_t comma = keys.find(',', start);
        if (comma == std::string_view::npos) comma = keys.size();
        if (comma > start) out.emplace_back(keys.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// Whether the message the identity names is still there, unchanged.
bool still_there(const std::string& identity) {
    const std::string path = identity.substr(0, identity.find('\t'));
    auto file = qb::dos::open(path, qb::dos::kRead | qb::dos::kDenyNone);
    if (!file) return false;
    qb::dos::FoundEntry now;
    auto length = file->length();
    auto time = file->time();
    if (!length || !time) return false;
    now.size = *length;
    now.time = *time;
    return message_identity(path, now, file->identity()) == identity;
}

std::string final_path(const Reserved& r) {
    return qb::dos::split_dir_name(r.temp).first + r.final_name;
}

}  // namespace

std::string message_identity(std::string_view path, const qb::dos::FoundEntry& found,
                             std::string_view file_identity) {
    return qb::dos::to_lower(path) + '\t' + std::to_string(found.size) + '\t' +
           std::to_string(found.time.date) + '\t' + std::to_string(found.time.time) + '\t' +
           std::string(file_identity);
}

Batch::Batch(Router& router, KeptApart& kept)
    : router_(router), kept_(kept), journal_path_(router.path({mailtree::kRouterJournal})) {}

Batch::~Batch() {
    forget_outputs();
}

// Made when first needed; its name is flushed into the root at once, so
// that a power cut never keeps the temporaries it names but loses it.
bool Batch::open_journal() {
    if (journal_.is_open()) return true;
    // Only a regular file can be a journal: anything else is no record of ours.
    const qb::dos::EntryKind kind = qb::dos::entry_kind(journal_path_);
    if (kind != qb::dos::EntryKind::kNone && kind != qb::dos::EntryKind::kFile &&
        kind != qb::dos::EntryKind::kDirectory && qb::dos::remove(journal_path_) == qb::dos::kOk)
        router_.log.raise(kRemovedNonFile, {journal_path_, qb::dos::entry_kind_name(kind)});
    if (qb::dos::exists(journal_path_)) {
        auto f = qb::dos::open(journal_path_, qb::dos::kReadWrite | qb::dos::kDenyNone);
        if (!f) return false;
        journal_ = std::move(*f);
        journal_at_end_ = false;
        return true;
    }
    auto f = qb::dos::create_new(journal_path_);
    if (!f || qb::dos::flush_directory(router_.root) != qb::dos::kOk) return false;
    journal_ = std::move(*f);
    journal_at_end_ = true;  // made empty
    return true;
}

void Batch::close_journal() {
    journal_.close();
    if (earlier_.empty() && !stopped_) (void)qb::dos::remove(journal_path_);
}

// Each append starts on a line of its own, so a line cut short by a full
// disk or a crash never runs into the next one.
bool Batch::append(const std::string& lines) {
    const std::string text = '\n' + lines;
    if (!open_journal()) return false;
    if (!journal_at_end_ && !journal_.seek(0, qb::dos::Whence::kEnd)) return false;
    journal_at_end_ = true;
    return journal_.write_exact(text.data(), text.size()) == qb::dos::kOk;
}

bool Batch::recover() {
    if (take_up()) return true;
    stopped_ = true;
    router_.log.raise(kStopped, {journal_path_, static_cast<int>(journal_error_)});
    return false;
}

bool Batch::take_up() {
    journal_error_ = qb::dos::kOk;
    const auto failed = [this](qb::dos::Error e) {
        journal_error_ = e == qb::dos::kOk ? qb::dos::kGeneralFailure : e;
        return false;
    };
    earlier_.clear();
    journal_names_.clear();
    if (!qb::dos::exists(journal_path_)) return true;
    if (!open_journal()) return failed(qb::dos::kAccessDenied);
    auto length = journal_.length();
    if (!length) return failed(length.error());
    if (*length == 0) return true;
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(*length, kJournalReadLimit)),
                     '\0');
    journal_at_end_ = false;
    if (!journal_.seek(0, qb::dos::Whence::kStart)) return failed(qb::dos::kGeneralFailure);
    if (qb::dos::Error e = journal_.read_exact(text.data(), text.size())) return failed(e);

    struct Written {
        std::string identity, temp, keys;
        std::vector<std::pair<std::string, std::string>> attachments;  // temp, final
    };
    std::vector<Written> copies;
    std::vector<std::pair<std::string, std::string>> attachments;
    std::vector<std::string> temps;
    std::set<std::string> discarded, named_before;
    std::string identity;
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        const std::string_view line(text.data() + start, lf - start);
        const std::vector<std::string> f = fields(line);
        if (f[0] == "T" && f.size() == 2) {
            temps.push_back(f[1]);
        } else if (f[0] == "M" && (f.size() == 6 || f.size() == 5)) {
            identity = std::string(line.substr(2));
        } else if (f[0] == "A" && f.size() == 3) {
            attachments.emplace_back(f[1], f[2]);
        } else if (f[0] == "C" && f.size() == 3) {
            copies.push_back({identity, f[1], f[2], std::move(attachments)});
            attachments.clear();
        } else if (f[0] == "X" && f.size() == 2) {
            discarded.insert(f[1]);
        } else if (f[0] == "N" && f.size() == 2) {
            named_before.insert(f[1]);
        }
    }
    // A copy whose temporary has gone took its name: its recipients are
    // served. One still there is undone with the attachment copies it lists,
    // and marked so before anything is removed. While the journal lives on,
    // the named ones are marked too: a gateway program may then take a copy
    // and write a file of its own at the temporary's name (INDROP3's
    // <message>.OUT).
    std::vector<std::string> doomed;
    std::string marks, named_marks;
    std::set<std::string> named_temps;
    for (Written& w : copies) {
        const bool named =
            named_before.count(w.temp) || (!discarded.count(w.temp) && !qb::dos::exists(w.temp));
        if (named) {
            named_temps.insert(w.temp);
            for (const auto& a : w.attachments) named_temps.insert(a.first);
            if (!named_before.count(w.temp)) named_marks += "N\t" + w.temp + "\n";
            if (still_there(w.identity)) {
                for (std::string& k : split_keys(w.keys)) earlier_[w.identity].insert(k);
            }
            continue;
        }
        if (!discarded.count(w.temp)) marks += "X\t" + w.temp + "\n";
        doomed.push_back(w.temp);
        for (auto& [temp, final_name] : w.attachments) {
            doomed.push_back(temp);
            doomed.push_back(final_name);
        }
    }
    for (auto& [temp, final_name] : attachments) {
        doomed.push_back(temp);
        doomed.push_back(final_name);
    }
    for (const std::string& t : temps)
        if (!named_temps.count(t)) doomed.push_back(t);
    if (!earlier_.empty()) marks += named_marks;
    if (!marks.empty()) {
        if (!append(marks)) return failed(qb::dos::kDiskFull);
        if (qb::dos::Error e = journal_.flush()) return failed(e);
    }
    for (const std::string& path : doomed) {
        const qb::dos::Error e = qb::dos::remove(path);
        if (e != qb::dos::kOk && e != qb::dos::kFileNotFound && e != qb::dos::kPathNotFound)
            router_.log.raise(kCantDeleteFile, {path});
    }
    if (earlier_.empty()) {
        if (!journal_.seek(0, qb::dos::Whence::kStart)) return failed(qb::dos::kGeneralFailure);
        if (qb::dos::Error e = journal_.truncate_here()) return failed(e);
        journal_at_end_ = true;
        return true;
    }
    // The journal lives on while earlier runs' work is unfinished: its names
    // stay reserved.
    for (const Written& w : copies) {
        journal_names_.insert(qb::dos::to_lower(w.temp));
        for (const auto& a : w.attachments) journal_names_.insert(qb::dos::to_lower(a.first));
    }
    for (const std::string& t : temps) journal_names_.insert(qb::dos::to_lower(t));
    return true;
}

// The fixed temporary names of earlier versions are swept once a pass
// from each directory written into: a stale file goes, and whatever else
// stands there is never opened.
void Batch::sweep(const std::string& dir) {
    if (!swept_.insert(qb::dos::to_lower(dir)).second) return;
    for (std::string_view name : {mailtree::kCopyTemp, mailtree::kAttachmentTemp}) {
        const std::string path = qb::dos::join_path(dir, name);
        const qb::dos::EntryKind kind = qb::dos::entry_kind(path);
        if (kind == qb::dos::EntryKind::kNone) continue;
        if (kind == qb::dos::EntryKind::kDirectory) {
            router_.log.raise(kPassedOver, {path, qb::dos::entry_kind_name(kind)});
        } else if (qb::dos::remove(path) == qb::dos::kOk && kind != qb::dos::EntryKind::kFile) {
            router_.log.raise(kRemovedNonFile, {path, qb::dos::entry_kind_name(kind)});
        }
    }
}

qb::dos::Result<Reserved> Batch::reserve(const std::string& dir) {
    sweep(dir);
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        Reserved r;
        r.final_name = unique_name(router_);
        const std::string final_path = qb::dos::join_path(dir, r.final_name);
        r.temp = final_path + std::string(kTempSuffix);
        // A file already at the temporary name is another program's (INDROP3
        // writes <message>.OUT beside a message it takes): the journal must
        // never name it, or taking up a run cut short would remove it.
        if (journal_names_.count(qb::dos::to_lower(r.temp)) || qb::dos::exists(final_path) ||
            qb::dos::exists(r.temp))
            continue;
        // Noted before it exists: whatever happens next, it can be found.
        if (!append("T\t" + r.temp + "\n")) {
            stop(journal_path_, qb::dos::kDiskFull);
            return qb::dos::fail<Reserved>(qb::dos::kDiskFull);
        }
        journal_names_.insert(qb::dos::to_lower(r.temp));
        auto f = qb::dos::create_new(r.temp);
        if (f) {
            r.file = std::move(*f);
            ++files_;
            return r;
        }
        if (f.error() != qb::dos::kFileExists) return qb::dos::fail<Reserved>(f.error());
    }
    return qb::dos::fail<Reserved>(qb::dos::kAccessDenied);
}

void Batch::begin_message(const MessageReader& reader) {
    Finish f;
    f.path = reader.message_path();
    f.parcel_dir = reader.parcel_dir();
    f.found = reader.found();
    f.identity = message_identity(f.path, f.found, reader.file_identity());
    auto earlier = earlier_.find(f.identity);
    served_ = earlier == earlier_.end() ? std::set<std::string>() : earlier->second;
    messages_.push_back(std::move(f));
}

void Batch::add_copy(std::vector<Reserved> attachments, Reserved copy, std::string keys) {
    messages_.back().groups.push_back({std::move(attachments), std::move(copy), std::move(keys)});
}

void Batch::end_message(MessageReader& reader, bool set_aside) {
    reader.close_message();
    Finish& f = messages_.back();
    f.set_aside = set_aside;
    for (const AttachmentRecord& a : reader.attachments()) f.attachments.push_back(a.parcel_name);
    // With nothing to commit it is finished at once.
    if (f.groups.empty()) {
        finish(f);
        earlier_.erase(f.identity);
        messages_.pop_back();
    }
}

bool Batch::full() const {
    return messages_.size() >= kBatchMessages || files_ >= kBatchFiles;
}

bool Batch::commit() {
    if (stopped_) return false;
    std::string lines;
    for (const Finish& m : messages_) {
        if (m.groups.empty()) continue;
        lines += "M\t" + m.identity + "\n";
        for (const Group& g : m.groups) {
            for (const Reserved& a : g.attachments)
                lines += "A\t" + a.temp + "\t" + final_path(a) + "\n";
            lines += "C\t" + g.copy.temp + "\t" + g.keys + "\n";
        }
    }
    if (!lines.empty()) {
        if (!append(lines)) {
            stop(journal_path_, qb::dos::kDiskFull);
            return false;
        }
        qb::dos::CommitGroup group;
        // The journal is flushed with the copies, before any takes its name.
        group.add_file(std::move(journal_), journal_path_);
        for (Finish& m : messages_) {
            for (Group& g : m.groups) {
                // Attachment copies first: a copy never names a file not yet there.
                for (Reserved& a : g.attachments)
                    group.add_file(std::move(a.file), a.temp, final_path(a));
                group.add_file(std::move(g.copy.file), g.copy.temp, final_path(g.copy));
            }
        }
        if (const qb::dos::Error e = group.commit()) {
            stop(group.failed_at(), e);
            return false;
        }
    }
    for (const Finish& m : messages_) {
        finish(m);
        earlier_.erase(m.identity);
    }
    messages_.clear();
    files_ = 0;
    if (earlier_.empty() && open_journal()) {
        // Nothing left to take up: the journal starts afresh.
        journal_at_end_ = false;
        if (journal_.seek(0, qb::dos::Whence::kStart) && journal_.truncate_here() == qb::dos::kOk)
            journal_at_end_ = true;
        journal_names_.clear();
    }
    return true;
}

void Batch::finish(const Finish& f) {
    if (f.set_aside) {
        set_aside_as_bad(router_, f.path, f.found, kept_);
    } else {
        finish_message(router_, f.path, f.parcel_dir, f.attachments);
    }
}

void Batch::stop(const std::string& path, qb::dos::Error error) {
    if (stopped_) return;
    stopped_ = true;
    router_.log.raise(kStopped, {path, static_cast<int>(error)});
    forget_outputs();
    // Best effort: what cannot be undone now is undone by the next run.
    (void)take_up();
}

void Batch::forget_outputs() {
    messages_.clear();
    files_ = 0;
}

}  // namespace qb::router
