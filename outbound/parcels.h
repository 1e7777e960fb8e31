// Attachments of an outgoing note: each entry's bytes copied into a new
// parcel file (name chosen by the create-unique service, date set to the
// entry's), and the three Attachment headers that list them.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Fills a parcel file for every collected entry, under a temporary name
// (its name and ".TMP"), then writes Attachment, Attachment-name and
// Attachment-date with the names the files will take.
void write_attachments(OutContext& ctx, core::NoteReader& note, std::string_view parcel_dir,
                       SmfWriter& writer);

// The parcel files made, each as its temporary and the path it is to take
// (with its batch, before the message naming it takes its own name: no
// named message lacks a parcel file, and a message temporary left over
// names the files a crash left behind).
std::vector<std::pair<std::string, std::string>> parcel_files(const OutContext& ctx,
                                                              std::string_view parcel_dir);

// Deletes the parcel files this note created (after a failure).
void delete_parcels(const OutContext& ctx, std::string_view parcel_dir);

// What a crash left in the send queue and the parcel directory: message
// temporaries with the parcel files they name, and parcel files still under
// their temporary names.
void clear_leftovers(std::string_view send_queue_dir, std::string_view parcel_dir);

}  // namespace qb::outbound
