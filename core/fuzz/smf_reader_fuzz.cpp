// Any bytes as a message file: the version line, the header block, then
// text copies and field extents at positions taken from the input.

#include <cstdint>
#include <cstring>

#include "core/errors.h"
#include "core/fuzz/fuzz_file.h"
#include "core/smf_reader.h"

using namespace qb::core;
using fuzzing::check;

namespace {

// Follows the order of a message, since the reader moves on with each call: version line, headers,
// then text. The knob picks the positions, so the same bytes repeat the same run.
void read_message(LineReader& reader, Pool& pool, ReadCache& cache, File& note, std::uint8_t knob) {
    reader.read_line(Terminator::kNone);
    check(reader.line().size() <= kMaxLine);
    HeaderList list;
    // Ends only at the header flagged as last, so parse_header has to flag one even when the file
    // breaks off.
    for (;;) {
        ParsedHeader* h = parse_header(reader, pool);
        check(h->value.size() <= kMaxHeaderBytes);
        check(h->line_count >= 1);
        list.append(h);
        if (h->flags & kHdrLastInBlock) break;
    }
    // Rows run from 1 to 7 and columns from 1 to 5. Knob 100 gives row 3, column 5, and an extent
    // ending at row 4, column 2.
    int row = 1 + knob % 7;
    int column = 1 + knob / 7 % 5;
    std::size_t n = field_extent(reader, row, column, row + knob % 3, 1 + knob % 11);
    char out[8192];
    std::size_t copied = copy_text(reader, row, column, n, out);
    check(copied <= n);
    std::size_t rest = field_extent(reader, 1, 1, kEndOfText, 0);
    std::size_t streamed = stream_text(reader, 1, 1, rest > 8000 ? 8000 : rest, cache, note);
    // At least 1 is expected even when the extent is 0.
    check(streamed >= 1);
    while (!reader.at_end()) {
        std::string_view l =
            reader.read_line(knob & 1 ? Terminator::kNoteLineEnd : Terminator::kLineFeed);
        check(l.size() <= kMaxLine + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One pool serves every input of the process, so it is released before each new reader starts
    // on it.
    static Pool pool;
    std::uint8_t knob = size > 0 ? data[0] : 0;
    fuzzing::write_scratch(data, size);
    pool.release(0);
    ReadCache cache;
    MessageStatus status;
    File message = open_read(fuzzing::scratch_dos_path());
    File note = create_file(fuzzing::scratch_dos_path() + ".OUT");
    try {
        LineReader reader(pool, cache, message, status);
        // Any raised error is a fair answer to a damaged message; both files are closed below
        // either way.
        read_message(reader, pool, cache, note, knob);
    } catch (const Raised&) {
    }
    cache.close(message);
    close_file(note);
    return 0;
}
