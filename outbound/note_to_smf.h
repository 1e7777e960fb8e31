// One outgoing note written as one SMF message: envelope headers, the form
// as body text with o-qb headers that say where each field stood, the
// attachments as parcel files and each earlier delivery as a Re-sent-by block.
#pragma once
#include <string_view>

#include "core/address.h"
#include "core/note.h"
#include "outbound/authors.h"
#include "outbound/smf_writer.h"
#include "outbound/translation.h"

namespace qb::outbound {

struct NoteJob {
    OutContext& ctx;
    core::NoteReader& note;     // positioned at the start of the note
    core::NoteReader& catalog;  // TEMPLATE.CAT
    ByteSink& out;
    core::AddressConverter& addresses;
    std::string_view note_name;        // file name of the note
    std::string_view parcel_dir;       // where attachment files go
    const NoteOwner* owner = nullptr;  // who the note's file says wrote it
};

// Every failure is raised: a translation error or the stage that was running.
void write_message(NoteJob& job);

}  // namespace qb::outbound
