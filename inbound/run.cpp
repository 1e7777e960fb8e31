#include "inbound/run.h"

#include "mailtree/mailtree.h"

namespace qb::inbound {

RunRecord make_run_record(const core::TranslatorArgs& args, std::string program_dir) {
    RunRecord run;
    run.european = args.european;
    run.attachment_date_strictness = args.version_digit;
    run.delete_inputs = args.delete_inputs;
    run.program_dir = std::move(program_dir);
    run.mailbox_dir = args.first_dir;
    run.user_dir = args.second_dir;
    run.book_subdir = args.book_subdir;
    run.failed_dir = run.mailbox_dir;
    run.parcel_dir = run.mailbox_dir + "\\..\\IPARCEL";
    run.outbound_dir = mailtree::replies_beside(run.user_dir);
    return run;
}

}  // namespace qb::inbound
