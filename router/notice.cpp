/*
 * Tells senders about recipients that could not be served, and puts messages aside that must not
 * be routed again. A notice is built like any other copy, with the helpers of routing.cpp, and
 * handed to the batch with its keys. A message set aside is renamed; when that fails it joins the
 * KeptApart list, which is read once at construction and then grows in memory and on disk
 * together.
 */
#include "router/notice.h"

#include <string>

#include "platform/dos/names.h"
#include "router/routing.h"

namespace qb::router {

namespace {

constexpr std::size_t kListReadLimit = 1 << 20;

// add() and contains() both build their line here, so a plain string comparison recognises an
// entry. After a change of layout the lines already on disk would match nothing.
std::string kept_entry(std::string_view path, const qb::dos::FoundEntry& e) {
    return qb::dos::to_lower(path) + '\t' + std::to_string(e.size) + '\t' +
           std::to_string(e.time.date) + '\t' + std::to_string(e.time.time);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    auto file = qb::dos::open(path, qb::dos::kRead | qb::dos::kDenyNone);
    if (!file) return lines;
    std::string text, block(4096, '\0');
    while (text.size() < kListReadLimit) {
        auto got = file->read(block.data(), block.size());
        if (!got || *got == 0) break;
        text.append(block.data(), *got);
    }
    // Only whole lines count: a line cut short by a crash is not an entry.
    std::size_t start = 0;
    for (std::size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1) {
        // The line feed that add() puts in front of an entry comes back as an empty line, which
        // equals no key because a key holds tabs.
        lines.push_back(text.substr(start, lf - start));
    }
    return lines;
}

}  // namespace

KeptApart::KeptApart(Router& router)
    : router_(router), file_(router.path({kKeptApartFile})), entries_(read_lines(file_)) {}

std::string_view KeptApart::entry_path(std::string_view entry) {
    return entry.substr(0, entry.find('\t'));
}

bool KeptApart::contains(std::string_view path, const qb::dos::FoundEntry& entry) const {
    if (entries_.empty()) return false;
    const std::string key = kept_entry(path, entry);
    for (const std::string& e : entries_) {
        if (e == key) return true;
    }
    return false;
}

bool KeptApart::add(std::string_view path, const qb::dos::FoundEntry& entry) {
    const std::string line = '\n' + kept_entry(path, entry) + '\n';
    auto file = qb::dos::exists(file_) ? qb::dos::open(file_, qb::dos::kWrite | qb::dos::kDenyNone)
                                       : qb::dos::create(file_);
    // The leading line feed closes any line a crash left unfinished.
    const bool ok = file && file->seek(0, qb::dos::Whence::kEnd) &&
                    file->write_exact(line.data(), line.size()) == qb::dos::kOk &&
                    file->flush() == qb::dos::kOk;
    if (file) file->close();
    if (!ok) {
        router_.log.raise(kCantOpenFile, {file_});
        return false;
    }
    // Strips the two line feeds: a line of 50 bytes gives an entry of 48. A failed write has
    // returned above, so it adds nothing in memory.
    entries_.push_back(line.substr(1, line.size() - 2));
    return true;
}

bool send_failure_notice(Router& router, MessageReader& reader, Batch& batch, std::string keys,
                         bool with_attachments) {
    // The sender must be known and the message still open, as they are after a load() that
    // succeeded.
    const MailAddress& sender = *reader.sender();
    router.log.raise(kCantRoute, {reader.current_file(), sender.user, sender.workgroup});
    for (const MailAddress& a : reader.failed()) router.log.indented(a.text);
    const Destination dest = lookup_destination(router, sender);
    OutputFile out;
    if (!start_copy(router, batch, dest, out)) return false;
    out.write("To: " + sender.text + "\n");
    out.write("From: -HUBRELAY-\n22MCB-Type: 1\nSubject: Message routing failure\n");
    // A message that reached nobody takes its files back to the sender.
    std::vector<Reserved> attachments;
    if (with_attachments && !reader.attachments().empty()) {
        std::string line;
        // What cannot be read is no reason to keep the notice back.
        if (!copy_attachments(router, batch, reader, dest.parcel_dir, &attachments, &line, true)) {
            out.discard();
            return false;
        }
        // When no file could be copied the header is left out rather than written with an empty
        // list.
        if (!attachments.empty()) out.write(line);
    }
    out.write("\nThe message below could not be routed to the following users:\n");
    for (const MailAddress& a : reader.failed()) out.write("   " + a.text + "\n");
    out.write("\n======== Original Message ========\n\n");
    // Starting at 0 quotes the message from its first header, including lines that ordinary copies
    // leave out.
    std::uint64_t pos = 0;
    copy_rest(reader, out, &pos);
    return hand_over(batch, out, attachments, std::move(keys));
}

void set_aside_as_bad(Router& router, const std::string& path, const qb::dos::FoundEntry& found,
                      KeptApart& kept) {
    // The message search takes names without an extension, so x.bad is not found again. An older
    // x.bad is removed first so that it cannot stand in the way of the rename.
    const std::string bad = path + ".bad";
    (void)qb::dos::remove(bad);
    const bool renamed = qb::dos::rename(path, bad) == qb::dos::kOk;
    if (!renamed) router.log.raise(kCantRenameFile, {path, bad});
    router.log.raise(kRenamed, {bad});
    // Neither deleted nor renamed: keep it from being routed again.
    if (!renamed && qb::dos::exists(path)) kept.add(path, found);
}

}  // namespace qb::router
