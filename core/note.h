// The note file: its byte layout (file header, attachment entries, note
// block, records, end word), read through the read cache with the stage of
// every step recorded, and written with the running body-size counter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "core/message.h"
#include "core/read_cache.h"

namespace qb::core {

// Stages of note file work (the status when a file operation fails).
namespace stage {
inline constexpr int kWriteEndWord = 1;
inline constexpr int kWriteRecordHeader = 2;
inline constexpr int kWriteRecordData = 3;
inline constexpr int kWriteHeaderAlone = 4;
inline constexpr int kWriteNoteBlock = 5;
inline constexpr int kWriteFileHeader = 6;
inline constexpr int kReadFileHeader = 34;
inline constexpr int kReadNoteBlock = 35;
inline constexpr int kReadAttachmentHeader = 36;
inline constexpr int kReadRecordLength = 37;
inline constexpr int kReadRecordHeader = 38;
inline constexpr int kReadRecordData = 39;
inline constexpr int kSkip = 40;
}  // namespace stage

// Little-endian field codecs.
inline std::uint16_t get_u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void put_u16(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void put_u32(unsigned char* p, std::uint32_t v) {
    put_u16(p, v);
    put_u16(p + 2, v >> 16);
}

// Offset 0: body size (6 + 12 + records + end word); offset 2: body offset.
struct NoteFileHeader {
    static constexpr std::size_t kSize = 6;
    std::uint32_t body_size = 0;  // must fit 16 bits when written
    std::uint32_t body_offset = 6;

    static NoteFileHeader decode(const unsigned char* p);
    // Raises run-time error 1 when the body size does not fit its field.
    void encode(unsigned char* p) const;
};

// The 12-byte note block. Bytes the translators do not interpret are kept.
struct NoteBlock {
    static constexpr std::size_t kSize = 12;
    static constexpr std::uint32_t kFlagBlindCopies = 0x400;
    unsigned char bytes[kSize] = {};

    std::uint8_t width_code() const { return bytes[0]; }  // 2 wide, 1 narrow
    char form_letter() const { return static_cast<char>(bytes[1]); }
    std::uint16_t cursor() const { return get_u16(bytes + 3); }
    std::uint32_t flags() const { return get_u32(bytes + 8); }
    void set_width_code(std::uint8_t code) { bytes[0] = code; }
    void set_form_letter(char letter) { bytes[1] = static_cast<unsigned char>(letter); }
    void set_cursor(std::uint16_t offset) { put_u16(bytes + 3, offset); }
    void set_flags(std::uint32_t flags) { put_u32(bytes + 8, flags); }
};

// A 34-byte attachment entry header; the file's bytes follow it.
struct AttachmentHeader {
    static constexpr std::size_t kSize = 34;
    static constexpr std::size_t kNameField = 26;
    static constexpr std::size_t kMaxName = 12;
    std::uint32_t length = 0;
    FileTime time;     // DOS packed date and time
    std::string name;  // at most 12 characters are stored

    static AttachmentHeader decode(const unsigned char* p);
    void encode(unsigned char* p) const;
};

// The 10-byte header of a record.
struct RecordHeader {
    static constexpr std::size_t kSize = 10;
    std::uint32_t length = kSize;  // including this header; must fit 16 bits when written
    std::uint8_t kind = 0;
    std::uint8_t attribute = 0;
    std::uint8_t column = 0;  // column + 1 of a form field; 0xFF for a declared-length edit
    std::uint8_t byte5 = 0;
    std::uint8_t byte6 = 0;
    std::uint8_t byte7 = 0;
    std::uint8_t byte8 = 0;
    std::uint8_t type = 0;  // record type or field code

    static RecordHeader decode(const unsigned char* p);
    // Raises run-time error 1 when the length does not fit its field.
    void encode(unsigned char* p) const;
};

// Kind bit of a record that is not shown (also the copies area without copies).
inline constexpr std::uint8_t kKindHidden = 0x80;

// A zeroed header of length 10 with these four bytes.
RecordHeader make_record_header(std::uint8_t kind, std::uint8_t attribute, std::uint8_t column,
                                std::uint8_t type);

// A record: its header and its data bytes (length - 10 of them; text data
// ends with its NUL, which data holds).
struct Record {
    RecordHeader header;
    std::string data;

    // The data up to its first NUL.
    std::string_view text() const;
    // New text: the length loses the old data and gains the text and a NUL.
    void set_text(std::string_view text);
    // Empty text, NUL kept: length 11.
    void clear_text() { set_text({}); }
};

// Reads note-format bytes from a note or the template catalog through the
// read cache; every step records its stage first.
class NoteReader {
  public:
    NoteReader(ReadCache& cache, File& file, MessageStatus& status)
        : cache_(cache), file_(file), status_(status) {}

    NoteFileHeader read_file_header();
    NoteBlock read_note_block();
    AttachmentHeader read_attachment_header();
    // The next record into out; false at the end word. A length under 10, or
    // one that reaches past the end of the file, raises run-time error 1.
    bool read_record(Record& out);
    // Moves forward n bytes.
    void skip(std::uint64_t n);

    File& file() { return file_; }
    ReadCache& cache() { return cache_; }
    MessageStatus& status() { return status_; }

  private:
    ReadCache& cache_;
    File& file_;
    MessageStatus& status_;
};

// A template taken apart whole, so that many notes are built from it
// without reading it again: the file header, the note block and the
// records before the end word.
struct NoteTemplate {
    NoteFileHeader header;
    NoteBlock block;
    std::vector<Record> records;
};
// From bytes starting at the template; nullopt unless every piece lies
// whole in bytes as NoteReader would read it (NoteReader then raises
// where it fails).
std::optional<NoteTemplate> take_apart_template(std::string_view bytes);

// What a walk over a whole note meets, in file order.
class NoteVisitor {
  public:
    virtual ~NoteVisitor() = default;
    virtual void file_header(const NoteFileHeader&) {}
    // data_offset: where the attachment's bytes begin in the file.
    virtual void attachment(const AttachmentHeader&, std::uint64_t /*data_offset*/) {}
    virtual void note_block(const NoteBlock&) {}
    // offset: of the record's data, counted as if the note had no attachments
    // (the cursor position of a record).
    virtual void record(const Record&, std::uint64_t /*offset*/) {}
};

// Reads a note from the reader's position (0 for a note file, the template
// offset in the catalog): the file header, every attachment entry
// (its bytes skipped), the note block and the records up to the end word.
// An attachment area that does not end at the body offset raises run-time
// error 1, as does any short read.
void scan_note(NoteReader& reader, NoteVisitor& visitor);

// Writes a note with the running byte counter that becomes its body size.
class NoteWriter {
  public:
    NoteWriter(File& file, MessageStatus& status) : file_(file), status_(status) {}

    // A record (10 header bytes, then its data when the length exceeds 10),
    // or for a length of 0 the end word.
    void write_record(const Record& record);
    void write_end_word();
    // The header alone (a streamed record follows it with write_bytes).
    void write_header_alone(const RecordHeader& header);
    void write_note_block(const NoteBlock& block);
    void write_file_header(const NoteFileHeader& header);
    // An attachment entry header (not counted: it lies before the body).
    void write_attachment_header(const AttachmentHeader& header, int stage);
    // Raw bytes under the given stage; counted into the body size when asked.
    void write_bytes(const void* data, std::size_t n, int stage, bool counted);

    std::uint32_t counter() const { return counter_; }
    void set_counter(std::uint32_t value) { counter_ = value; }
    // Counts bytes written to the note by others (streamed text).
    void count(std::size_t n) { counter_ += static_cast<std::uint32_t>(n); }
    std::uint64_t position() { return core::position(file_); }
    void seek_to(std::uint64_t offset, int stage);

    File& file() { return file_; }

  private:
    File& file_;
    MessageStatus& status_;
    std::uint32_t counter_ = 0;
};

}  // namespace qb::core
