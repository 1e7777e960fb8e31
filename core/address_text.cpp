#include "core/address_text.h"

#include <string_view>

namespace qb::core {
namespace {

constexpr std::string_view kNoBlankBefore = "),.}";

bool is_upper_foldable(unsigned char c) {
    return c >= 'a' && c <= 'z';
}

bool dropped_from_comparison(unsigned char c) {
    switch (c) {
        case ',':
        case '.':
        case '-':
        case '(':
        case ')':
        case '\'':
        case '"':
        case 0x7F:
        case 0xFF:
            return true;
        default:
            return c <= ' ';
    }
}

// Whether the blank at i breaks words: not beside a comma or "/", not before "{".
bool is_word_break(std::string_view s, std::size_t i) {
    if (s[i] != ' ') return false;
    if (i > 0 && (s[i - 1] == ',' || s[i - 1] == '/')) return false;
    if (i + 1 < s.size() && (s[i + 1] == ',' || s[i + 1] == '/' || s[i + 1] == '{')) return false;
    return true;
}

// Last word break in [begin, end), braces skipped; npos when none.
std::size_t last_break(std::string_view s, std::size_t begin, std::size_t end) {
    std::size_t found = std::string_view::npos;
    int braces = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (s[i] == '{')
            ++braces;
        else if (s[i] == '}' && braces > 0)
            --braces;
        else if (braces == 0 && is_word_break(s, i))
            found = i;
    }
    return found;
}

// s[begin, end) without its { } parts, blanks trimmed at both ends.
std::string clean_segment(std::string_view s, std::size_t begin, std::size_t end) {
    std::string out;
    int braces = 0;
    for (std::size_t i = begin; i < end && i < s.size(); ++i) {
        if (s[i] == '{')
            ++braces;
        else if (s[i] == '}' && braces > 0)
            --braces;
        else if (braces == 0)
            out += s[i];
    }
    std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    std::size_t last = out.find_last_not_of(' ');
    return out.substr(first, last - first + 1);
}

// First c outside braces from `from` on; npos when none.
std::size_t find_outside_braces(std::string_view s, char c, std::size_t from = 0) {
    int braces = 0;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (s[i] == '{')
            ++braces;
        else if (s[i] == '}' && braces > 0)
            --braces;
        else if (braces == 0 && s[i] == c)
            return i;
    }
    return std::string_view::npos;
}

// Position of the ")" closing the "(" at open (nesting counted), or the end.
std::size_t closing_paren(std::string_view s, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == '(')
            ++depth;
        else if (s[i] == ')' && --depth == 0)
            return i;
    }
    return s.size();
}

std::string given_and_last(std::string_view s, std::size_t begin, std::size_t end, NameKey key) {
    std::size_t brk = last_break(s, begin, end);
    if (key == NameKey::kGiven)
        return brk == std::string_view::npos ? std::string() : clean_segment(s, begin, brk);
    return brk == std::string_view::npos ? clean_segment(s, begin, end)
                                         : clean_segment(s, brk + 1, end);
}

}  // namespace

// Both write straight into the result, which they size first and cut down
// at the end.
std::string comparison_form(std::string_view text) {
    std::string out;
    comparison_form(text, out);
    return out;
}

void comparison_form(std::string_view text, std::string& out) {
    out.resize(text.size());
    std::size_t n = 0;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (dropped_from_comparison(c)) continue;
        out[n++] = is_upper_foldable(c) ? static_cast<char>(c - 'a' + 'A') : ch;
    }
    out.resize(n);
}

// One pass: the blanks the brackets and "@" ask for are put in as they
// come, and a run of blanks becomes one blank only once the byte after it
// shows that one belongs there. A byte of the text makes at most two.
std::string normalise_name(std::string_view text) {
    std::string out(2 * text.size(), '\0');
    std::size_t n = 0;
    bool blank = false;  // blanks seen since the last byte put out
    auto put = [&](char c) {
        if (c == ' ') {
            blank = true;
            return;
        }
        if (blank && n > 0 && out[n - 1] != '(' && out[n - 1] != '{' &&
            kNoBlankBefore.find(c) == std::string_view::npos)
            out[n++] = ' ';
        blank = false;
        out[n++] = c;
    };
    int braces = 0;
    for (char c : text) {
        if (c == '{') {
            put(' ');
            put('{');
            ++braces;
        } else if (c == '}') {
            put('}');
            if (braces > 0) --braces;
        } else if (braces == 0 && c == '@') {
            put(' ');
            put('@');
            put(' ');
        } else if (braces == 0 && c == '(') {
            put(' ');
            put('(');
        } else {
            put(c);
        }
    }
    out.resize(n);
    return out;
}

std::string drop_parenthesised(std::string_view text) {
    std::string out;
    int depth = 0;
    for (char c : text) {
        if (c == '(')
            ++depth;
        else if (c == ')' && depth > 0)
            --depth;
        else if (depth == 0)
            out += c;
    }
    return out;
}

bool brackets_balance(std::string_view text) {
    int parens = 0;
    int braces = 0;
    for (char c : text) {
        if (c == '(')
            ++parens;
        else if (c == ')' && --parens < 0)
            return false;
        else if (c == '{')
            ++braces;
        else if (c == '}' && --braces < 0)
            return false;
    }
    return parens == 0 && braces == 0;
}

std::size_t at_outside_brackets(std::string_view text) {
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '(' || c == '{')
            ++depth;
        else if ((c == ')' || c == '}') && depth > 0)
            --depth;
        else if (depth == 0 && c == '@')
            return i;
    }
    return std::string_view::npos;
}

std::size_t at_outside_braces(std::string_view text) {
    return find_outside_braces(text, '@');
}

std::string name_key(std::string_view s, NameKey key) {
    if (key == NameKey::kQualifier) {
        std::size_t at = find_outside_braces(s, '@');
        std::size_t from = at != std::string_view::npos ? at : find_outside_braces(s, '/');
        if (from == std::string_view::npos) return {};
        std::size_t end = at != std::string_view::npos ? s.find_first_of("({", from) : s.size();
        return clean_segment(s, from + 1, end == std::string_view::npos ? s.size() : end);
    }
    std::size_t open = find_outside_braces(s, '(');
    if (open != std::string_view::npos)
        return given_and_last(s, open + 1, closing_paren(s, open), key);
    std::size_t at = find_outside_braces(s, '@');
    if (at != std::string_view::npos)
        return key == NameKey::kGiven ? clean_segment(s, 0, at) : std::string();
    return given_and_last(s, 0, s.size(), key);
}

}  // namespace qb::core
