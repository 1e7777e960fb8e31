/*
 * Turns the parsed command line into the record that the later steps share. The mailbox and parcel
 * paths are stored as given before their resolved forms are derived from them.
 */
#include "inbound/run.h"

#include "mailtree/mailtree.h"
#include "platform/dos/names.h"

namespace qb::inbound {

RunRecord make_run_record(const core::TranslatorArgs& args, std::string program_dir) {
    RunRecord run;
    run.european = args.european;
    run.attachment_date_strictness = args.version_digit;
    run.delete_inputs = args.delete_inputs;
    run.program_dir = core::resolved_directory(program_dir);
    run.given_mailbox_dir = args.first_dir;
    run.given_parcel_dir = args.first_dir + "\\..\\" + dos::to_upper(mailtree::kMailboxParcel);
    run.mailbox_dir = core::resolved_directory(run.given_mailbox_dir);
    run.user_dir = core::resolved_directory(args.second_dir);
    run.book_subdir = args.book_subdir;
    run.failed_dir = run.mailbox_dir;
    run.parcel_dir = core::resolved_directory(run.given_parcel_dir);
    run.outbound_dir = core::resolved_directory(mailtree::replies_beside(args.second_dir));
    return run;
}

}  // namespace qb::inbound
