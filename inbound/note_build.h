// Building the temporary note from the selected template: file header,
// attachment area, note block placeholder, the records through a filler,
// and the final header and note block.
#pragma once
#include <string_view>

#include "core/note.h"
#include "inbound/context.h"

namespace qb::inbound {

// Stages of the note's last steps.
namespace stage {
inline constexpr int kTemplateRewind = 50;
inline constexpr int kNoteRewind = 51;
inline constexpr int kStreamedLengthSeek = 67;
inline constexpr int kStreamedLengthWrite = 68;
}  // namespace stage

struct Builder;
// Writes one template record (and may read further ones).
using Filler = void (*)(Builder& b, core::Record& record);

struct Builder {
    Context& c;
    core::NoteReader tmpl;
    core::NoteWriter out;

    // Offset of the data of the record written next, as if the note had
    // no attachments.
    std::uint16_t next_data_offset() const;
    // Writes a record; the cursor goes to it when the header claims it.
    void write(const core::Record& record, const core::ParsedHeader* source = nullptr);
    // Writes a record whose data is prefix, then message text from (row,
    // column) for at most length bytes, then a NUL; its length word is
    // rewritten afterwards.
    void write_streamed(core::RecordHeader header, std::string_view prefix, int row, int column,
                        long length, const core::ParsedHeader* source = nullptr);
    void claim_cursor(const core::ParsedHeader* source);
};

// Builds the note; with_attachments writes the attachment area first.
void build_note(Context& c, Filler filler, bool with_attachments);

}  // namespace qb::inbound
