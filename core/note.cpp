/*
 * Converts the pieces of a note between bytes and structs, and reads, walks and writes whole
 * notes. NoteReader records a stage before each step and then goes through the read cache, so a
 * raise leaves the failing step in the status. scan_note drives the reader in file order and hands
 * each piece to a visitor, while take_apart_template does similar work on bytes already in memory
 * and reports failure by nullopt. NoteWriter encodes pieces to the file and keeps the counter from
 * which the body size comes.
 */
#include "core/note.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"

namespace qb::core {
namespace {

constexpr std::uint32_t kMaxField16 = 0xFFFF;

// Lengths are 32 bits wide in memory so that an overflow is still visible here. Cut to 16 bits,
// 65536 would be stored as 0, which in a record's length field reads as the end word.
void check_fits_16(std::uint32_t value) {
    if (value > kMaxField16) raise_run_time(kErrDosCall);
}

}  // namespace

NoteFileHeader NoteFileHeader::decode(const unsigned char* p) {
    NoteFileHeader h;
    h.body_size = get_u16(p);
    h.body_offset = get_u32(p + 2);
    return h;
}

void NoteFileHeader::encode(unsigned char* p) const {
    check_fits_16(body_size);
    put_u16(p, body_size);
    put_u32(p + 2, body_offset);
}

// The layout is length (4 bytes), time (2), date (2) and name (26), 34 in all.
AttachmentHeader AttachmentHeader::decode(const unsigned char* p) {
    AttachmentHeader h;
    h.length = get_u32(p);
    h.time.time = get_u16(p + 4);
    h.time.date = get_u16(p + 6);
    const char* name = reinterpret_cast<const char*>(p + 8);
    // A name that fills all 26 bytes has no NUL, so the scan is bounded by the field.
    h.name.assign(name, strnlen(name, kNameField));
    return h;
}

void AttachmentHeader::encode(unsigned char* p) const {
    // Zeroing first ends the name: at most 12 of its 26 bytes are copied, so a NUL follows it.
    std::memset(p, 0, kSize);
    put_u32(p, length);
    put_u16(p + 4, time.time);
    put_u16(p + 6, time.date);
    std::memcpy(p + 8, name.data(), std::min(name.size(), kMaxName));
}

// Needs 10 readable bytes and checks nothing; the callers test the length before they rely on it.
RecordHeader RecordHeader::decode(const unsigned char* p) {
    RecordHeader h;
    h.length = get_u16(p);
    h.kind = p[2];
    h.attribute = p[3];
    h.column = p[4];
    h.byte5 = p[5];
    h.byte6 = p[6];
    h.byte7 = p[7];
    h.byte8 = p[8];
    h.type = p[9];
    return h;
}

void RecordHeader::encode(unsigned char* p) const {
    check_fits_16(length);
    put_u16(p, length);
    p[2] = kind;
    p[3] = attribute;
    p[4] = column;
    p[5] = byte5;
    p[6] = byte6;
    p[7] = byte7;
    p[8] = byte8;
    p[9] = type;
}

RecordHeader make_record_header(std::uint8_t kind, std::uint8_t attribute, std::uint8_t column,
                                std::uint8_t type) {
    // The length keeps its default of 10, a record without data.
    RecordHeader h;
    h.kind = kind;
    h.attribute = attribute;
    h.column = column;
    h.type = type;
    return h;
}

std::string_view Record::text() const {
    std::string_view all(data);
    // Without a NUL, find gives npos and substr returns the whole data.
    return all.substr(0, all.find('\0'));
}

void Record::set_text(std::string_view text) {
    data.assign(text);
    data += '\0';
    // The length is worked out anew from the data: "AB" makes 3 data bytes with its NUL and a
    // length of 13.
    header.length = static_cast<std::uint32_t>(RecordHeader::kSize + data.size());
}

NoteFileHeader NoteReader::read_file_header() {
    status_.stage(stage::kReadFileHeader);
    unsigned char bytes[NoteFileHeader::kSize];
    cache_.read(file_, bytes, sizeof bytes);
    return NoteFileHeader::decode(bytes);
}

NoteBlock NoteReader::read_note_block() {
    status_.stage(stage::kReadNoteBlock);
    NoteBlock block;
    cache_.read(file_, block.bytes, NoteBlock::kSize);
    return block;
}

AttachmentHeader NoteReader::read_attachment_header() {
    status_.stage(stage::kReadAttachmentHeader);
    unsigned char bytes[AttachmentHeader::kSize];
    cache_.read(file_, bytes, sizeof bytes);
    return AttachmentHeader::decode(bytes);
}

// Two paths give the same results, stages and errors: one decodes directly from a held file's
// bytes, the other makes separate cache reads. With fewer than 10 bytes left even a held file
// takes the second path, since an end word needs just 2. On a raise, out may already hold the new
// header, so its contents count only after true.
bool NoteReader::read_record(Record& out) {
    status_.stage(stage::kReadRecordLength);
    std::size_t held = 0;
    if (const char* rest = cache_.held_rest(file_, &held);
        rest != nullptr && held >= RecordHeader::kSize) {
        // A held file: the record straight from its bytes, failing as the
        // reads below would.
        const auto* p = reinterpret_cast<const unsigned char*>(rest);
        const std::uint16_t length = get_u16(p);
        if (length == 0) {
            // Only the end word's 2 bytes are passed, which leaves the position where the plain
            // reads would.
            cache_.seek(file_, 2, Whence::kCurrent);
            return false;
        }
        status_.stage(stage::kReadRecordHeader);
        if (length < RecordHeader::kSize) raise_run_time(kErrDosCall);
        out.header = RecordHeader::decode(p);
        if (length > RecordHeader::kSize) {
            status_.stage(stage::kReadRecordData);
            if (held < length) raise_run_time(kErrDosCall);
        }
        out.data.assign(rest + RecordHeader::kSize, length - RecordHeader::kSize);
        // Nothing above moved the file position, so the whole record, header included, is stepped
        // over here.
        cache_.seek(file_, length, Whence::kCurrent);
        return true;
    }
    unsigned char bytes[RecordHeader::kSize];
    // The length is read alone because an end word may be the last 2 bytes of the file; asking for
    // a full header there would fail.
    cache_.read(file_, bytes, 2);
    std::uint16_t length = get_u16(bytes);
    if (length == 0) return false;
    status_.stage(stage::kReadRecordHeader);
    if (length < RecordHeader::kSize) raise_run_time(kErrDosCall);
    cache_.read(file_, bytes + 2, RecordHeader::kSize - 2);
    out.header = RecordHeader::decode(bytes);
    // The caller may reuse out, and a record of length 10 must not keep the previous record's
    // data.
    out.data.clear();
    if (length > RecordHeader::kSize) {
        status_.stage(stage::kReadRecordData);
        std::size_t n = length - RecordHeader::kSize;
        std::uint64_t here = cache_.position(file_);
        std::uint64_t end = cache_.length(file_);
        // Checked before the buffer is sized. Testing here > end first keeps the unsigned
        // subtraction from wrapping.
        if (here > end || end - here < n) raise_run_time(kErrDosCall);
        out.data.resize(n);
        cache_.read(file_, out.data.data(), n);
    }
    return true;
}

std::optional<NoteTemplate> take_apart_template(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    if (size < NoteFileHeader::kSize + NoteBlock::kSize) return std::nullopt;
    NoteTemplate t;
    t.header = NoteFileHeader::decode(p);
    std::size_t at = NoteFileHeader::kSize;
    std::copy(p + at, p + at + NoteBlock::kSize, t.block.bytes);
    at += NoteBlock::kSize;
    for (;;) {
        // at never passes size, so size - at cannot wrap: the first test covers the opening 18
        // bytes, and each record is checked whole before at moves over it.
        if (size - at < 2) return std::nullopt;
        const std::uint16_t length = get_u16(p + at);
        if (length == 0) return t;
        if (length < RecordHeader::kSize || size - at < length) return std::nullopt;
        Record& r = t.records.emplace_back();
        r.header = RecordHeader::decode(p + at);
        r.data.assign(bytes.substr(at + RecordHeader::kSize, length - RecordHeader::kSize));
        at += length;
    }
}

void NoteReader::skip(std::uint64_t n) {
    status_.stage(stage::kSkip);
    cache_.seek(file_, static_cast<std::int64_t>(n), Whence::kCurrent);
}

void scan_note(NoteReader& reader, NoteVisitor& visitor) {
    const std::uint64_t start = reader.cache().position(reader.file());
    const std::uint64_t end = reader.cache().length(reader.file());
    NoteFileHeader header = reader.read_file_header();
    visitor.file_header(header);
    // Body offsets count from the note's start, not the file's, so at is kept relative and start
    // is added for file positions. This is what lets a template inside the catalog be walked too.
    std::uint64_t at = NoteFileHeader::kSize;  // from the start of the note
    // The note block cannot begin inside the file header.
    reader.status().stage(stage::kReadAttachmentHeader);
    if (header.body_offset < at) raise_run_time(kErrDosCall);
    while (at < header.body_offset) {
        // Every entry lies inside the attachment area and inside the file.
        reader.status().stage(stage::kReadAttachmentHeader);
        if (header.body_offset - at < AttachmentHeader::kSize) raise_run_time(kErrDosCall);
        AttachmentHeader attachment = reader.read_attachment_header();
        at += AttachmentHeader::kSize;
        // Comparing with what remains, rather than adding to at, keeps a huge length from
        // wrapping. With a body offset of 60, the entry header takes at from 6 to 40, so up to 20
        // data bytes fit; exactly 20 end the loop.
        if (attachment.length > header.body_offset - at || attachment.length > end - (start + at))
            raise_run_time(kErrDosCall);
        visitor.attachment(attachment, start + at);
        reader.skip(attachment.length);
        at += attachment.length;
    }
    visitor.note_block(reader.read_note_block());
    // Starts at 18 whether or not attachments were passed. The first record's data is thus at 28;
    // if that record is 13 long, the next one's data is at 41.
    std::uint64_t offset = NoteFileHeader::kSize + NoteBlock::kSize;
    // One Record serves the whole walk, so a visitor must copy what it wants to keep after its
    // call returns.
    Record record;
    while (reader.read_record(record)) {
        visitor.record(record, offset + RecordHeader::kSize);
        offset += record.header.length;
    }
}

void NoteWriter::write_record(const Record& record) {
    if (record.header.length == 0) {
        write_end_word();
        return;
    }
    status_.stage(stage::kWriteRecordHeader);
    RecordHeader header = record.header;
    // The length written comes from the data actually held; the caller's value matters only as
    // zero or not. encode runs before the first write, so a record too long for 16 bits raises
    // with nothing written.
    header.length = static_cast<std::uint32_t>(RecordHeader::kSize + record.data.size());
    unsigned char bytes[RecordHeader::kSize];
    header.encode(bytes);
    write_exact(file_, bytes, sizeof bytes);
    counter_ += RecordHeader::kSize;
    if (!record.data.empty())
        write_bytes(record.data.data(), record.data.size(), stage::kWriteRecordData, true);
}

void NoteWriter::write_end_word() {
    const unsigned char zero[2] = {0, 0};
    write_bytes(zero, sizeof zero, stage::kWriteEndWord, true);
}

// Writes the length as given and counts only these 10 bytes. The data that follows must be counted
// through write_bytes or count, or the body size comes out short.
void NoteWriter::write_header_alone(const RecordHeader& header) {
    status_.stage(stage::kWriteHeaderAlone);
    unsigned char bytes[RecordHeader::kSize];
    header.encode(bytes);
    write_bytes(bytes, sizeof bytes, stage::kWriteHeaderAlone, true);
}

void NoteWriter::write_note_block(const NoteBlock& block) {
    write_bytes(block.bytes, NoteBlock::kSize, stage::kWriteNoteBlock, false);
}

// Neither this nor the note block is counted, so rewriting one after seek_to leaves the total
// alone. The 18 bytes they take in the body size have to reach the counter through set_counter or
// count.
void NoteWriter::write_file_header(const NoteFileHeader& header) {
    status_.stage(stage::kWriteFileHeader);
    unsigned char bytes[NoteFileHeader::kSize];
    header.encode(bytes);
    write_bytes(bytes, sizeof bytes, stage::kWriteFileHeader, false);
}

void NoteWriter::write_attachment_header(const AttachmentHeader& header, int stage) {
    status_.stage(stage);
    unsigned char bytes[AttachmentHeader::kSize];
    header.encode(bytes);
    write_bytes(bytes, sizeof bytes, stage, false);
}

void NoteWriter::write_bytes(const void* data, std::size_t n, int stage, bool counted) {
    status_.stage(stage);
    write_exact(file_, data, n);
    // Reached only when the write did not raise, so the counter covers completed writes.
    if (counted) counter_ += static_cast<std::uint32_t>(n);
}

void NoteWriter::seek_to(std::uint64_t offset, int stage) {
    status_.stage(stage);
    seek(file_, static_cast<std::int64_t>(offset), Whence::kStart);
}

}  // namespace qb::core
