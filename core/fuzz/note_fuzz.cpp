// Any bytes as a note file: the whole note walked as the outbound
// translator and the note tool read it.
#include <cstdint>

#include "core/errors.h"
#include "core/fuzz/fuzz_file.h"
#include "core/note.h"
#include "core/note_name.h"

using namespace qb::core;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Checks each part as scan_note reports it. The caller sets size before the scan, and file_header
// keeps the header because attachment measures against its body_offset.
struct Checks : NoteVisitor {
    NoteFileHeader header;
    std::uint64_t size = 0;
    void file_header(const NoteFileHeader& h) override { header = h; }
    void attachment(const AttachmentHeader& a, std::uint64_t at) override {
        check(a.name.size() <= AttachmentHeader::kNameField);
        // An attachment must end inside the file and no later than the body starts: with
        // body_offset 200, one at 150 of length 60 would end at 210 and trap.
        check(at + a.length <= size && at + a.length <= header.body_offset);
    }
    void record(const Record& r, std::uint64_t) override {
        // Comes before the subtraction in the next check, which means nothing for a length below
        // the header's size.
        check(r.header.length >= RecordHeader::kSize);
        check(r.data.size() == r.header.length - RecordHeader::kSize);
        check(r.text().size() <= r.data.size());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::write_scratch(data, size);
    ReadCache cache;
    MessageStatus status;
    File note = open_read(fuzzing::scratch_dos_path());
    Checks checks;
    checks.size = size;
    try {
        NoteReader reader(cache, note, status);
        scan_note(reader, checks);
    } catch (const RunTimeError& e) {
        check(e.number() == kErrDosCall);
        // A damaged note must also leave a status from 34 to 40 that tells what was wrong.
        check(status.status >= 34 && status.status <= 40);
    }
    // The first bytes, 12 at most, serve again as a note name, whether or not the scan raised.
    std::string_view name(reinterpret_cast<const char*>(data), size < 12 ? size : 12);
    int kind = kind_of_note_name(name);
    check(kind >= 0 && kind < 8);
    cache.close(note);
    return 0;
}
