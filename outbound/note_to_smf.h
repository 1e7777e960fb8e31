// One outgoing note written as one SMF message: envelope headers, the form
// as body text with o-qb headers that say where each field stood, the
// attachments as parcel files and each earlier delivery as a Re-sent-by block.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/address.h"
#include "core/note.h"
#include "outbound/authors.h"
#include "outbound/note_records.h"
#include "outbound/smf_writer.h"
#include "outbound/translation.h"

namespace qb::outbound {

// The form name of each class's template, learnt as a run meets the class:
// TEMPLATE.CAT is read once a run and does not change within it.
using TemplateFormNames = std::unordered_map<std::uint16_t, TemplateText>;

// What the writer keeps from note to note, with the room it has made.
struct WriterRoom {
    NoteRecords records;
    std::string text;                     // a field's text as body text
    std::vector<std::string> recipients;  // of Send-to
};

struct NoteJob {
    OutContext& ctx;
    core::NoteReader& note;     // positioned at the start of the note
    core::NoteReader& catalog;  // TEMPLATE.CAT
    ByteSink& out;
    core::AddressConverter& addresses;
    std::string_view note_name;               // file name of the note
    std::string_view parcel_dir;              // where attachment files go
    const NoteOwner* owner = nullptr;         // who the note's file says wrote it
    TemplateFormNames* form_names = nullptr;  // the run's; none: read each time
    WriterRoom* room = nullptr;               // the run's; none: the job's own
};

// Every failure is raised: a translation error or the stage that was running.
void write_message(NoteJob& job);

}  // namespace qb::outbound
