#include "router/routing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "router/notice.h"

namespace qb::router {

namespace {

// Bodies and attachments stream through blocks of this size; memory use
// does not depend on the size of a message.
constexpr std::size_t kBlock = 32768;
constexpr int kUniqueAttempts = 1000;
constexpr std::size_t kListColumn = 12;  // length of "242Send-to: " and "Attachment: "
constexpr std::size_t kListWidth = 78;

bool left_out_of_copies(HeaderCode code) {
    switch (code) {
        case kHeaderBcc:
        case kHeaderSendTo:
        case kHeaderControl:
        case kHeaderSmf64:
        case kHeaderSmf70:
        case kHeaderSmf71:
            return true;
        default:
            return false;
    }
}

std::string unique_name(Router& router) {
    const unsigned a = static_cast<unsigned>(router.random() % 1000);
    const unsigned b = static_cast<unsigned>(router.random() % 1000);
    char name[16];
    std::snprintf(name, sizeof name, "hb%03u%03u", a, b);
    return name;
}

void delete_attachment_copies(MessageReader& reader, const Destination& dest) {
    for (AttachmentRecord& a : reader.attachments()) {
        if (!a.new_name.empty())
            (void)qb::dos::remove(qb::dos::join_path(dest.parcel_dir, a.new_name));
        a.new_name.clear();
    }
}

// One attachment to <destination parcel>\hbattach.out and on to a unique name.
bool copy_attachment(Router& router, MessageReader& reader, const Destination& dest,
                     AttachmentRecord& a) {
    const std::string from = qb::dos::join_path(reader.parcel_dir(), a.parcel_name);
    const std::string temp = qb::dos::join_path(dest.parcel_dir, mailtree::kAttachmentTemp);
    const auto fail = [&] {
        router.log.raise(kCantCopyFile, {from, temp});
        return false;
    };
    // A token that is no plain file name would name a file outside the parcel
    // directory: it is a file that cannot be opened.
    if (!qb::dos::is_dos_file_name(a.parcel_name)) return fail();
    const OpenedSource in = open_source(from);
    OutputFile out;
    if (!in.source || !out.create(router.log, temp)) return fail();
    std::uint64_t pos = 0;
    out.copy_range(*in.source, &pos, in.source->size(), false);
    if (!out.complete()) {
        out.discard();
        return fail();
    }
    auto name = out.commit(router);
    if (!name) {
        router.log.raise(kNoUniqueRename, {temp});
        return false;
    }
    a.new_name = *name;
    return true;
}

// The copies of every attachment and the line that lists them.
bool write_attachments(Router& router, MessageReader& reader, const Destination& dest,
                       OutputFile& out) {
    std::vector<std::string> names;
    for (AttachmentRecord& a : reader.attachments()) {
        if (!copy_attachment(router, reader, dest, a)) return false;
        names.push_back(a.new_name);
    }
    out.write(wrapped_list("Attachment: ", names, true));
    return true;
}

// The header lines of the copy, up to the envelope line.
void write_headers(Router& router, MessageReader& reader, const Destination& dest, OutputFile& out,
                   std::uint64_t* pos) {
    bool attachment_done = false;
    for (const HeaderRecord& h : reader.headers()) {
        if (left_out_of_copies(h.code)) {
            *pos = h.end();
        } else if (h.code == kHeaderAttachment) {
            // Only the first Attachment header names the files that travel;
            // a later one would list them a second time.
            *pos = h.end();
            if (!attachment_done && !write_attachments(router, reader, dest, out)) out.fail();
            attachment_done = true;
        } else if (h.code != kHeaderResentBy) {
            out.copy_range(*reader.source(), pos, h.end(), true);
        }
    }
}

bool deliver_copy(Router& router, MessageReader& reader, const Destination& dest, std::size_t n) {
    OutputFile out;
    if (!start_copy(router, dest, out)) return false;
    std::uint64_t pos = 0;
    write_headers(router, reader, dest, out, &pos);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < n; ++i) texts.push_back(reader.recipients()[i].text);
    out.write(wrapped_list("242Send-to: ", texts, false));
    copy_rest(reader, out, &pos);
    if (!out.complete()) {
        out.discard();
        delete_attachment_copies(reader, dest);
        return false;
    }
    if (!out.commit(router)) {
        // The copy is complete but has no name: say so, and leave no
        // attachment copies behind that no message lists.
        router.log.raise(kNoUniqueRename, {out.path()});
        delete_attachment_copies(reader, dest);
        return false;
    }
    for (AttachmentRecord& a : reader.attachments()) a.new_name.clear();
    return true;
}

std::size_t same_workgroup_run(const std::vector<MailAddress>& list) {
    std::size_t n = 1;
    while (n < list.size() && qb::dos::same_name(list[n].workgroup, list[0].workgroup)) ++n;
    return n;
}

// False (event 18) when the file is still there.
bool delete_or_report(Router& router, const std::string& path) {
    const qb::dos::Error e = qb::dos::remove(path);
    if (e == qb::dos::kOk || e == qb::dos::kFileNotFound) return true;
    router.log.raise(kCantDeleteFile, {path});
    return false;
}

void delete_attachments(Router& router, MessageReader& reader) {
    for (const AttachmentRecord& a : reader.attachments()) {
        // Never anything outside the parcel directory.
        if (qb::dos::is_dos_file_name(a.parcel_name)) {
            delete_or_report(router, qb::dos::join_path(reader.parcel_dir(), a.parcel_name));
        }
    }
}

struct SourceDirs {
    std::string messages, parcels;
};

SourceDirs source_dirs(const Router& router, const SourceEntry& s) {
    if (s.kind == kGateway) {
        const mailtree::GatewayDirs g = mailtree::gateway(router.root, s.name);
        return {g.in, g.in_parcels};
    }
    if (router.settings.gateway_mode) {
        const mailtree::GatewayDirs g = mailtree::gateway(router.root, mailtree::kRelayGate);
        return {g.out, g.out_parcels};
    }
    return {mailtree::send_queue(router.root), mailtree::send_parcels(router.root)};
}

void handle_message(Router& router, MessageReader& reader, KeptApart& kept) {
    if (kept.contains(reader.message_path(), reader.found())) return;
    bool bad = !reader.load();
    if (!bad && !route_message(router, reader)) bad = !send_failure_notice(router, reader);
    if (bad) {
        set_aside_as_bad(router, reader, kept);
    } else {
        finish_deletions(router, reader);
    }
    reader.release();
}

}  // namespace

Destination lookup_destination(const Router& router, const MailAddress& address) {
    Destination d;
    if (router.find_gateway(address.workgroup)) {
        d.gateway = true;
        const mailtree::GatewayDirs g = mailtree::gateway(router.root, address.workgroup);
        d.dir = g.out;
        d.parcel_dir = g.out_parcels;
    } else if (qb::dos::is_plain_dos_name(address.user)) {
        d.dir = mailtree::mailbox(router.root, address.user);
        d.parcel_dir = mailtree::mailbox_parcels(router.root, address.user);
    }
    // A user part that is no plain name never becomes a path: no destination.
    if (!d.dir.empty() && !qb::dos::exists(d.dir)) d.dir.clear();
    return d;
}

bool start_copy(Router& router, const Destination& dest, OutputFile& out) {
    if (dest.dir.empty()) return false;
    if (!out.create(router.log, qb::dos::join_path(dest.dir, mailtree::kCopyTemp))) {
        router.log.raise(kCantOpenFile, {out.path()});
        return false;
    }
    out.write("\x03\n");
    return true;
}

void copy_rest(MessageReader& reader, OutputFile& out, std::uint64_t* copy_position) {
    out.copy_range(*reader.source(), copy_position, reader.body_offset(), true);
    out.copy_range(*reader.source(), copy_position, reader.source()->size(), false);
}

bool OutputFile::create(EventLog& log, std::string path) {
    path_ = std::move(path);
    buffer_.clear();
    qb::dos::EntryKind removed = qb::dos::EntryKind::kNone;
    auto f = qb::dos::create_temporary(path_, &removed);
    if (removed != qb::dos::EntryKind::kNone && removed != qb::dos::EntryKind::kFile)
        log.raise(kRemovedNonFile, {path_, qb::dos::entry_kind_name(removed)});
    ok_ = f.ok();
    if (ok_) file_ = std::move(*f);
    return ok_;
}

bool OutputFile::drain() {
    if (ok_ && !buffer_.empty() &&
        file_.write_exact(buffer_.data(), buffer_.size()) != qb::dos::kOk) {
        ok_ = false;
    }
    buffer_.clear();
    return ok_;
}

void OutputFile::write(std::string_view bytes) {
    if (!ok_) return;
    if (buffer_.size() + bytes.size() > kBlock) drain();
    if (bytes.size() >= kBlock) {
        if (ok_ && file_.write_exact(bytes.data(), bytes.size()) != qb::dos::kOk) ok_ = false;
        return;
    }
    buffer_.append(bytes);
}

void OutputFile::copy_range(ByteSource& source, std::uint64_t* copy_position, std::uint64_t end,
                            bool remove_cr) {
    std::vector<char> block(kBlock);
    while (*copy_position < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - *copy_position, kBlock));
        auto got = source.read_at(*copy_position, block.data(), want);
        if (!got || *got != want) {
            fail();
            *copy_position = end;
            return;
        }
        *copy_position += want;
        std::string_view rest(block.data(), want);
        while (remove_cr && !rest.empty()) {
            const std::size_t cr = rest.find('\r');
            write(rest.substr(0, cr));
            rest = cr == std::string_view::npos ? std::string_view() : rest.substr(cr + 1);
        }
        write(rest);
    }
}

void OutputFile::discard() {
    file_.close();
    (void)qb::dos::remove(path_);
}

bool OutputFile::complete() {
    if (drain() && file_.flush() != qb::dos::kOk) ok_ = false;
    return ok_;
}

std::optional<std::string> OutputFile::commit(Router& router) {
    file_.close();
    if (!ok_) return std::nullopt;
    const std::string dir = qb::dos::split_dir_name(path_).first;
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        const std::string name = unique_name(router);
        const std::string target = dir + name;
        if (qb::dos::commit_rename(file_, path_, target) == qb::dos::kOk) return name;
        // Renamed, but the directory could not be flushed: the name is given.
        if (!qb::dos::exists(path_))
            return qb::dos::exists(target) ? std::optional(name) : std::nullopt;
    }
    return std::nullopt;
}

std::string wrapped_list(std::string_view label, const std::vector<std::string>& items,
                         bool wrap_first) {
    std::string line(label);
    std::size_t column = kListColumn;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::size_t w = items[i].size();
        column += w + 2;
        if (column > kListWidth && (wrap_first || i > 0)) {
            line += "\n ";
            column = w + 3;
        }
        line += items[i];
        if (i + 1 < items.size()) line += ", ";
    }
    line += '\n';
    return line;
}

bool route_message(Router& router, MessageReader& reader) {
    router.log.raise(kRoutingMessage, {reader.current_file(), reader.source_name()});
    std::vector<MailAddress>& list = reader.recipients();
    while (!list.empty()) {
        std::size_t n = same_workgroup_run(list);
        const Destination dest = lookup_destination(router, list[0]);
        if (!dest.gateway) n = 1;
        if (n == 1) {
            router.log.raise(kRoutingTo, {list[0].text});
        } else {
            router.log.raise(kRoutingTo, {"<multiple users> @ " + list[0].workgroup});
        }
        const bool delivered = deliver_copy(router, reader, dest, n);
        std::vector<MailAddress> done(std::make_move_iterator(list.begin()),
                                      std::make_move_iterator(list.begin() + static_cast<long>(n)));
        list.erase(list.begin(), list.begin() + static_cast<long>(n));
        if (!delivered) {
            for (MailAddress& a : done) insert_by_workgroup(reader.failed(), std::move(a));
        }
    }
    return reader.failed().empty();
}

void finish_deletions(Router& router, MessageReader& reader) {
    reader.close_message();
    const std::string path = reader.message_path();
    if (reader.attachments().empty()) {
        delete_or_report(router, path);
        return;
    }
    // Under its finishing name the message still lists its attachments: a
    // run stopped between the deletions neither loses that list nor routes
    // the message again without them.
    const std::string finishing = path + std::string(kFinishingSuffix);
    if (qb::dos::rename(path, finishing) == qb::dos::kOk) {
        delete_attachments(router, reader);
        delete_or_report(router, finishing);
        return;
    }
    // A message that stays is routed again next cycle: it keeps its attachments.
    if (delete_or_report(router, path)) delete_attachments(router, reader);
}

void finish_interrupted(Router& router, const std::string& source_name,
                        const std::string& message_dir, const std::string& parcel_dir) {
    qb::dos::Search search;
    report_passed_over(router.log, search, message_dir);
    const std::string pattern =
        qb::dos::join_path(message_dir, "*" + std::string(kFinishingSuffix));
    for (auto e = search.first(pattern, 0); e == qb::dos::kOk; e = search.next()) {
        if (qb::dos::holds_path_syntax(search.entry().name)) continue;
        MessageReader reader(router.log, source_name, message_dir, parcel_dir);
        reader.set_current_file(qb::dos::to_lower(search.entry().name));
        // One that cannot be read stays, so that its attachments are not forgotten.
        if (!reader.load_attachments()) continue;
        reader.close_message();
        delete_attachments(router, reader);
        delete_or_report(router, reader.message_path());
    }
}

void routing_pass(Router& router) {
    router.log.raise(kRoutingMessages);
    KeptApart kept(router);
    for (const SourceEntry& s : router.sources) {
        const SourceDirs dirs = source_dirs(router, s);
        finish_interrupted(router, s.name, dirs.messages, dirs.parcels);
        MessageReader reader(router.log, s.name, dirs.messages, dirs.parcels);
        while (reader.next_message()) handle_message(router, reader, kept);
    }
}

}  // namespace qb::router
