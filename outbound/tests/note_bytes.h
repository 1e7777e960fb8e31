// Notes and template catalogs built byte by byte through the core's field
// codecs, for the tests and the fuzz target of the outbound translator.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file.h"

namespace qb::outbound::testing {

struct RecordSpec {
    std::uint8_t type = 0;
    std::string data;  // raw bytes; text records end with a NUL
    std::uint8_t kind = 2;
    std::uint8_t column = 0;  // column + 1 of a form field
    std::uint8_t attribute = 0;
};

// A text record (the NUL is added).
RecordSpec text(std::uint8_t type, std::string_view t, std::uint8_t column = 0,
                std::uint8_t kind = 2);

struct AttachmentSpec {
    std::string name;
    std::string bytes;
    dos::FileTime time;
};

struct NoteSpec {
    std::uint8_t width_code = 2;
    char form_letter = 'N';
    std::uint32_t flags = 0;
    std::vector<AttachmentSpec> attachments;
    std::vector<RecordSpec> records;
};

// The usual envelope: author, recipients, subject, form name "Memo", date
// and a body text at column 1.
NoteSpec plain_note(std::string_view body = "Hello there");

std::string note_bytes(const NoteSpec& note);

// A catalog whose index sends every class in classes to one template
// holding the form-name record form_name (none when empty).
std::string catalog_bytes(const std::vector<std::uint16_t>& classes,
                          std::string_view form_name = "Memo");
// A catalog of several templates: each sends its classes to one template
// with its form name.
struct TemplateSpec {
    std::vector<std::uint16_t> classes;
    std::string form_name;
};
std::string catalog_of_templates(const std::vector<TemplateSpec>& templates);
// Every class the outbound writer can compute.
std::vector<std::uint16_t> all_outbound_classes();

// QBBOOK.TXT and QBBOOK.IDX of a book without entries, in a host directory.
void put_empty_book(const std::string& host_dir);
void write_host_file(const std::string& path, std::string_view bytes);

}  // namespace qb::outbound::testing
