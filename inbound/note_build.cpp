/*
 * Writes a note in two passes over one output file. build_note copies the template's header and
 * note block as placeholders and hands each template record to the filler; finish_note then goes
 * back and writes both again with the size, cursor and flags learned on the way. The writer's
 * counter leaves attachments out and serves for lengths and cursor offsets, while file positions
 * include them and serve for seeking.
 */
#include "inbound/note_build.h"

#include "core/errors.h"
#include "inbound/attachments.h"

namespace qb::inbound {
namespace {

constexpr std::uint32_t kNoteStart = core::NoteFileHeader::kSize + core::NoteBlock::kSize;

void finish_note(Builder& b) {
    Context& c = b.c;
    c.status.stage(stage::kTemplateRewind);
    // The first pass moved the shared cache through the catalog, so it goes back to the template's
    // start for a second reader. With a held template only the skip and read stages matter.
    c.cache.seek(*c.catalog, static_cast<std::int64_t>(c.template_start), core::Whence::kStart);
    b.out.seek_to(0, stage::kNoteRewind);
    TemplateReader again(c, c.whole_template);
    again.skip(core::NoteFileHeader::kSize);
    core::NoteFileHeader header;
    // The counter was restarted at kNoteStart after the attachments, so their bytes are not part
    // of body_size.
    header.body_size = b.out.counter();
    header.body_offset = c.body_offset;
    b.out.write_file_header(header);
    b.out.seek_to(c.body_offset, stage::kNoteRewind);
    core::NoteBlock block = again.read_note_block();
    block.set_width_code(c.width_code);
    block.set_form_letter(c.form_letter);
    // Zero means that no record claimed the cursor, and the template's own cursor stays.
    if (c.cursor != 0) block.set_cursor(c.cursor);
    if (c.bcc) block.set_flags(block.flags() | core::NoteBlock::kFlagBlindCopies);
    b.out.write_note_block(block);
}

}  // namespace

core::NoteFileHeader TemplateReader::read_file_header() {
    if (whole_ == nullptr) return stream_.read_file_header();
    status_.stage(core::stage::kReadFileHeader);
    return whole_->header;
}

core::NoteBlock TemplateReader::read_note_block() {
    if (whole_ == nullptr) return stream_.read_note_block();
    status_.stage(core::stage::kReadNoteBlock);
    return whole_->block;
}

bool TemplateReader::read_record(core::Record& out) {
    if (whole_ == nullptr) return stream_.read_record(out);
    status_.stage(core::stage::kReadRecordLength);
    if (next_ == whole_->records.size()) return false;
    const core::Record& r = whole_->records[next_++];
    // A record without data stops at the header stage, as its data is never read.
    status_.stage(r.data.empty() ? core::stage::kReadRecordHeader : core::stage::kReadRecordData);
    out.header = r.header;
    out.data.assign(r.data);
    return true;
}

void TemplateReader::skip(std::uint64_t n) {
    if (whole_ == nullptr) return stream_.skip(n);
    status_.stage(core::stage::kSkip);
}

const core::NoteTemplate* whole_template(const RunRecord& run, const core::File& catalog,
                                         std::uint64_t start) {
    // A template that could not be taken apart is remembered too, so it is not tried again for the
    // next message.
    for (const auto& [at, t] : run.templates)
        if (at == start) return t ? &*t : nullptr;
    const std::string* bytes = core::held_input(catalog);
    if (bytes == nullptr) return nullptr;
    std::optional<core::NoteTemplate> t;
    // A start beyond the held bytes would make substr throw; t then stays empty and the catalog is
    // read instead.
    if (start <= bytes->size())
        t = core::take_apart_template(
            std::string_view(*bytes).substr(static_cast<std::size_t>(start)));
    run.templates.emplace_back(start, std::move(t));
    // The pointer leads into the vector and holds only until another template is added, which may
    // move the elements.
    const auto& kept = run.templates.back().second;
    return kept ? &*kept : nullptr;
}

std::uint16_t Builder::next_data_offset() const {
    return static_cast<std::uint16_t>(out.counter() + core::RecordHeader::kSize);
}

void Builder::claim_cursor(const core::ParsedHeader* source) {
    if (source != nullptr && (source->flags & core::kHdrCursor) != 0) c.cursor = next_data_offset();
}

void Builder::write(const core::Record& record, const core::ParsedHeader* source) {
    claim_cursor(source);
    out.write_record(record);
}

void Builder::write_streamed(core::RecordHeader header, std::string_view prefix, int row,
                             int column, long length, const core::ParsedHeader* source) {
    // The claim comes before any byte is written, while the counter still stands at the record's
    // start.
    claim_cursor(source);
    std::uint64_t start = out.position();
    std::uint32_t counted = out.counter();
    out.write_header_alone(header);
    out.write_bytes(prefix.data(), prefix.size(), core::stage::kStreamText, true);
    // The text goes straight to c.note past the writer, so its length is added to the counter by
    // hand below. A negative length is passed as 0.
    std::size_t n = core::stream_text(
        *c.reader, row, column, length > 0 ? static_cast<std::size_t>(length) : 0, c.cache, c.note);
    out.set_counter(out.counter() + static_cast<std::uint32_t>(n));
    header.length = out.counter() - counted;
    unsigned char bytes[core::RecordHeader::kSize];
    header.encode(bytes);  // raises when the record outgrows its length word
    std::uint64_t end = out.position();
    // Only the length word is written again; the return to end lets the next record follow the
    // text.
    out.seek_to(start, stage::kStreamedLengthSeek);
    out.write_bytes(bytes, 2, stage::kStreamedLengthWrite, false);
    out.seek_to(end, stage::kStreamedLengthSeek);
}

void build_note(Context& c, Filler filler, bool with_attachments) {
    Builder b{c, TemplateReader(c, c.whole_template), core::NoteWriter(c.note, c.status)};
    core::NoteFileHeader placeholder = b.tmpl.read_file_header();
    b.out.write_file_header(placeholder);
    // This is the note block's place when there are no attachments; finish_note seeks to
    // c.body_offset to rewrite the block.
    c.body_offset = core::NoteFileHeader::kSize;
    if (with_attachments) attach_files(c, b.out);
    b.out.write_note_block(b.tmpl.read_note_block());
    // Whatever the attachments added to the counter is discarded here, so cursor offsets are the
    // same with and without them.
    b.out.set_counter(kNoteStart);
    core::Record record;
    while (b.tmpl.read_record(record)) filler(b, record);
    b.out.write_end_word();
    finish_note(b);
}

}  // namespace qb::inbound
