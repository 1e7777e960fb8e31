// Test fixtures of the outbound translator: notes and catalogs built byte
// by byte through the core's field codecs, and a scratch installation in
// which the built INDROP1 runs.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/scratch_dir.h"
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
// Every class the outbound writer can compute.
std::vector<std::uint16_t> all_outbound_classes();

// QBBOOK.TXT and QBBOOK.IDX of a book without entries.
void put_empty_book(const core::testing::ScratchDir& dir, std::string_view subdir);

struct RunResult {
    int exit_code = -1;
    std::string output;
};

// An installation: prog\ (INDROP1, TEMPLATE.CAT, address book), RP\ (the
// outbound directory) and MAIL\SND, MAIL\PARCEL.
class Installation {
  public:
    Installation();
    const core::testing::ScratchDir& dir() const { return dir_; }
    void put_catalog(std::string_view bytes) const;
    std::string put_note(std::string_view name, const NoteSpec& note) const;
    // Runs INDROP1 with the words before the two directories, and extra
    // environment entries ("NAME=value").
    RunResult run(std::string_view switches = "", const std::vector<std::string>& env = {}) const;
    RunResult run_words(const std::vector<std::string>& words,
                        const std::vector<std::string>& env = {}) const;

    std::vector<std::string> files(std::string_view subdir) const;
    std::string read(std::string_view path) const { return dir_.read(path); }
    std::string outbound_dir() const { return dir_.dos("RP"); }
    std::string send_queue_dir() const { return dir_.dos("MAIL/SND"); }

  private:
    core::testing::ScratchDir dir_;
};

// Runs a program and waits; stdout and stderr are returned together.
RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::vector<std::string>& env);

// The header lines of an SMF file up to the blank line, CR LF removed.
std::vector<std::string> smf_lines(std::string_view smf);
// Header values by name (continuations joined without their first byte).
std::multimap<std::string, std::string> smf_headers(std::string_view smf);
// The text after the blank line.
std::string smf_body(std::string_view smf);

}  // namespace qb::outbound::testing
