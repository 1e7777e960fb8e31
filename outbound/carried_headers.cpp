/*
 * Filters a text of header lines, keeping the well-formed ones that do not set sender, recipients,
 * date, attachments or the like. Each line is parsed for its name, the name is looked up in the
 * header table, and the resulting ID decides whether the line is kept.
 */
#include "outbound/carried_headers.h"

#include <cctype>

#include "core/header_table.h"
#include "outbound/smf_writer.h"

namespace qb::outbound {
namespace {

namespace hid = core::hid;

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
}

// The header name of a well-formed line, "" when the line is none.
std::string_view header_name(std::string_view line) {
    // Leading digits are not part of the name: "12X-Note: hi" gives "X-Note". A line that starts
    // with a blank has no name and is dropped.
    std::size_t p = 0;
    while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p]))) ++p;
    std::size_t start = p;
    while (p < line.size() && is_name_char(line[p])) ++p;
    std::string_view name = line.substr(start, p - start);
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    if (name.empty() || p == line.size() || line[p] != ':') return {};
    // A header without a value, such as "X-Note:", counts as malformed.
    if (line.find_first_not_of(" \t", p + 1) == std::string_view::npos) return {};
    return name;
}

bool speaks_for_the_message(std::uint8_t id) {
    switch (id) {
        case hid::kTo:
        case hid::kFrom:
        case hid::kSender:
        case hid::kCopiesTo:
        case hid::kSendTo:
        case hid::kBcc:
        case hid::kQbBcc:
        case hid::kDate:
        case hid::kReSentBy:
        case hid::kAttachment:
        case hid::kAttachmentName:
        case hid::kAttachmentDate:
        case hid::kSmf64:
        case hid::kSmf70:
        case hid::kSmf71:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string carried_header_lines(std::string_view text) {
    std::string out;
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // A last line without a line feed empties the text and so ends the loop.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view name = header_name(line);
        if (name.empty() || speaks_for_the_message(core::find_header(name).id)) continue;
        out += one_line(line);
        out += '\n';
    }
    return out;
}

}  // namespace qb::outbound
