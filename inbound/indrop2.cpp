#include "inbound/indrop2.h"

#include <string>
#include <vector>

#include "core/address.h"
#include "core/book.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/pool.h"
#include "core/translator_cli.h"
#include "inbound/batch.h"
#include "inbound/translate.h"

namespace qb::inbound {
namespace {

void open_book(core::AddressBook& book, const RunRecord& run) {
    try {
        book.open(run.program_dir, run.book_subdir);
    } catch (const core::Raised&) {
        core::set_last_run_time_error(core::kErrAddressBook);
        core::fatal_stop(core::kErrAddressBook);
    }
}

// Reports the failed message by an error note, then (with its batch) sets
// it apart under its B-code name: a crash between the two repeats the note,
// never loses it. A raise here is fatal (no frame is left to take it), but a
// note that cannot be built still sets the message apart first; a full disk
// stops the run with the message as it was.
void report_failure(RunRecord& run, core::AddressConverter& addresses, Batch& batch) {
    std::string failed_name = core::b_code_name(run.current_file, run.message_result);
    std::uint8_t result = run.message_result;
    try {
        deliver_error_note(run, addresses, failed_name);
    } catch (const core::HostFailure&) {
        throw;
    } catch (const core::Raised&) {
        core::rename_to_b_code(run.failed_dir, run.current_file, result);
        throw;
    }
    batch.add_note();
    batch.set_aside(result);
}

void handle_message(RunRecord& run, core::AddressConverter& addresses, std::size_t mark,
                    Batch& batch) {
    std::vector<std::string> parcel_files;
    try {
        translate_message(run, addresses, &parcel_files);
    } catch (const core::HostFailure&) {
        throw;  // no fault of the message: it waits for the next run
    } catch (const core::Raised&) {
        // The result code is in run.message_result. The error note starts
        // from the pool as the message found it, not from what the failed
        // translation left behind.
        if (!run.delete_inputs) return;
        core::work_pool().release(mark);
        report_failure(run, addresses, batch);
        return;
    }
    batch.add_note();
    if (run.delete_inputs) batch.delete_message(std::move(parcel_files));
}

}  // namespace

int indrop2(int argc, char** argv) {
    auto args =
        core::parse_translator_command_line(core::program_path(), core::command_tail(argc, argv));
    if (!args) return 1;
    RunRecord run = make_run_record(*args, core::program_directory());
    core::AddressBook book;
    open_book(book, run);
    core::AddressConverter addresses(book);
    core::Pool& pool = core::work_pool();

    Batch batch(run);
    try {
        if (run.delete_inputs) finish_deleted_messages(run);
        clear_temporaries(run);
        core::FileSearch search;
        for (bool more = search.first(core::join_path(run.mailbox_dir, "*.")); more;
             more = search.next()) {
            run.current_file = search.name();
            run.current_identity.clear();
            std::size_t mark = pool.mark();
            handle_message(run, addresses, mark, batch);
            pool.release(mark);
            if (batch.full()) batch.commit();
        }
        batch.commit();
    } catch (const core::Raised&) {
        batch.commit_quietly();  // what was done before the failure stays done
        throw;
    }
    book.close();
    return 0;
}

}  // namespace qb::inbound
