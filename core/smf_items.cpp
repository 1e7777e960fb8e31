/*
 * Cuts header values and address lists into their parts. ItemCursor walks a value and returns
 * slices of it without copying; first_item, item_at, item_count and attachment_items all run on
 * it. next_address is a separate scanner with stricter rules: it counts bracket nesting, changes
 * some bytes, copies the result out and raises errors where the item scan simply runs on to the
 * end. attachment_items first rebuilds whole header lines from an SMF text and then cuts the
 * matching ones into items.
 */
#include "core/smf_items.h"

#include <array>
#include <cctype>
#include <climits>

#include "core/errors.h"

namespace qb::core {
namespace {

bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}

char closer_of(char c) {
    switch (c) {
        case '(':
            return ')';
        case '[':
            return ']';
        case '{':
            return '}';
        case '<':
            return '>';
        case '"':
            return '"';
        case '\'':
            return '\'';
        default:
            // 0 means that c opens nothing, which item_end tests as false. Quotes and apostrophes
            // are their own closers.
            return 0;
    }
}

// Where the item that starts at the front of s ends: the first comma
// outside a pair; an opener without its closer runs to the end.
std::size_t item_end(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] != ',') {
        if (char closer = closer_of(s[i])) {
            // The nearest closer ends the pair and what lies between is skipped unread, so commas
            // and other openers inside it have no effect: in "a(b,c),d" the item ends at the
            // second comma.
            std::size_t close = s.find(closer, i + 1);
            if (close == std::string_view::npos) return s.size();
            i = close;
        }
        ++i;
    }
    return i;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank_or_tab(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank_or_tab(s.back())) s.remove_suffix(1);
    return s;
}

// "text" -> text: the first quote and everything from the last one on go.
std::string_view unquoted(std::string_view s) {
    if (s.empty() || s.front() != '"') return s;
    std::size_t last = s.rfind('"');
    // A single quote mark with no partner is kept as text. Two quote marks with nothing between
    // them give an empty item.
    if (last == 0) return s;
    return s.substr(1, last - 1);
}

}  // namespace

std::optional<std::string_view> ItemCursor::next() {
    // Checked before cutting, so "a, " gives one item. A comma still ahead counts as text: "a,,b"
    // gives "a", an empty item and "b", and callers must tell an empty item from none.
    if (done_ || trimmed(rest_).empty()) {
        done_ = true;
        return std::nullopt;
    }
    std::size_t end = item_end(rest_);
    std::string_view item = unquoted(trimmed(rest_.substr(0, end)));
    if (end < rest_.size()) {
        rest_.remove_prefix(end + 1);
    } else {
        rest_ = {};
        done_ = true;
    }
    return item;
}

std::optional<std::string_view> first_item(std::string_view value) {
    return ItemCursor(value).next();
}

std::optional<std::string_view> item_at(std::string_view value, std::size_t index) {
    ItemCursor items(value);
    for (std::size_t i = 0;; ++i) {
        auto item = items.next();
        // Running out of items and reaching the index leave by the same return, so an index past
        // the end gives none.
        if (!item || i == index) return item;
    }
}

std::size_t item_count(std::string_view value) {
    ItemCursor items(value);
    std::size_t n = 0;
    while (items.next()) ++n;
    return n;
}

long parse_number(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_blank_or_tab(text[i])) ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        // The test is made before multiplying, so the product cannot overflow. Once at LONG_MAX
        // the value stays there for further digits, and its negation still fits in a long.
        value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
    return negative ? -value : value;
}

namespace {

// What an address list's bytes mean to next_address; most are plain.
enum AddressByte : unsigned char { kPlain, kOpener, kCloser, kComma, kDropped, kBlanked };

constexpr std::array<unsigned char, 256> kAddressBytes = [] {
    std::array<unsigned char, 256> t{};
    for (unsigned char c : {'(', '[', '{'}) t[c] = kOpener;
    for (unsigned char c : {')', ']', '}'}) t[c] = kCloser;
    t[','] = kComma;
    t[0xD0] = kDropped;
    for (unsigned c = 0xD1; c <= 0xD5; ++c) t[c] = kBlanked;
    return t;
}();

}  // namespace

// Neither list nor address is changed before the checks have passed, so an error leaves both as
// the caller had them. An empty entry counts as an address: "a,,b" gives "a", "" and "b", while a
// comma at the very end adds none.
bool next_address(std::string_view& list, std::string& address) {
    std::size_t i = 0;
    while (i < list.size() && list[i] == ' ') ++i;
    if (i == list.size()) {
        list = {};
        return false;
    }
    // The address's bytes are found first, the errors raised where the
    // byte that causes them stands, and then taken over at once.
    const std::size_t start = i;
    std::size_t kept = 0;
    bool changed = false;  // a byte is dropped or becomes a blank
    int depth = 0;
    for (; i < list.size(); ++i) {
        const unsigned char kind = kAddressBytes[static_cast<unsigned char>(list[i])];
        if (kind != kPlain) {
            // A comma inside brackets is part of the address: "Ann (x, y), Bob" is cut at the
            // second comma, where depth is back at 0. One depth serves all three bracket kinds.
            if (kind == kComma && depth == 0) break;
            if (kind == kOpener) {
                ++depth;
            } else if (kind == kCloser) {
                if (--depth < 0) raise_run_time(kErrAddressBrackets);
            } else if (kind >= kDropped) {
                // Only dropped and blanked bytes reach this branch, because the two kinds stand
                // last in the enum; a new kind placed after them would land here too.
                changed = true;
                if (kind == kDropped) continue;
            }
        }
        // Counts the bytes that will be kept: a dropped byte has already gone on to the next
        // round, a blanked one counts. 255 bytes pass and the 256th raises.
        if (++kept >= kMaxAddress) raise_run_time(kErrAddressTooLong);
    }
    if (depth != 0) raise_run_time(kErrAddressBrackets);
    std::string_view bytes = list.substr(start, i - start);
    // Without such bytes, the address is taken over in one copy.
    if (!changed) {
        address.assign(bytes);
    } else {
        address.clear();
        for (char c : bytes) {
            unsigned char u = static_cast<unsigned char>(c);
            if (u == 0xD0) continue;
            address += (u >= 0xD1 && u <= 0xD5) ? ' ' : c;
        }
    }
    // The comma goes along with the address; at the end of the list there is none to remove.
    list.remove_prefix(i < list.size() ? i + 1 : i);
    return true;
}

namespace {

bool is_attachment_name(std::string_view name) {
    while (!name.empty() && name.front() >= '0' && name.front() <= '9') name.remove_prefix(1);
    constexpr std::string_view kName = "attachment";
    if (name.size() != kName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i]) return false;
    return true;
}

}  // namespace

std::vector<std::string> attachment_items(std::string_view smf) {
    std::vector<std::string> out;
    std::string header;
    // Handles the header collected so far. The items are slices of header, which the next line
    // overwrites, so they are copied into out. An empty header has no colon and is passed over.
    auto take = [&] {
        std::size_t colon = header.find(':');
        if (colon == std::string::npos || !is_attachment_name(header.substr(0, colon))) return;
        ItemCursor items(std::string_view(header).substr(colon + 1));
        while (auto item = items.next()) out.emplace_back(*item);
    };
    std::size_t at = smf.find('\n');  // past the version line
    // at stands on the line break before the line to be read. A text without a line break has no
    // headers and gives an empty result.
    while (at != std::string_view::npos && at + 1 < smf.size()) {
        std::size_t end = smf.find('\n', at + 1);
        std::string_view line =
            smf.substr(at + 1, (end == std::string_view::npos ? smf.size() : end) - at - 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) break;  // the body follows
        if (line.front() == ' ' || line.front() == '\t') {
            // Only the first blank or tab of a continuation is removed; the rest joins the header
            // unchanged.
            header.append(line.substr(1));
        } else {
            // A header is known to be complete only when the next one starts, so the previous one
            // is handled here.
            take();
            header.assign(line);
        }
        at = end;
    }
    // The last header has no successor to trigger it, whether the loop ended at the blank line or
    // at the end of the text.
    take();
    return out;
}

}  // namespace qb::core
