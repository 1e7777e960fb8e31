// The translation context of one outgoing note: everything the note-to-SMF
// writer keeps while it works, placed in the work pool.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/message.h"
#include "core/read_cache.h"
#include "platform/dos/file.h"

namespace qb::outbound {

inline constexpr std::size_t kMaxAttachments = 65;

// Filled before it is read: a slot counts once attachment_count covers it.
struct AttachmentSlot {
    char parcel_name[13];  // chosen by the create-unique service
    char name[13];         // the attachment's own file name
    char date[27];         // SMF date text
    std::uint32_t data_offset;
    std::uint32_t length;
    dos::FileTime time;
};

// Made with Pool::create_for_overwrite: every member but the buffers and
// the slots starts at its initialiser; those are written before they are
// read, so a note does not pay for clearing them.
struct OutContext {
    core::MessageStatus status;
    bool european = false;
    int version_digit = 0;
    std::uint8_t width_code = 0;
    char form_letter = 0;
    std::uint16_t message_class = 0;
    std::size_t width = 0;
    char zone[6] = {};
    char body[8192];
    char forwarded[4096];
    std::size_t attachment_count = 0;
    std::size_t parcels_created = 0;  // parcel files this note made so far
    AttachmentSlot attachments[kMaxAttachments];
    core::ReadCache cache;

    std::string_view zone_text() const { return zone; }
};

}  // namespace qb::outbound
