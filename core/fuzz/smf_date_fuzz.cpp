// Any bytes as a date text.
#include <cstdint>
#include <string_view>

#include "core/fuzz/fuzz_file.h"
#include "core/smf_date.h"

using namespace qb::core;
using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool european : {false, true}) {
        DateReading r = read_date(text, european);
        // The European setting must not change whether a date is valid; a valid one reads as 16
        // characters, an invalid one as none.
        check(r.valid == parse_smf_date(text).valid());
        check(r.valid ? r.text.size() == 16 : r.text.empty());
    }
    SmfDate d = parse_smf_date(text);
    check(d.year >= 0 && d.year < 100);
    qb::dos::FileTime t = dos_file_time(d);
    // DOS dates keep the day in the low five bits and the month in the next four: 14 March is 3 *
    // 32 + 14 = 110 below the year.
    if (d.valid() && d.second < 60) {
        check((t.date & 0x1F) == d.day && ((t.date >> 5) & 0xF) == d.month);
        // Hour 24 is expected as hour 0.
        check((t.time >> 11) == d.hour % 24 && ((t.time >> 5) & 0x3F) == d.minute);
    }
    return 0;
}
