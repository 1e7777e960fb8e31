// Any bytes as TEMPLATE.CAT, the first two naming the class: the template
// selected and read record by record, as the inbound translator copies it.
#include <cstdint>

#include "core/catalog.h"
#include "core/errors.h"
#include "core/fuzz/fuzz_file.h"
#include "core/note.h"

using namespace qb::core;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The class bytes are not taken off: the whole input, these two included, is written as the
    // catalogue.
    auto cls = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    fuzzing::write_scratch(data, size);
    ReadCache cache;
    MessageStatus status;
    File cat = open_read(fuzzing::scratch_dos_path());
    try {
        std::uint64_t start = select_template(cache, cat, status, cls);
        // A template found must start on a slot boundary, with at least 18 bytes of the file from
        // there on.
        check(start % kTemplateSlot == 0 && start + 18 <= size);
        NoteReader reader(cache, cat, status);
        reader.read_file_header();
        reader.read_note_block();
        Record r;
        while (reader.read_record(r)) {
            // The length in a record's header counts the header itself as well as the data.
            check(r.data.size() + RecordHeader::kSize == r.header.length);
            r.set_text("x");
            // set_text must renew the length too: one character comes to the header plus two
            // bytes.
            check(r.header.length == RecordHeader::kSize + 2);
        }
    } catch (const TranslationError& e) {
        // The only translation error allowed here is a missing template, and the status must have
        // been set to 54 with it.
        check(e.number() == terr::kNoTemplate && status.status == 54);
    } catch (const RunTimeError& e) {
        check(e.number() == kErrDosCall);
    }
    cache.close(cat);
    return 0;
}
