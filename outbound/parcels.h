// Attachments of an outgoing note: each entry's bytes copied into a new
// parcel file (name chosen by the create-unique service, date set to the
// entry's), and the three Attachment headers that list them.
#pragma once
#include <string_view>

#include "core/note.h"
#include "outbound/smf_writer.h"
#include "outbound/translation.h"

namespace qb::outbound {

namespace stage {
inline constexpr int kParcelOpen = 74;
inline constexpr int kParcelRead = 75;
inline constexpr int kParcelWrite = 76;
}  // namespace stage

// Walks the attachment area (from offset 6 to the body offset) into the
// context's slots: at most 65 entries (error 55), each inside the area.
void collect_attachments(OutContext& ctx, core::NoteReader& note, std::uint32_t body_offset);

// Creates and fills a parcel file for every collected entry, then writes
// Attachment, Attachment-name and Attachment-date.
void write_attachments(OutContext& ctx, core::NoteReader& note, std::string_view parcel_dir,
                       SmfWriter& writer);

// Deletes the parcel files this note created (after a failure).
void delete_parcels(const OutContext& ctx, std::string_view parcel_dir);

}  // namespace qb::outbound
