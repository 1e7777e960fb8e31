// qbstrings: builds the string table TR.QBS from its readable source, and
// lists a built table as the programs read it.
//
//   qbstrings build SOURCE OUTPUT     qbstrings list DIRECTORY
//
// Source statements (see strings.txt):
//   string N text="..."               string N, at most 64 characters
#include <cstdio>
#include <map>
#include <string>

#include "admin/strings.h"
#include "data/source_text.h"

namespace qb::data {
namespace {

// Places string N at byte N times admin::kStringRecord, so a reader needs no index. With records
// of 64 bytes, string 3 starts at byte 192, and a table ending with it is 256 bytes long. Record 0
// and the numbers not given stay zero.
std::string build_table(const std::vector<Statement>& statements) {
    std::map<long, std::string> texts;
    for (const Statement& st : statements) {
        // The number must be a bare word, so a statement with text="..." straight after the verb
        // is refused.
        if (st.verb() != "string" || st.words.size() < 2 || !st.words[1].key.empty())
            throw SourceError(st.line, "expected: string N text=\"...\"");
        long n = parse_number_word(st.words[1].value, st.line, 1, 0xFFFF);
        std::string text = st.get("text");
        if (text.size() > admin::kStringRecord)
            throw SourceError(st.line, "text over 64 characters");
        // Zero bytes fill the rest of a record, so one inside the text could not be told from that
        // filling.
        if (text.find('\0') != std::string::npos) throw SourceError(st.line, "zero byte in text");
        if (!texts.emplace(n, text).second)
            throw SourceError(st.line, "string given twice: " + std::to_string(n));
    }
    // The map is sorted, so its last key is the highest number whatever the order of the source.
    // An empty source gives one zero record.
    long last = texts.empty() ? 0 : texts.rbegin()->first;
    std::string out(static_cast<std::size_t>(last + 1) * admin::kStringRecord, '\0');
    for (const auto& [n, text] : texts)
        out.replace(static_cast<std::size_t>(n) * admin::kStringRecord, text.size(), text);
    return out;
}

// Reads through admin::StringTable instead of decoding the file here. Empty strings are left out,
// so gaps in the numbers printed are records without text.
int list_table(const std::string& host_dir) {
    admin::StringTable table;
    table.configure(to_dos_path(host_dir), admin::StringTable::Mode::kKeptOpen);
    auto records = static_cast<int>(table.record_count());
    for (int n = 1; n <= records; ++n) {
        std::string text = table.get(n);
        if (!text.empty()) std::printf("%3d  %s\n", n, escape_bytes(text).c_str());
    }
    std::printf("answer letters %c %c\n", table.yes_letter(), table.no_letter());
    return 0;
}

int run(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "build" && argc == 4) {
        std::string image = build_table(read_source(argv[2]));
        write_output(argv[3], image);
        return 0;
    }
    if (verb == "list" && argc == 3) return list_table(argv[2]);
    std::fprintf(stderr, "usage: qbstrings build SOURCE OUTPUT | qbstrings list DIRECTORY\n");
    return 2;
}

}  // namespace
}  // namespace qb::data

int main(int argc, char** argv) {
    return qb::data::tool_main("qbstrings", qb::data::run, argc, argv);
}
