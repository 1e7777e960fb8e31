// The run record of INDROP2: built once from the command line, read by
// every later step.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/files.h"
#include "core/note.h"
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
    std::string current_identity;  // of the message as opened ("" until then)
    std::string note_temp;         // where the last note is written until its batch names it
    std::string program_dir;
    // The directories as file calls use them (resolved once), and the
    // mailbox and parcel directory as given, for the error note's text.
    std::string mailbox_dir;
    std::string user_dir;
    std::string failed_dir;
    std::string parcel_dir;
    std::string outbound_dir;
    std::string book_subdir;
    std::string given_mailbox_dir;
    std::string given_parcel_dir;
    core::File catalog;  // TEMPLATE.CAT, read once a run
    // Its templates taken apart, by offset (nullopt: read from the
    // catalog); a cache, so the steps that see the record const fill it.
    mutable std::vector<std::pair<std::uint64_t, std::optional<core::NoteTemplate>>> templates;
    core::File delivered_note;  // the last note written, still open for its batch
};

RunRecord make_run_record(const core::TranslatorArgs& args, std::string program_dir);

}  // namespace qb::inbound
