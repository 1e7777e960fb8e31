// The run record of INDROP2: built once from the command line, read by
// every later step.
#pragma once
#include <cstdint>
#include <string>

#include "core/translator_cli.h"

namespace qb::inbound {

struct RunRecord {
    bool european = false;
    int attachment_date_strictness = 0;
    bool delete_inputs = true;
    std::uint8_t note_kind = 0;
    std::uint8_t message_result = 0;
    std::string note_extension = ".QBI";
    std::string current_file;
    std::string note_name;
    std::string program_dir;
    std::string mailbox_dir;
    std::string user_dir;
    std::string failed_dir;
    std::string parcel_dir;
    std::string outbound_dir;
    std::string book_subdir;
};

RunRecord make_run_record(const core::TranslatorArgs& args, std::string program_dir);

}  // namespace qb::inbound
