/*
 * Splits a header value into tokens, turns a token into a user and workgroup pair, and keeps a
 * list of such pairs in workgroup order. The tokenizer unfolds the whole value once, then each
 * call to next() resumes at pos_, so tokens come out in order and a finished tokenizer stays
 * finished. Parsing and insertion share no state with it.
 */
#include "router/address.h"

#include <algorithm>

#include "platform/dos/names.h"

namespace qb::router {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s, bool (*pred)(char)) {
    while (!s.empty() && pred(s.front())) s.remove_prefix(1);
    while (!s.empty() && pred(s.back())) s.remove_suffix(1);
    return s;
}

bool is_workgroup_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '$' || c == '-';
}

char partner_of(char open) {
    switch (open) {
        case '(':
            return ')';
        case '{':
            return '}';
        case '[':
            return ']';
        case '<':
            return '>';
        default:
            return open;  // quotes close with themselves
    }
}

// Text after the last quote is dropped with the quotes: "a b" x gives a b.
std::string finish_token(std::string_view raw) {
    std::string_view t = trim(raw, is_blank);
    if (!t.empty() && t.front() == '"') {
        const std::size_t last = t.rfind('"');
        // A lone quote is both first and last, so it stays as it is.
        if (last > 0) t = t.substr(1, last - 1);
    }
    return std::string(t);
}

}  // namespace

Tokenizer::Tokenizer(std::string_view value) {
    text_.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r') continue;
        // The character after the line feed is skipped whatever it is.
        if (c == '\n') {
            ++i;  // the continuation line's leading blank goes with the break
            continue;
        }
        text_ += c;
    }
}

std::optional<std::string> Tokenizer::next() {
    if (pos_ >= text_.size()) return std::nullopt;
    static constexpr std::string_view kDelimiters = "({['\"<,";
    const std::size_t start = pos_;
    std::size_t scan = pos_;
    while (true) {
        const std::size_t d = text_.find_first_of(kDelimiters, scan);
        if (d == std::string::npos) break;
        if (text_[d] == ',') {
            pos_ = d + 1;
            return finish_token(std::string_view(text_).substr(start, d - start));
        }
        // Jumping past the partner hides commas inside the pair, so "a,b",c splits only before c.
        // Pairs do not nest: the first closing character ends the span. With no partner, the rest
        // of the value becomes one token, commas included.
        const std::size_t close = text_.find(partner_of(text_[d]), d + 1);
        if (close == std::string::npos) break;
        scan = close + 1;
    }
    pos_ = text_.size();
    const std::string_view rest = std::string_view(text_).substr(start);
    // Only a blank remainder ends the sequence; an empty token before a comma is still returned,
    // so "a,,b" gives three.
    if (trim(rest, is_blank).empty()) return std::nullopt;
    return finish_token(rest);
}

MailAddress parse_address(std::string_view token) {
    MailAddress a;
    a.text = std::string(token);
    const std::size_t at = token.find('@');
    if (at == std::string_view::npos) return a;
    const std::string_view user = trim(token.substr(0, at), is_space);
    std::string_view group = trim(token.substr(at + 1), is_space);
    // The workgroup ends at the first character outside the set: joe@SALES (x) gives SALES.
    const auto cut = std::find_if_not(group.begin(), group.end(), is_workgroup_char);
    group = trim(group.substr(0, static_cast<std::size_t>(cut - group.begin())), is_space);
    // Failed checks return with invalid still true and only text filled in.
    if (user.empty() || user.size() > 8 || group.empty() || group.size() > 8) return a;
    a.user = std::string(user);
    a.workgroup = std::string(group);
    a.invalid = false;
    return a;
}

void insert_by_workgroup(std::vector<MailAddress>& list, MailAddress address) {
    // The binary search needs a list already in this order.
    const auto at = std::lower_bound(
        list.begin(), list.end(), address, [](const MailAddress& x, const MailAddress& y) {
            return qb::dos::compare_nocase(x.workgroup, y.workgroup) < 0;
        });
    list.insert(at, std::move(address));
}

}  // namespace qb::router
