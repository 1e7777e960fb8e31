// The translation context of one message and the header lookups that the
// conversion steps share.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/files.h"
#include "core/message.h"
#include "core/note_types.h"
#include "core/pool.h"
#include "core/read_cache.h"
#include "core/smf_reader.h"
#include "inbound/run.h"
#include "platform/dos/names.h"

namespace qb::inbound {

// Class bits of a message.
namespace cls = core::cls;

// Overflow bits.
namespace ovf {
inline constexpr std::uint8_t kHeaders = 0x01;
inline constexpr std::uint8_t kAttachments = 0x02;
inline constexpr std::uint8_t kHeaderSize = 0x04;
inline constexpr std::uint8_t kTextSize = 0x08;
inline constexpr std::uint8_t kLines = 0x10;
inline constexpr std::uint8_t kErrorNote = 0xFF;
}  // namespace ovf

inline constexpr std::size_t kMaxAttachments = 64;
// Bytes the translation context takes from the pool.
inline constexpr std::size_t kContextPoolBytes = 673;

struct Context {
    core::MessageStatus status;
    const RunRecord* run = nullptr;
    bool european = false;
    int attachment_date_strictness = 0;
    bool delete_inputs = true;

    std::uint8_t width_code = 2;
    char form_letter = 'N';
    int form_pass_mode = 0;
    int width = 76;
    long text_budget = 0;
    std::uint16_t message_class = cls::kAlways;
    std::uint64_t template_start = 0;
    const core::NoteTemplate* whole_template = nullptr;  // the run's copy of it

    core::AddressConverter* addresses = nullptr;
    core::LineReader* reader = nullptr;
    core::HeaderList headers;
    std::size_t longest_value = 0;
    char* work_buffer = nullptr;

    std::size_t attachment_count = 0;
    std::vector<std::string> stored_names;  // of the attachments, in order
    std::vector<std::string> parcel_files;  // taken into the note
    std::uint16_t cursor = 0;
    std::uint8_t overflow = 0;
    bool bcc = false;

    core::File message;
    core::File* catalog = nullptr;  // the run's
    core::File note;
    bool note_created = false;

    std::string mailbox_dir;  // the failed-message directory for an error note
    std::string current_file;
    std::string failed_name;  // the B-code name an error note gives the message
    std::string note_path;    // the note's reserved temporary in the outbound directory

    core::ReadCache cache;
    // Bytes of the note from the note block on (the body size), and the
    // offset of the note block (6 + the attachment area).
    std::uint32_t body_size = 0;
    std::uint32_t body_offset = 6;

    bool forwarded() const { return (message_class & cls::kForwarded) != 0; }
    bool overflowing() const { return overflow != 0; }
};

// Lookups over the headers of the original message and of its resent blocks.
core::ParsedHeader* plain(const Context& c, std::uint8_t id);
core::ParsedHeader* latest(const Context& c, std::uint8_t id);
core::ParsedHeader* latest_when_forwarded(const Context& c, std::uint8_t id);
core::ParsedHeader* latest_else_plain(const Context& c, std::uint8_t id);
core::ParsedHeader* plain_else_latest(const Context& c, std::uint8_t id);
// The last Re-sent-by header, none when the message was not forwarded.
core::ParsedHeader* last_resent(const Context& c);

bool equal_no_case(std::string_view a, std::string_view b);

// Raises a translation error at a header's line (0 without one).
[[noreturn]] void fail_at(Context& c, int error, const core::ParsedHeader* h);

}  // namespace qb::inbound
