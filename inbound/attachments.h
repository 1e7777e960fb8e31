// Attachments: parcel files (and, in overflow mode, the message itself)
// copied into the note's attachment area, and the attachment names record.
#pragma once
#include <string>
#include <string_view>

#include "core/note.h"
#include "inbound/note_build.h"

namespace qb::inbound {

// Stages of attaching.
namespace stage {
inline constexpr int kAttachmentHeaderBuild = 61;
inline constexpr int kAttachmentHeaderWrite = 62;
inline constexpr int kAttachmentOpen = 74;
inline constexpr int kAttachmentRead = 75;
inline constexpr int kAttachmentWrite = 76;
}  // namespace stage

// Writes the attachment area right after the file header.
void attach_files(Context& c, core::NoteWriter& out);
// Template record 19.
void fill_attachment_names(Builder& b, core::Record& record);

// The name under which an attachment is stored: after the last "\",
// unusable characters made "~", the last 12 kept, upper case. Raises 59
// for an empty item and 60 for an empty result.
std::string safe_stored_name(Context& c, std::string_view item, const core::ParsedHeader* h);
// Whether a parcel file name stays inside the parcel directory.
bool plain_parcel_name(std::string_view name);

}  // namespace qb::inbound
