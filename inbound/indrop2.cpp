#include "inbound/indrop2.h"

#include <string>
#include <vector>

#include "core/address.h"
#include "core/book.h"
#include "core/errors.h"
#include "core/files.h"
#include "core/pool.h"
#include "core/translator_cli.h"
#include "inbound/signal.h"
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

void delete_inputs(const RunRecord& run, const std::vector<std::string>& parcel_files) {
    core::delete_file(core::join_path(run.mailbox_dir, run.current_file));
    for (const std::string& name : parcel_files) {
        core::delete_file(core::join_path(run.parcel_dir, name));
    }
}

// Reports the failed message by an error note, then renames it to its
// B-code name: a crash between the two repeats the note, never loses it.
// A raise here is fatal (no frame is left to take it), but a note that
// cannot be built still sets the message apart first; a full disk stops
// the run with the message as it was.
void report_failure(RunRecord& run, core::AddressConverter& addresses) {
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
    core::rename_to_b_code(run.failed_dir, run.current_file, result);
}

void handle_message(RunRecord& run, core::AddressConverter& addresses, std::size_t mark) {
    std::vector<std::string> parcel_files;
    bool translated = false;
    try {
        translate_message(run, addresses, &parcel_files);
        translated = true;
    } catch (const core::HostFailure&) {
        throw;  // no fault of the message: it waits for the next run
    } catch (const core::Raised&) {
        // the result code is in run.message_result
    }
    if (translated && run.delete_inputs) delete_inputs(run, parcel_files);
    if (!translated && run.delete_inputs) {
        // The error note starts from the pool as the message found it, not
        // from what the failed translation left behind.
        core::work_pool().release(mark);
        report_failure(run, addresses);
    }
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

    core::FileSearch search;
    for (bool more = search.first(core::join_path(run.mailbox_dir, "*.")); more;
         more = search.next()) {
        run.current_file = search.name();
        std::size_t mark = pool.mark();
        handle_message(run, addresses, mark);
        pool.release(mark);
        if (run.message_result == 0) notify(run);
    }
    book.close();
    return 0;
}

}  // namespace qb::inbound
