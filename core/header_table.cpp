/*
 * Holds the fixed tables of headers, months and notices, and answers lookups in them. A header
 * name goes through find_header, which gives an id and class bits; the id then leads through
 * header_row to the full row, whose read code carries falls back on. Header rows and notices are
 * found by position, so their order must match the constants in the header file. The tables are
 * constant, and the one thing built at run time is the name index inside find_header, made on its
 * first call.
 */
#include "core/header_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/message.h"

namespace qb::core {
namespace {

// Row i must have id i + 1, because header_row indexes by id without searching. The class is a sum
// of bits: 0x1C is known (0x04), positioned (0x08) and cursor field (0x10).
constexpr std::array<HeaderRow, kHeaderRows> kRows = {{
    {"MCB-type", 1, 0x02, "220", "220"},
    {"o-qb-hidden", 2, 0x04, "200", "200"},
    {"o-qb-addr", 3, 0x0C, "200", "200"},
    {"o-qb-nb", 4, 0x0C, "200", "200"},
    {"o-qb-formtype", 5, 0x04, "200", "200"},
    {"o-qb-cursor", 6, 0x04, "200", "200"},
    {"o-qb-buttons", 7, 0x04, "200", "200"},
    {"o-qb-body", 8, 0x1C, "200", "200"},
    {"o-qb-text", 9, 0x0C, "200", "200"},
    {"o-qb-edit", 10, 0x1C, "200", "200"},
    {"o-qb-prompt", 11, 0x0C, "200", "200"},
    {"o-qb-choice", 12, 0x1C, "200", "200"},
    {"o-qb-headdiv", 13, 0x04, "200", "200"},
    {"o-qb-footdiv", 14, 0x04, "200", "200"},
    {"o-qb-attachdir", 15, 0x04, "200", "200"},
    {"Attachment", 16, 0x04, "200", ""},
    {"Attachment-name", 17, 0x04, "000", ""},
    {"Importance", 18, 0x04, "000", "000"},
    {"MCB-options", 19, 0x04, "200", "200"},
    {"Re-sent-by", 20, 0x04, "000", ""},
    {"To", 21, 0x04, "040", ""},
    {"From", 22, 0x04, "040", ""},
    {"Copies-to", 23, 0x04, "040", ""},
    {"Subject", 24, 0x04, "001", ""},
    {"Date", 25, 0x04, "010", ""},
    {"Message-id", 26, 0x04, "200", ""},
    {"Conversation-id", 27, 0x04, "201", ""},
    {"SMF-64", 28, 0x01, "000", ""},
    {"SMF-70", 29, 0x01, "000", ""},
    {"SMF-71", 30, 0x01, "000", ""},
    {"BCC", 31, 0x04, "240", ""},
    {"Sender", 32, 0x04, "230", "230"},
    {"o-qb-bcc", 33, 0x04, "200", "200"},
    {"Send-to", 34, 0x04, "242", "242"},
    {"Date-posted", 35, 0x04, "210", "210"},
    {"Attachment-date", 36, 0x04, "210", "210"},
    {"o-qb-tag", 37, 0x04, "200", "200"},
}};

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// In the order of the notice constants. The two labels for file and path are padded to the same
// width, so what follows them lines up.
constexpr std::array<std::string_view, kNoticeCount> kNotices = {
    "** Message may be incomplete in this note due to:",
    "**   Too many attachments",
    "**   Too many message headers",
    "**   Message header(s) too large",
    "**   Message text too large",
    "**   Message text has too many lines",
    "** The complete message is attached.",
    "Original Message",
    "ORIGINAL.MSG",
    "========",
    "** Unable to translate message.",
    "**   Message File: ",
    "**   Attach Path:  ",
    "** This message may be incomplete.",
    "SYSTEM",
    "Addressee",
};

// Folds ASCII letters only and ignores the locale; other bytes stay as they are.
char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The sizes are compared first, which keeps std::equal from reading past the end of b.
bool same_text_any_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

const HeaderRow* header_rows() {
    return kRows.data();
}

HeaderKind find_header(std::string_view name) {
    // Every header of every message is looked up: only rows of its length
    // and first letter are compared.
    static const auto by_start = [] {
        // The slot is length * 27 + letter, with letter 1 to 26 for A to Z and 0 for anything
        // else. "To" goes to 2 * 27 + 20 = 74, and the largest, 63 * 27 + 26 = 1727, is the last
        // slot.
        std::array<std::vector<const HeaderRow*>, 64 * 27> rows{};
        for (const HeaderRow& row : kRows) {
            if (row.name.empty() || row.name.size() >= 64) continue;
            const char first = fold(row.name[0]);
            const std::size_t letter = first >= 'A' && first <= 'Z' ? first - 'A' + 1 : 0;
            // Pointers into kRows stay good, since that table lives as long as the program.
            rows[row.name.size() * 27 + letter].push_back(&row);
        }
        return rows;
    }();
    if (!name.empty() && name.size() < 64) {
        const char first = fold(name[0]);
        // Must compute the slot just as the index was built, or known names would be missed.
        const std::size_t letter = first >= 'A' && first <= 'Z' ? first - 'A' + 1 : 0;
        for (const HeaderRow* row : by_start[name.size() * 27 + letter])
            if (same_text_any_case(row->name, name)) return {row->id, row->cls};
        // No need to search on: a row equal but for case has the same length and first letter, so
        // it would be in this slot.
        return {0, kClassMcbType};
    }
    // Reached only by an empty name or one of 64 characters or more, which the index does not
    // cover.
    for (const HeaderRow& row : kRows) {
        if (same_text_any_case(row.name, name)) return {row.id, row.cls};
    }
    return {0, kClassMcbType};
}

const HeaderRow& header_row(std::uint8_t id) {
    // Id 0, find_header's answer for an unknown name, raises here too, so callers must sort out
    // unknown headers first. The test also guards the id - 1 below.
    if (id == 0 || id > kHeaderRows) raise_translation(terr::kUnknownHeaderId);
    return kRows[id - 1];
}

// A full code decides alone, even against the row. For Subject, whose read code is "001", an empty
// code carries but "200" does not.
bool carries(std::string_view code, const HeaderRow* row) {
    if (code.size() >= 3) return code[2] == '1';
    return row != nullptr && row->read_code.size() >= 3 && row->read_code[2] == '1';
}

// The whole name has to match: "JAN" gives 1, "January" gives 0.
int month_number(std::string_view name) {
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (same_text_any_case(kMonths[i], name)) return static_cast<int>(i + 1);
    }
    return 0;
}

std::string_view month_name(int number) {
    if (number < 1 || number > 12) return {};
    return kMonths[static_cast<std::size_t>(number - 1)];
}

// The letter is folded first, so 'i' and 'I' both give kFormClassA.
std::uint16_t form_class(char letter) {
    switch (fold(letter)) {
        case 'I':
        case 'N':
        case 'P':
        case 'T':
            return kFormClassA;
        case 'S':
        case 'X':
            return kFormClassB;
        default:
            return 0;
    }
}

std::string_view notice_text(int n) {
    if (n < 0 || n >= kNoticeCount) return {};
    return kNotices[static_cast<std::size_t>(n)];
}

std::size_t copy_notice(int n, char* buf, std::size_t size) {
    // Without this, size - 1 would wrap round and the NUL would land outside an empty buffer.
    if (size == 0) return 0;
    // Leaves room for the NUL: notice 15, "Addressee", into 5 bytes becomes "Addr" and returns 4,
    // the length after the cut.
    std::string_view text = notice_text(n).substr(0, size - 1);
    std::memcpy(buf, text.data(), text.size());
    buf[text.size()] = '\0';
    return text.size();
}

}  // namespace qb::core
