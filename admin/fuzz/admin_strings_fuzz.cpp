// Any bytes as TR.QBS, both ways of reading it; and the same bytes split
// into a string and a substitution list.
#include <cstdint>
#include <string>

#include "admin/fuzz/quiet.h"
#include "admin/strings.h"

using namespace qb::admin;

// Puts each input through two separate checks: first as a table file read in both modes, then as a
// text and a list for substitute_text. Results have to stay within their length limits, and a stop
// is accepted only for a list that contains a percent sign.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::install_quiet_console();
    fuzzing::write_scratch(data, size, "TR.QBS");
    for (auto mode : {StringTable::Mode::kLoadOnce, StringTable::Mode::kKeptOpen}) {
        StringTable table;
        table.configure(qb::core::fuzzing::scratch_dos_dir(), mode);
        for (int n = 0; n <= 130; ++n) {
            std::string s = table.get(n);
            fuzzing::check(s.size() <= kStringRecord || s == missing_string(n));
            fuzzing::check(s.find('\0') == std::string::npos);
        }
        table.close();
    }
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first newline divides the bytes: "a%1", newline, "%1=b" gives the text a%1 and the list
    // %1=b. Without a newline all of it is text.
    std::size_t cut = bytes.find('\n');
    std::string text = bytes.substr(0, cut),
                list = cut == std::string::npos ? "" : bytes.substr(cut + 1);
    try {
        fuzzing::check(substitute_text(text, list).size() <= 255);
    } catch (const ProgramEnd& end) {
        fuzzing::check(end.code == 1 && list.find('%') != std::string::npos);
    }
    return 0;
}
