/*
 * Turns one message into a note file through a frame that two conversions share: convert for an
 * ordinary message, convert_error_note for the notice about a failed one. set_up copies the run's
 * settings into a Context, the frame opens the files and calls the conversion, and the finished
 * note is then handed to the run record still open. A core::Raised on the way removes the
 * temporary note, leaves a result code in the run and is thrown on to the caller.
 */
#include "inbound/translate.h"

#include "core/catalog.h"
#include "core/header_table.h"
#include "core/note_name.h"
#include "core/smf_date.h"
#include "core/translator_cli.h"
#include "inbound/fillers.h"
#include "inbound/headers.h"
#include "mailtree/mailtree.h"

namespace qb::inbound {
namespace {

// Must come before the frame: the readers and the saved position draw on the work pool allocated
// here. c keeps pointers to run and addresses, so both must outlive it.
void set_up(Context& c, RunRecord& run, core::AddressConverter& addresses) {
    core::work_pool().allocate(kContextPoolBytes);
    c.run = &run;
    c.addresses = &addresses;
    c.european = run.european;
    c.attachment_date_strictness = run.attachment_date_strictness;
    c.delete_inputs = run.delete_inputs;
    c.mailbox_dir = run.mailbox_dir;
    c.current_file = run.current_file;
}

// The message is read whole and the note built in memory.
void open_files(Context& c, RunRecord& run) {
    // Each stage is set before its step, so that a raise finds the status naming the step that
    // failed.
    c.status.stage(stage::kOpenMessage);
    c.message = core::open_held_input(core::join_path(c.mailbox_dir, c.current_file));
    run.current_identity = c.message.identity();
    c.status.stage(stage::kOpenCatalog);
    c.catalog = &core::run_catalog(run.catalog, run.program_dir);
    c.status.stage(stage::kCreateNote);
    c.note = core::create_reserved_temporary(run.outbound_dir, mailtree::kIncomingTempPrefix,
                                             &c.note_path);
    core::hold_output(c.note);
    // The frame's failure path deletes note_path only when this is set, so a raise before this
    // point leaves it no file to remove.
    c.note_created = true;
}

void close_inputs(Context& c) {
    c.cache.close(c.message);
    // The catalog is only dropped from the cache, not closed, because c merely points at it. The
    // null test covers a raise while the message was being opened.
    if (c.catalog != nullptr) c.cache.forget(*c.catalog);
}

void close_files(Context& c) {
    close_inputs(c);
    c.cache.close(c.note);
}

// Writes the finished note out and hands it, still open under its
// temporary, to the run with the name it is to take in the user directory:
// the batch flushes it, names it, and only then deletes its message. The
// temporary note is removed when this fails.
void deliver(Context& c, RunRecord& run) {
    c.status.stage(stage::kFinish);
    try {
        // The cache gives up the note before the handle is written out and moved away.
        c.cache.forget(c.note);
        core::write_out(c.note);
    } catch (const core::Raised& e) {
        // The close result is discarded because the raise in hand is the error to report. Closing
        // comes before the delete.
        static_cast<void>(c.note.close());
        core::delete_file(c.note_path);
        run.message_result = static_cast<std::uint8_t>(c.status.result_code(e));
        throw;
    }
    // Ownership passes to the run only after write_out has succeeded; c.note and c.note_path are
    // spent from here on.
    run.delivered_note = std::move(c.note);
    run.note_temp = std::move(c.note_path);
    run.message_result = 0;
}

// Runs body inside the translation frame; the note is delivered when it
// succeeds and abandoned when it raises.
template <class Body>
void translation_frame(Context& c, RunRecord& run, Body body) {
    try {
        open_files(c, run);
        body();
    } catch (const core::Raised& e) {
        // The note is closed before its file is deleted below.
        close_files(c);
        // Set on failure as well, from whatever class and form letter the conversion had reached.
        run.note_kind = static_cast<std::uint8_t>(core::note_kind(c.message_class, c.form_letter));
        if (c.note_created) core::delete_file(c.note_path);
        run.message_result = static_cast<std::uint8_t>(c.status.result_code(e));
        throw;
    }
    // Outside the try block: deliver cleans up after its own failure, and the handler above would
    // otherwise do so a second time.
    close_inputs(c);
    run.note_kind = static_cast<std::uint8_t>(core::note_kind(c.message_class, c.form_letter));
    deliver(c, run);
}

}  // namespace

void convert(Context& c) {
    core::LineReader reader(core::work_pool(), c.cache, c.message, c.status);
    // Points at a local, so it is cleared before returning.
    c.reader = &reader;
    read_header_block(c);
    classify(c);
    // The choice of template depends on message_class, so classify has to run first.
    c.template_start = core::select_template(c.cache, *c.catalog, c.status, c.message_class);
    c.whole_template = whole_template(*c.run, *c.catalog, c.template_start);
    add_default_body(c);
    mark_cursor_target(c);
    apply_tags(c);
    // Either of the two blind copy headers is enough. Settled before build_note starts filling
    // records.
    c.bcc = plain(c, core::hid::kBcc) != nullptr || plain(c, core::hid::kQbBcc) != nullptr;
    build_note(c, fill_message_record, true);
    c.reader = nullptr;
}

// parcel_files is assigned only after the frame returns, so a raise leaves the caller's vector as
// it was.
void translate_message(RunRecord& run, core::AddressConverter& addresses,
                       std::vector<std::string>* parcel_files) {
    Context c;
    set_up(c, run, addresses);
    translation_frame(c, run, [&] { convert(c); });
    *parcel_files = std::move(c.parcel_files);
}

namespace {

constexpr long kErrorNoteLines = 230;
constexpr long kErrorNoteText = 8192;

std::string error_text(const Context& c) {
    std::string t(core::notice_text(core::notice::kUnableToTranslate));
    t += core::kNoteLineEnd;
    // Names the directories as the user gave them. c.mailbox_dir would be wrong here, since
    // deliver_error_note points it at the failed directory. Given C:\QB and the name B1, the line
    // shows C:\QB\B1.
    t.append(core::notice_text(core::notice::kMessageFile)).append(c.run->given_mailbox_dir);
    t.append("\\");
    t.append(c.failed_name) += core::kNoteLineEnd;
    t.append(core::notice_text(core::notice::kAttachPath)).append(c.run->given_parcel_dir);
    t += core::kNoteLineEnd;
    t.append(core::notice_text(core::notice::kMayBeIncomplete));
    t += core::kNoteLineEnd;
    t += core::kNoteLineEnd;
    return t;
}

// Cases that break have their record written at the end; those that return add nothing more.
void fill_error_record(Builder& b, core::Record& r) {
    Context& c = b.c;
    switch (r.header.type) {
        case rt::kAuthor:
            r.set_text(core::notice_text(core::notice::kSystem));
            break;
        case rt::kRecipients:
            r.set_text(core::notice_text(core::notice::kAddressee));
            break;
        case rt::kSubject:
            r.set_text(core::notice_text(core::notice::kUnableToTranslate));
            break;
        case rt::kDate:
            r.set_text(core::current_date_text(c.european));
            break;
        case rt::kTextArea:
            // write_streamed puts the record out itself, so falling through to b.write would write
            // it twice.
            b.write_streamed(r.header, error_text(c), 1, 1, c.text_budget);
            return;
        case rt::kCopiesLabel:
        case rt::kCopies:
        case rt::kBlindLabel:
        case rt::kBlindCopies:
        case rt::kCopiesArea:
        case rt::kOtherHeaders:
        case rt::kConversation:
            // These parts are left out of an error note altogether.
            return;
        default:
            break;
    }
    b.write(r);
}

// The total length of the file's first lines, the reading position kept.
long leading_length(Context& c) {
    core::LineReader& reader = *c.reader;
    core::LineReader::Position* start = core::work_pool().create<core::LineReader::Position>();
    c.status.stage(core::stage::kRememberPosition);
    reader.remember(*start);
    long total = 0;
    // Stops after 230 lines or at the end of the file, so an empty message measures 0.
    for (long lines = 0; lines < kErrorNoteLines && !reader.at_end(); ++lines) {
        total += static_cast<long>(reader.read_line(core::Terminator::kLineFeed).size());
    }
    c.status.stage(core::stage::kRestorePosition);
    // Measuring consumed the lines; without this build_note would start reading after them.
    reader.restore(*start);
    return total;
}

void convert_error_note(Context& c) {
    core::LineReader reader(core::work_pool(), c.cache, c.message, c.status);
    c.reader = &reader;
    // Marked before anything is read, so the failed message's headers count as text and appear in
    // the note.
    reader.mark_text_start();
    // 230 lines of 40 characters measure 9200 and are cut to 8192; a shorter message keeps its own
    // length.
    c.text_budget = std::min(leading_length(c), kErrorNoteText);
    c.template_start = core::select_template(c.cache, *c.catalog, c.status, c.message_class);
    c.whole_template = whole_template(*c.run, *c.catalog, c.template_start);
    build_note(c, fill_error_record, false);
    c.reader = nullptr;
}

}  // namespace

void deliver_error_note(RunRecord& run, core::AddressConverter& addresses,
                        const std::string& failed_name) {
    Context c;
    set_up(c, run, addresses);
    // Replaces what set_up stored, so the frame opens the failed message in the directory it was
    // moved to.
    c.mailbox_dir = run.failed_dir;
    c.failed_name = failed_name;
    // No classify step runs for an error note, so the values it would work from are fixed here.
    // They must be in place before the frame, which derives note_kind from them even on failure.
    c.message_class = cls::kAlways | core::kFormClassA;
    c.width_code = 2;
    c.form_letter = 'N';
    c.overflow = ovf::kErrorNote;
    translation_frame(c, run, [&] { convert_error_note(c); });
}

}  // namespace qb::inbound
