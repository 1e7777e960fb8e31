/*
 * Turns note and template descriptions into the byte images the translator reads. Records and the
 * note block are encoded by shared helpers, so a note and a catalog template have the same body:
 * block, records, end mark. A note puts its attachments between file header and body, while a
 * catalog puts a class index in front of its templates. The remaining functions list class numbers
 * and write files to the host.
 */
#include "outbound/tests/note_bytes.h"

#include <fstream>

#include "core/note.h"

namespace qb::outbound::testing {

RecordSpec text(std::uint8_t type, std::string_view t, std::uint8_t column, std::uint8_t kind) {
    RecordSpec r;
    r.type = type;
    // The NUL becomes part of data, so it counts in the record's length: "Memo" gives 5 bytes.
    r.data = std::string(t) + '\0';
    r.column = column;
    r.kind = kind;
    return r;
}

NoteSpec plain_note(std::string_view body) {
    NoteSpec n;
    n.records = {text(1, "JOE @ SALES"),      text(3, "ANN @ HQ"), text(6, "Greetings"),
                 text(9, " 1/12/93  2:05pm"), text(8, "Memo"),     text(11, body, 2)};
    return n;
}

namespace {

std::string records_bytes(const std::vector<RecordSpec>& records) {
    std::string out;
    for (const RecordSpec& r : records) {
        core::RecordHeader h = core::make_record_header(r.kind, r.attribute, r.column, r.type);
        // The length covers the record header as well as the data.
        h.length = static_cast<std::uint32_t>(core::RecordHeader::kSize + r.data.size());
        unsigned char buf[core::RecordHeader::kSize];
        h.encode(buf);
        out.append(reinterpret_cast<char*>(buf), sizeof buf);
        out += r.data;
    }
    // Two zero bytes end the list, and stand alone when there are no records.
    out.append(2, '\0');
    return out;
}

std::string block_bytes(std::uint8_t width_code, char letter, std::uint32_t flags) {
    core::NoteBlock block;
    block.set_width_code(width_code);
    block.set_form_letter(letter);
    block.set_flags(flags);
    return std::string(reinterpret_cast<char*>(block.bytes), core::NoteBlock::kSize);
}

std::string file_header_bytes(std::size_t body_size, std::size_t body_offset) {
    core::NoteFileHeader h;
    h.body_size = static_cast<std::uint32_t>(body_size);
    h.body_offset = static_cast<std::uint32_t>(body_offset);
    unsigned char buf[core::NoteFileHeader::kSize];
    h.encode(buf);
    return std::string(reinterpret_cast<char*>(buf), sizeof buf);
}

}  // namespace

std::string note_bytes(const NoteSpec& note) {
    std::string area;
    for (const AttachmentSpec& a : note.attachments) {
        core::AttachmentHeader h;
        // Unlike a record's length, this counts the contents only, without the header.
        h.length = static_cast<std::uint32_t>(a.bytes.size());
        h.time = a.time;
        h.name = a.name;
        unsigned char buf[core::AttachmentHeader::kSize];
        h.encode(buf);
        area.append(reinterpret_cast<char*>(buf), sizeof buf);
        area += a.bytes;
    }
    std::string body =
        block_bytes(note.width_code, note.form_letter, note.flags) + records_bytes(note.records);
    // The header needs both sizes, so area and body are finished first. Without attachments
    // body_offset is 6, as in a catalog template.
    return file_header_bytes(6 + body.size(), 6 + area.size()) + area + body;
}

std::string catalog_bytes(const std::vector<std::uint16_t>& classes, std::string_view form_name) {
    return catalog_of_templates({TemplateSpec{classes, std::string(form_name)}});
}

std::string catalog_of_templates(const std::vector<TemplateSpec>& templates) {
    constexpr std::size_t kSlot = 1024;
    constexpr std::size_t kFirst = 9;  // the first slot above the class index
    // The class number itself is the index position. Slots 0 to 8 give 9216 bytes, enough for the
    // highest outbound class, 0x207D (8317).
    std::string cat(kFirst * kSlot, '\0');
    for (std::size_t t = 0; t < templates.size(); ++t) {
        for (std::uint16_t c : templates[t].classes) cat[c] = static_cast<char>(kFirst + t);
        std::vector<RecordSpec> records;
        if (!templates[t].form_name.empty()) records.push_back(text(8, templates[t].form_name));
        std::string body = block_bytes(2, 'N', 0) + records_bytes(records);
        // Pads to the template's own slot: the second starts at byte 10240. A longer predecessor
        // would be cut here, so header and body together must fit in 1024 bytes.
        cat.resize((kFirst + t) * kSlot, '\0');
        cat += file_header_bytes(6 + body.size(), 6) + body;
    }
    return cat;
}

std::vector<std::uint16_t> all_outbound_classes() {
    std::vector<std::uint16_t> out;
    for (unsigned form : {0x1000u, 0x2000u}) {
        for (unsigned bits = 0; bits < 32; ++bits) {
            std::uint16_t c = static_cast<std::uint16_t>(form | 1);
            const std::uint16_t flag[] = {0x04, 0x08, 0x10, 0x20, 0x40};
            // Each bit of bits selects one flag: 5 takes 0x04 and 0x10, which makes 0x1015 with
            // the first form.
            for (unsigned b = 0; b < 5; ++b) {
                if (bits & (1u << b)) c = static_cast<std::uint16_t>(c | flag[b]);
            }
            out.push_back(c);
        }
    }
    return out;
}

void put_empty_book(const std::string& host_dir) {
    std::string idx(38, '\0');  // record 0 of a book with three fields per entry
    idx[9] = 3;
    write_host_file(host_dir + "/QBBOOK.IDX", idx);
    write_host_file(host_dir + "/QBBOOK.TXT", "");
}

void write_host_file(const std::string& path, std::string_view bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the function returns.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qb::outbound::testing
