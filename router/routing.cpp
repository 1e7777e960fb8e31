/*
 * Takes the messages of each source, writes copies for their recipients and hands finished copies
 * to a Batch. routing_pass() recovers an earlier run first and then goes through the sources;
 * handle_message() loads a message, route_message() writes one copy per gateway group or mailbox
 * user, and recipients not reached are named in a failure notice. An OutputFile remembers that
 * something failed, so the writing code can go on and have the outcome judged once, by complete().
 * A device failure while writing stops the batch and with it the pass; other failures cost that
 * copy alone.
 */
#include "router/routing.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "router/notice.h"

namespace qb::router {

namespace {

// Bodies and attachments stream through blocks of this size; memory use
// does not depend on the size of a message.
constexpr std::size_t kBlock = 32768;
constexpr std::size_t kListColumn = 12;  // length of "242Send-to: " and "Attachment: "
constexpr std::size_t kListWidth = 78;

// Bcc is dropped so that hidden recipients stay hidden. The control and Send-to lines are written
// anew by start_copy() and deliver_copy(); the old Send-to would still name recipients whom this
// copy does not serve.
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

void discard_all(std::vector<Reserved>& copies) {
    for (Reserved& r : copies) {
        // Closed first, since an open file may refuse to be deleted.
        r.file.close();
        (void)qb::dos::remove(r.temp);
    }
    copies.clear();
}

// One attachment to a fresh name in the destination parcel directory.
bool copy_attachment(Router& router, Batch& batch, MessageReader& reader,
                     const std::string& parcel_dir, AttachmentRecord& a,
                     std::vector<Reserved>* copies) {
    const std::string from = qb::dos::join_path(reader.parcel_dir(), a.parcel_name);
    const auto fail = [&](const std::string& target) {
        router.log.raise(kCantCopyFile, {from, target});
        return false;
    };
    // A token that is no plain file name would name a file outside the parcel
    // directory: it is a file that cannot be opened.
    if (!qb::dos::is_dos_file_name(a.parcel_name)) return fail(parcel_dir);
    const OpenedSource in = open_source(from);
    if (!in.source) return fail(parcel_dir);
    OutputFile out;
    if (!out.create(batch, parcel_dir)) {
        // If the batch is stopped, create() has already given it the error, so no copy event is
        // added.
        if (!batch.stopped()) router.log.raise(kCantCopyFile, {from, out.path()});
        return false;
    }
    std::uint64_t pos = 0;
    out.copy_range(*in.source, &pos, in.source->size(), false);
    // complete() writes out what is still buffered; before it returns true the file on disk may be
    // short.
    if (!out.complete()) {
        out.discard();
        // A failing device ends the run, while an unreadable source or another write error fails
        // this one attachment.
        if (out.device_error() != qb::dos::kOk) {
            batch.stop(out.path(), out.device_error());
            return false;
        }
        return fail(out.path());
    }
    // Asked before take() gives the reservation away. The Attachment line of the copy is made from
    // these final names.
    a.new_name = out.final_name();
    copies->push_back(out.take());
    return true;
}

// The header lines of the copy, up to the envelope line.
void write_headers(Router& router, Batch& batch, MessageReader& reader, const Destination& dest,
                   OutputFile& out, std::uint64_t* pos, std::vector<Reserved>* attachments) {
    // pos marks how much of the original has been dealt with. A header left out moves it on
    // without copying. Re-sent-by leaves it in place, so the envelope line lands in front of that
    // header and copy_rest() carries on from there.
    bool attachment_done = false;
    for (const HeaderRecord& h : reader.headers()) {
        if (left_out_of_copies(h.code)) {
            *pos = h.end();
        } else if (h.code == kHeaderAttachment) {
            // Only the first Attachment header names the files that travel;
            // a later one would list them a second time.
            *pos = h.end();
            std::string line;
            if (!attachment_done) {
                if (copy_attachments(router, batch, reader, dest.parcel_dir, attachments, &line,
                                     false)) {
                    out.write(line);
                } else {
                    // copy_attachments() has removed its files by now. Marking the copy as failed
                    // makes hand_over() refuse it, so no message goes out without the files it
                    // should bring.
                    out.fail();
                }
            }
            attachment_done = true;
        } else if (h.code != kHeaderResentBy) {
            out.copy_range(*reader.source(), pos, h.end(), true);
        }
    }
}

bool deliver_copy(Router& router, Batch& batch, MessageReader& reader, const Destination& dest,
                  std::size_t n, std::string keys) {
    OutputFile out;
    if (!start_copy(router, batch, dest, out)) return false;
    std::uint64_t pos = 0;
    std::vector<Reserved> attachments;
    write_headers(router, batch, reader, dest, out, &pos, &attachments);
    // hand_over() is not reached on this path, so the temporary files have to be removed here.
    if (batch.stopped()) {
        out.discard();
        discard_all(attachments);
        return false;
    }
    std::vector<std::string> texts;
    // route_message() erases handled recipients from the front, so the first n are the ones this
    // copy is for.
    for (std::size_t i = 0; i < n; ++i) texts.push_back(reader.recipients()[i].text);
    out.write(wrapped_list("242Send-to: ", texts, false));
    copy_rest(reader, out, &pos);
    return hand_over(batch, out, attachments, std::move(keys));
}

// Counts the leading recipients that share a workgroup, looking at neighbours alone: hub, hub,
// east gives 2, but hub, east, hub gives 1. The list must not be empty.
std::size_t same_workgroup_run(const std::vector<MailAddress>& list) {
    std::size_t n = 1;
    while (n < list.size() && qb::dos::same_name(list[n].workgroup, list[0].workgroup)) ++n;
    return n;
}

// False (event 18) when the file is still there.
bool delete_or_report(Router& router, const std::string& path) {
    const qb::dos::Error e = qb::dos::remove(path);
    // A file that is already gone counts as deleted, so repeating an interrupted clean-up raises
    // no event for it.
    if (e == qb::dos::kOk || e == qb::dos::kFileNotFound) return true;
    router.log.raise(kCantDeleteFile, {path});
    return false;
}

void delete_attachments(Router& router, const std::string& parcel_dir,
                        const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        // Never anything outside the parcel directory.
        if (qb::dos::is_dos_file_name(name))
            delete_or_report(router, qb::dos::join_path(parcel_dir, name));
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
    // In gateway mode the send queue entry stands for the outgoing side of the relay gateway;
    // gateway entries are read from their incoming side.
    if (router.settings.gateway_mode) {
        const mailtree::GatewayDirs g = mailtree::gateway(router.root, mailtree::kRelayGate);
        return {g.out, g.out_parcels};
    }
    return {mailtree::send_queue(router.root), mailtree::send_parcels(router.root)};
}

void handle_message(Router& router, MessageReader& reader, KeptApart& kept, Batch& batch) {
    // Tested before load(), so a message kept apart is neither opened nor reported again.
    if (kept.contains(reader.message_path(), reader.found())) return;
    bool bad = !reader.load();
    // A message that failed to load passes through begin_message() and end_message() as well; the
    // latter is told that it is bad.
    batch.begin_message(reader);
    if (!bad) {
        RouteTally tally;
        // The result is false as soon as one recipient failed, but the message turns bad only when
        // the notice cannot be written either. If the copies with keys 0,1 and 4 failed, the
        // notice serves kNoticeKey followed by ,0,1,4.
        if (!route_message(router, reader, batch, &tally) && !batch.stopped()) {
            // With nobody served, the attachments go back with the notice.
            bad = !send_failure_notice(router, reader, batch,
                                       std::string(kNoticeKey) + tally.failed_keys,
                                       tally.delivered == 0);
        }
    }
    // Leaves before end_message(), so a message cut off by a stop is not passed on as finished.
    if (batch.stopped()) return;
    batch.end_message(reader, bad);
    // Also closes the message file, ahead of a commit below.
    reader.release();
    if (batch.full()) batch.commit();
}

}  // namespace

Destination lookup_destination(const Router& router, const MailAddress& address) {
    Destination d;
    // A gateway named like the workgroup comes first; otherwise the user part alone picks the
    // mailbox. ann @ east goes to the gateway east if there is one, else to the mailbox ann. An
    // empty dir in the result means no destination.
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

bool start_copy(Router& router, Batch& batch, const Destination& dest, OutputFile& out) {
    // No event is raised here: route_message() counts such recipients as failed, and the notice
    // lists them.
    if (dest.dir.empty()) return false;
    if (!out.create(batch, dest.dir)) {
        if (!batch.stopped()) router.log.raise(kCantOpenFile, {out.path()});
        return false;
    }
    out.write("\x03\n");
    return true;
}

void copy_rest(MessageReader& reader, OutputFile& out, std::uint64_t* copy_position) {
    // Carriage returns are removed up to the start of the body; the body itself goes over byte for
    // byte.
    out.copy_range(*reader.source(), copy_position, reader.body_offset(), true);
    out.copy_range(*reader.source(), copy_position, reader.source()->size(), false);
}

bool copy_attachments(Router& router, Batch& batch, MessageReader& reader,
                      const std::string& parcel_dir, std::vector<Reserved>* copies,
                      std::string* line, bool skip_unreadable) {
    std::vector<std::string> names;
    for (AttachmentRecord& a : reader.attachments()) {
        const bool copied = copy_attachment(router, batch, reader, parcel_dir, a, copies);
        // Skipping is meant for single files that cannot be copied; once the batch is stopped the
        // call fails in either mode.
        if (!copied && skip_unreadable && !batch.stopped()) continue;
        if (!copied) {
            // All or nothing: one failure removes the copies already made for this destination.
            discard_all(*copies);
            for (AttachmentRecord& r : reader.attachments()) r.new_name.clear();
            return false;
        }
        names.push_back(a.new_name);
    }
    // The new names belong to one destination; the next copy gets fresh ones.
    for (AttachmentRecord& a : reader.attachments()) a.new_name.clear();
    *line = wrapped_list("Attachment: ", names, true);
    return true;
}

bool hand_over(Batch& batch, OutputFile& out, std::vector<Reserved>& attachments,
               std::string keys) {
    if (!out.complete()) {
        out.discard();
        discard_all(attachments);
        if (out.device_error() != qb::dos::kOk) batch.stop(out.path(), out.device_error());
        return false;
    }
    // From here on the batch owns the copy and its attachments, and keys say which recipients they
    // serve.
    batch.add_copy(std::move(attachments), out.take(), std::move(keys));
    // The content of a moved-from vector is unspecified, so it is emptied for the caller.
    attachments.clear();
    return true;
}

bool OutputFile::create(Batch& batch, const std::string& dir) {
    buffer_.clear();
    device_error_ = qb::dos::kOk;
    out_ = Reserved{};
    out_.temp = dir;  // what events name when no file could be made
    auto r = batch.reserve(dir);
    ok_ = r.ok();
    if (ok_) {
        out_ = std::move(*r);
    } else if (qb::dos::is_device_failure(r.error())) {
        // Of the errors of reserve(), a device failure stops the batch; the others are left to the
        // caller, who sees false.
        device_error_ = r.error();
        batch.stop(dir, r.error());
    }
    return ok_;
}

void OutputFile::failed_writing(qb::dos::Error e) {
    ok_ = false;
    // The first device error is kept, and that is the one later given to batch.stop().
    if (qb::dos::is_device_failure(e) && device_error_ == qb::dos::kOk) device_error_ = e;
}

bool OutputFile::drain() {
    if (ok_ && !buffer_.empty()) {
        if (const qb::dos::Error e = out_.file.write_exact(buffer_.data(), buffer_.size()))
            failed_writing(e);
    }
    // Emptied after a failure too: the copy is lost, and later writes return at once.
    buffer_.clear();
    return ok_;
}

void OutputFile::write(std::string_view bytes) {
    if (!ok_) return;
    // With 30000 bytes waiting, 4000 more would pass 32768, so the 30000 go out first. Ahead of a
    // piece of kBlock bytes or more the buffer is always empty after this, so writing that piece
    // directly keeps the order.
    if (buffer_.size() + bytes.size() > kBlock) drain();
    if (bytes.size() >= kBlock) {
        // drain() may have failed just now.
        if (!ok_) return;
        if (const qb::dos::Error e = out_.file.write_exact(bytes.data(), bytes.size()))
            failed_writing(e);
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
        // A short read fails the copy, since the range was known beforehand. The position still
        // moves to the end, so the caller's next range starts where it would have.
        if (!got || *got != want) {
            fail();
            *copy_position = end;
            return;
        }
        *copy_position += want;
        std::string_view rest(block.data(), want);
        // Writes the pieces between carriage returns, so that a, CR, LF, b goes out as a and then
        // LF, b. A CR without a line feed goes as well. Without remove_cr the loop is skipped and
        // the write below takes the whole block.
        while (remove_cr && !rest.empty()) {
            const std::size_t cr = rest.find('\r');
            write(rest.substr(0, cr));
            rest = cr == std::string_view::npos ? std::string_view() : rest.substr(cr + 1);
        }
        write(rest);
    }
}

void OutputFile::discard() {
    // Nothing to do when no file is open, as after a create() that failed.
    if (!out_.file.is_open()) return;
    out_.file.close();
    (void)qb::dos::remove(out_.temp);
}

bool OutputFile::complete() {
    drain();
    return ok_;
}

// Each item counts with its comma and blank. After the 12 of the label, three items of 20
// characters bring the column to 34, 56 and 78, which still fits. A fourth would reach 100, so it
// starts a new line at column 23: leading blank, item and separator. The leading blank marks the
// line as a continuation for index_headers(). With wrap_first false the first item stays beside
// the label however long it is.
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

// Serves the recipients from the front of the list until it is empty; those that fail move to
// reader.failed(). True means nobody failed, and addresses found invalid at loading count as
// failed too. After a stop the result is false and the tally incomplete, so the caller has to test
// stopped() as well.
bool route_message(Router& router, MessageReader& reader, Batch& batch, RouteTally* tally) {
    router.log.raise(kRoutingMessage, {reader.current_file(), reader.source_name()});
    std::vector<MailAddress>& list = reader.recipients();
    // Recipients are known by their place in the list as loaded: an earlier
    // run that was cut short may have served some of them already.
    std::vector<std::size_t> number;
    std::vector<MailAddress> waiting;
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A recipient's key is its index in decimal, which holds across runs as long as the same
        // message loads its list in the same order.
        if (batch.served(std::to_string(i))) {
            ++tally->delivered;
        } else {
            number.push_back(i);
            waiting.push_back(std::move(list[i]));
        }
    }
    list = std::move(waiting);
    // Those the notice of an earlier run named were told of already.
    if (batch.served(kNoticeKey)) reader.failed().clear();
    // number[next] belongs to the front of the list; next therefore grows by n whenever n entries
    // are erased.
    std::size_t next = 0;
    while (!list.empty()) {
        std::size_t n = same_workgroup_run(list);
        const Destination dest = lookup_destination(router, list[0]);
        // A mailbox copy serves one user; a gateway takes a whole workgroup run in one file.
        if (!dest.gateway) n = 1;
        if (n == 1) {
            router.log.raise(kRoutingTo, {list[0].text});
        } else {
            router.log.raise(kRoutingTo, {"<multiple users> @ " + list[0].workgroup});
        }
        // With next at 2, n at 3 and number holding 0, 1, 3, 4, 6, the keys are 3,4,6.
        std::string keys;
        for (std::size_t i = 0; i < n; ++i)
            keys += (i ? "," : "") + std::to_string(number[next + i]);
        const bool ok = deliver_copy(router, batch, reader, dest, n, keys);
        if (batch.stopped()) return false;
        // Moved out before the erase, because after a failure the notice still needs these
        // addresses.
        std::vector<MailAddress> done(std::make_move_iterator(list.begin()),
                                      std::make_move_iterator(list.begin() + static_cast<long>(n)));
        list.erase(list.begin(), list.begin() + static_cast<long>(n));
        if (ok) {
            // Counts copies here but single recipients above; handle_message() asks no more than
            // whether it is 0.
            ++tally->delivered;
        } else {
            tally->failed_keys += "," + keys;
            for (MailAddress& a : done) insert_by_workgroup(reader.failed(), std::move(a));
        }
        next += n;
    }
    return reader.failed().empty();
}

void finish_message(Router& router, const std::string& path, const std::string& parcel_dir,
                    const std::vector<std::string>& attachments) {
    // Without attachments there is no list to preserve, so one deletion is enough.
    if (attachments.empty()) {
        delete_or_report(router, path);
        return;
    }
    // Under its finishing name the message still lists its attachments: a
    // run stopped between the deletions neither loses that list nor routes
    // the message again without them.
    const std::string finishing = path + std::string(kFinishingSuffix);
    if (qb::dos::rename(path, finishing) == qb::dos::kOk) {
        delete_attachments(router, parcel_dir, attachments);
        delete_or_report(router, finishing);
        return;
    }
    // A message that stays is routed again next cycle: it keeps its attachments.
    if (delete_or_report(router, path)) delete_attachments(router, parcel_dir, attachments);
}

void finish_interrupted(Router& router, const std::string& source_name,
                        const std::string& message_dir, const std::string& parcel_dir) {
    qb::dos::Search search;
    report_passed_over(router.log, search, message_dir);
    const std::string pattern =
        qb::dos::join_path(message_dir, "*" + std::string(kFinishingSuffix));
    for (auto e = search.first(pattern, 0); e == qb::dos::kOk; e = search.next()) {
        if (qb::dos::holds_path_syntax(search.entry().name)) continue;
        // A fresh reader for each file, since the lists of one reader would add up.
        MessageReader reader(router.log, source_name, message_dir, parcel_dir);
        reader.set_current_file(qb::dos::to_lower(search.entry().name));
        // One that cannot be read stays, so that its attachments are not forgotten.
        if (!reader.load_attachments()) continue;
        // The lists outlive the source, and the file is closed before it is deleted below.
        reader.close_message();
        std::vector<std::string> names;
        for (const AttachmentRecord& a : reader.attachments()) names.push_back(a.parcel_name);
        delete_attachments(router, parcel_dir, names);
        // Comes last: as long as the file exists, a further interruption can still read its
        // attachment list.
        delete_or_report(router, reader.message_path());
    }
}

void take_up_cut_short_run(Router& router) {
    // Declared before the batch that is given it, and so destroyed after it.
    KeptApart kept(router);
    Batch batch(router, kept);
    // A journal that cannot be read now stops the routing pass, with its event.
    (void)batch.take_up();
}

bool routing_pass(Router& router) {
    router.log.raise(kRoutingMessages);
    KeptApart kept(router);
    Batch batch(router, kept);
    // Must precede new work, because route_message() asks the batch which recipients were served
    // already.
    if (!batch.recover()) return false;
    for (const SourceEntry& s : router.sources) {
        const SourceDirs dirs = source_dirs(router, s);
        // Completes the deletions an earlier run began in this source before new messages are
        // looked for.
        finish_interrupted(router, s.name, dirs.messages, dirs.parcels);
        MessageReader reader(router.log, s.name, dirs.messages, dirs.parcels);
        // A stop request lets the message at hand finish and the batch be
        // committed; the rest wait for the next run.
        while (!batch.stopped() && !qb::dos::stop_requested() && reader.next_message())
            handle_message(router, reader, kept, batch);
        if (batch.stopped()) return false;
        // Unlike a stopped batch, a stop request goes on to the commit below.
        if (qb::dos::stop_requested()) break;
    }
    if (!batch.commit()) return false;
    // Reached only after a commit that succeeded.
    batch.close_journal();
    return true;
}

}  // namespace qb::router
