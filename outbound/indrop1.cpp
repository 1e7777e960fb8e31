#include "outbound/indrop1.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/book.h"
#include "core/catalog.h"
#include "core/files.h"
#include "core/note_name.h"
#include "core/pool.h"
#include "core/translator_cli.h"
#include "mailtree/mailtree.h"
#include "outbound/authors.h"
#include "outbound/date_text.h"
#include "outbound/note_to_smf.h"
#include "outbound/parcels.h"
#include "platform/dos/commit.h"

namespace qb::outbound {
namespace {

// Notes whose messages are flushed together before the notes are deleted.
constexpr std::size_t kBatchNotes = 16;
constexpr std::string_view kNotePattern = "*.QBI";

struct RunRecord {
    core::TranslatorArgs args;
    std::string program_dir;
    std::string outbound_dir;  // scanned, and where failed notes stay
    std::string send_queue_dir;
    std::string parcel_dir;
    std::uint8_t result = 0;
    std::uint8_t failing_line = 0;
    std::string current_note;
    std::string current_path;      // the note's, in the outbound directory
    std::string last_name;         // the new name of a failed note
    core::File catalog;            // TEMPLATE.CAT, read once a run
    TemplateFormNames form_names;  // of the catalog's templates, as the run meets them
    Authors authors;               // who wrote each note, when the gateway says where to look
    ByteSink message;              // the message being written, written out whole
    WriterRoom room;               // the writer's, from note to note
    dos::CommitGroup batch;        // messages and parcel files made
    // The batch's messages, which take their names when it is committed.
    struct Made {
        core::File output;
        std::string temp, key;
    };
    std::vector<Made> made;
    std::vector<std::string> batch_notes;  // to delete once the outputs are durable
    std::vector<std::string> deleting;     // the notes of the batch being committed
    std::size_t batch_size = 0;
};

// The batch's messages take their names: each free in the send queue as
// written and apart from the others. All are drawn before any joins the
// group, so that a failure leaves every one where it was made.
void name_messages(RunRecord& run) {
    const std::vector<std::string> names = core::free_names(
        run.send_queue_dir, run.made.size(), [](std::size_t) { return core::make_message_name(); },
        [&run](std::string_view path) { return run.batch.takes(path); });
    for (std::size_t i = 0; i < run.made.size(); ++i) {
        RunRecord::Made& m = run.made[i];
        run.batch.add_file_fresh(std::move(m.output), std::move(m.temp),
                                 core::join_path(run.send_queue_dir, names[i]), std::move(m.key));
    }
    run.made.clear();
}

// Flushes the batch's messages and parcel files, names them, flushes their
// directories, then deletes its notes. When a step fails its outputs are
// removed and the failure raised: the notes wait for the next run. The
// notes are deleted here, not by the group, so that no output is removed
// once a note is gone.
void commit(RunRecord& run) {
    if (run.batch.empty() && run.batch_notes.empty() && run.made.empty()) return;
    try {
        name_messages(run);
    } catch (const core::Raised&) {
        // No name to be had: the notes wait for the next run.
        run.batch.discard();
        for (RunRecord::Made& m : run.made) {
            static_cast<void>(m.output.close());
            core::delete_file(m.temp);
        }
        run.made.clear();
        run.batch_notes.clear();
        run.batch_size = 0;
        throw;
    }
    dos::Error e = run.batch.commit();
    run.batch_size = 0;
    // The notes leave the batch whatever follows; both lists keep their room.
    std::vector<std::string>& notes = run.deleting;
    notes.clear();
    notes.swap(run.batch_notes);
    if (e != dos::kOk) {
        run.batch.undo();
        static_cast<void>(run.batch.close_journal());
        core::raise_host_failure(e, run.send_queue_dir);
        core::raise_run_time(core::kErrDosCall);
    }
    for (const std::string& note : notes) core::delete_file(note);
    if (dos::Error j = run.batch.close_journal()) {
        core::raise_host_failure(j, run.outbound_dir);
        core::raise_run_time(core::kErrDosCall);
    }
}

std::string journal_path(const RunRecord& run) {
    return core::join_path(run.outbound_dir, mailtree::kTranslatorJournal);
}

// A run cut short between naming a batch's messages and deleting its notes:
// the notes whose messages all took their names are done, when the very
// file the journal names still stands under the name.
void finish_delivered_notes(const RunRecord& run) {
    // One look for a journal, the usual case being none: the outbound
    // directory is then listed at most once in the run.
    const std::string journal = journal_path(run);
    if (!dos::exists(journal)) return;
    for (const std::string& key : dos::CommitGroup::delivered(journal)) {
        std::string name, identity;
        if (!core::split_input_key(key, &name, &identity)) continue;
        const std::string note = core::join_path(run.outbound_dir, name);
        if (core::same_file(note, identity)) core::delete_file(note);
    }
    if (dos::Error e = dos::CommitGroup::remove_journal(journal)) {
        core::raise_host_failure(e, run.outbound_dir);
        core::raise_run_time(core::kErrDosCall);
    }
}

OutContext& new_context(const RunRecord& run) {
    OutContext& ctx = *core::work_pool().create_for_overwrite<OutContext>();
    ctx.european = run.args.european;
    ctx.version_digit = run.args.version_digit;
    std::string_view zone = run.args.european ? kZoneEuropean : kZoneAmerican;
    std::memcpy(ctx.zone, zone.data(), zone.size());
    return ctx;
}

// The three files of one translation; the catalog and note go through the
// context's read cache.
struct NoteFiles {
    core::File note;
    core::File* catalog = nullptr;  // the run's
    core::File output;
    std::string output_path;  // its reserved temporary ("" until made)
};

void write_note(RunRecord& run, OutContext& ctx, NoteFiles& f, core::AddressConverter& book) {
    ctx.status.stage(stage::kOpenNote);
    f.note = core::open_held_input(run.current_path);
    ctx.status.stage(stage::kOpenCatalog);
    f.catalog = &core::run_catalog(run.catalog, run.program_dir);
    ctx.status.stage(stage::kCreateOutput);
    f.output = core::create_reserved_temporary(run.send_queue_dir, mailtree::kOutgoingTempPrefix,
                                               &f.output_path);
    core::NoteReader note(ctx.cache, f.note, ctx.status);
    core::NoteReader catalog(ctx.cache, *f.catalog, ctx.status);
    run.message.clear();
    const NoteOwner owner = run.authors.owner_of(run.current_path);
    NoteJob job{ctx, note, catalog, run.message, book, run.current_note, run.parcel_dir, &owner};
    job.form_names = &run.form_names;
    job.room = &run.room;
    write_message(job);
    ctx.status.stage(stage::kFinish);
    ctx.status.line = 0;
    ctx.cache.close(f.note);
    ctx.cache.forget(*f.catalog);
    core::write_exact(f.output, run.message.bytes().data(), run.message.bytes().size());
    // The journal's key tells which file stood under the note's name, so
    // that a note written there after a run cut short is not taken for it.
    std::string key = run.args.delete_inputs ? core::input_key(run.current_note, f.note.identity())
                                             : std::string();
    // The parcel files take their names before the message that names them.
    for (auto& [temp, final_path] : parcel_files(ctx, run.parcel_dir))
        run.batch.add_file(core::File(), std::move(temp), std::move(final_path), key);
    if (run.made.empty()) run.made.reserve(kBatchNotes);
    run.made.push_back({std::move(f.output), std::move(f.output_path), std::move(key)});
    f.output_path.clear();
}

// Translates the current note. On failure the temporary file and this
// note's parcel copies are removed and the failure goes on to the loop.
void translate_note(RunRecord& run, core::AddressConverter& book) {
    OutContext& ctx = new_context(run);
    NoteFiles f;
    try {
        write_note(run, ctx, f, book);
    } catch (const core::Raised& raised) {
        ctx.cache.close(f.note);
        if (f.catalog != nullptr) ctx.cache.forget(*f.catalog);
        core::close_file(f.output);
        if (!f.output_path.empty()) core::delete_file(f.output_path);
        delete_parcels(ctx, run.parcel_dir);
        run.result = static_cast<std::uint8_t>(ctx.status.result_code(raised));
        run.failing_line = ctx.status.line;
        throw;
    }
    run.result = 0;
}

void handle_note(RunRecord& run, core::AddressConverter& book, const std::string& name) {
    core::Pool& pool = core::work_pool();
    std::size_t mark = pool.mark();
    run.current_note = name;
    run.current_path = core::join_path(run.outbound_dir, name);
    try {
        translate_note(run, book);
        if (run.args.delete_inputs) run.batch_notes.push_back(std::move(run.current_path));
    } catch (const core::HostFailure&) {
        throw;  // no fault of the note: it waits for the next run
    } catch (const core::Raised&) {
        pool.release(mark);
        if (run.args.delete_inputs) {
            run.last_name = core::rename_to_b_code(run.outbound_dir, name, run.result);
        }
        return;
    }
    pool.release(mark);
    if (++run.batch_size >= kBatchNotes) commit(run);
}

}  // namespace

int run_indrop1(int argc, char** argv) {
    auto args =
        core::parse_translator_command_line(core::program_path(), core::command_tail(argc, argv));
    if (!args) return 1;
    RunRecord run;
    run.args = *args;
    // Each directory is resolved once, so that each file below it is found at the first try.
    run.program_dir = core::resolved_directory(core::program_directory());
    run.outbound_dir = core::resolved_directory(args->first_dir);
    run.send_queue_dir = core::resolved_directory(args->second_dir);
    run.parcel_dir = core::resolved_directory(
        core::join_path(args->second_dir, "..\\" + dos::to_upper(mailtree::kParcel)));

    core::AddressBook book;
    try {
        book.open(run.program_dir, args->book_subdir);
    } catch (const core::Raised&) {
        core::fatal_stop(core::kErrAddressBook);
    }
    core::AddressConverter addresses(book);
    try {
        run.authors.load(args->user_table, args->first_dir);
        if (args->delete_inputs) {
            run.batch.set_journal(journal_path(run));
            finish_delivered_notes(run);
        }
        clear_leftovers(run.send_queue_dir, run.parcel_dir);
        core::FileSearch search;
        for (bool found = search.first(core::join_path(run.outbound_dir, kNotePattern)); found;
             found = search.next()) {
            handle_note(run, addresses, search.name());
        }
        commit(run);
    } catch (const core::Raised&) {
        // What was done before the failure stays done; a second failure is not reported.
        try {
            commit(run);
        } catch (const core::Raised&) {
        }
        throw;
    }
    book.close();
    return 0;
}

}  // namespace qb::outbound
