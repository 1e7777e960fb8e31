// One message through the translation frame: open the message, the
// template catalog and the temporary note, convert, then deliver the note
// or abandon it. And the error note for a message that failed.
#pragma once
#include <string>
#include <vector>

#include "core/address.h"
#include "inbound/context.h"

namespace qb::inbound {

// Stages of the frame.
namespace stage {
inline constexpr int kOpenMessage = 16;
inline constexpr int kOpenCatalog = 15;
inline constexpr int kCreateNote = 14;
inline constexpr int kFinish = 30;
}  // namespace stage

// The steps of the conversion between opening the files and finishing.
void convert(Context& c);

// Translates run.current_file from the mailbox directory into a note in
// the user directory. Sets run.note_kind, run.note_temp (where it is
// written; its batch names it) and run.message_result; on failure the raise
// passes on to the caller. The parcel files the note took in go to *parcel_files.
void translate_message(RunRecord& run, core::AddressConverter& addresses,
                       std::vector<std::string>* parcel_files);

// Builds and delivers the error note for the failed message
// run.current_file, naming it by failed_name, the B-code name it is given
// once the note is out.
void deliver_error_note(RunRecord& run, core::AddressConverter& addresses,
                        const std::string& failed_name);

}  // namespace qb::inbound
