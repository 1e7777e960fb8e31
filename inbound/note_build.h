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

// The selected template as the note is built from it: from the run's copy
// taken apart once when there is one, else read from the catalog. Either
// way each step records the stage a read from the catalog would.
class TemplateReader {
  public:
    TemplateReader(Context& c, const core::NoteTemplate* whole)
        : whole_(whole), status_(c.status), stream_(c.cache, *c.catalog, c.status) {}

    core::NoteFileHeader read_file_header();
    core::NoteBlock read_note_block();
    bool read_record(core::Record& out);
    void skip(std::uint64_t n);

  private:
    const core::NoteTemplate* whole_;
    core::MessageStatus& status_;
    core::NoteReader stream_;
    std::size_t next_ = 0;  // of whole_'s records
};

// The run's copy of the template at start in the catalog, taken apart on
// first use; nullptr when the catalog is not held or the template is not
// whole (it is then read from the catalog, which raises where it fails).
const core::NoteTemplate* whole_template(const RunRecord& run, const core::File& catalog,
                                         std::uint64_t start);

struct Builder;
// Writes one template record (and may read further ones).
using Filler = void (*)(Builder& b, core::Record& record);

struct Builder {
    Context& c;
    TemplateReader tmpl;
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
