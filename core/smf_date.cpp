/*
 * Reads the date of an SMF header into numbers and writes it out as note text or as packed DOS
 * words. read_date joins the steps: it parses, checks the ranges and converts only a date that
 * passed. Parsing itself does not fail; it stops at the first separator that is missing and leaves
 * the remaining fields 0. The current time takes a separate path through date_time_text but shares
 * the same helpers for the date part and the 12-hour clock.
 */
#include "core/smf_date.h"

#include <charconv>
#include <cstdio>

#include "core/header_table.h"
#include "core/smf_items.h"

namespace qb::core {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of decimal digits off the front; 0 without digits. Values are
// kept small enough that the date arithmetic below cannot overflow; with a
// modulus the value is reduced as it is read, so a long run keeps its true
// remainder.
int take_number(std::string_view& s, long modulus = 0) {
    long value = 0;
    while (!s.empty() && is_digit(s.front())) {
        // "1993" with modulus 100 runs through 1, 19, 99 and 93. Without a modulus the value stops
        // growing once it reaches 100000, but the remaining digits are still taken off, so the
        // next separator is found.
        if (modulus != 0)
            value = (value * 10 + (s.front() - '0')) % modulus;
        else if (value < 100000)
            value = value * 10 + (s.front() - '0');
        s.remove_prefix(1);
    }
    return static_cast<int>(value);
}

bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// 0 and 24 are midnight, 13 to 23 lose 12.
int twelve_hour(int hour) {
    int h = hour % 24;
    if (h == 0) return 12;
    return h > 12 ? h - 12 : h;
}

void append_date_part(std::string& text, int month, int day, int year, bool european) {
    append_number(text, european ? day : month, 2, ' ');
    text += '/';
    append_number(text, european ? month : day, 2, '0');
    text += '/';
    append_number(text, year, 2, '0');
}

void append_clock_12(std::string& text, int hour, int minute) {
    append_number(text, twelve_hour(hour), 2, ' ');
    text += ':';
    append_number(text, minute, 2, '0');
    // Hour 24 counts as 0 and gives "am"; hour 12 gives "pm".
    text += hour % 24 >= 12 ? "pm" : "am";
}

}  // namespace

bool SmfDate::valid() const {
    // Hour 24 passes here because the conversions below reduce it to midnight. Seconds are not
    // checked; the DOS time masks them to their bits.
    return day >= 1 && day <= 31 && month >= 1 && month <= 12 && hour >= 0 && hour <= 24 &&
           minute >= 0 && minute <= 59;
}

SmfDate parse_smf_date(std::string_view s) {
    SmfDate d;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    d.day = take_number(s);
    // From here each missing separator ends the parse with what was read so far. "12-Jan-93" stops
    // after the year and is a valid date at midnight, while "12" alone keeps month 0 and is not
    // valid.
    if (!take_char(s, '-')) return d;
    std::size_t letters = 0;
    while (letters < s.size() && s[letters] != '-' && s[letters] != ' ' && s[letters] != '\t')
        ++letters;
    d.month = month_number(s.substr(0, letters));
    s.remove_prefix(letters);
    if (!take_char(s, '-')) return d;
    d.year = take_number(s, 100);
    // One space must follow the year directly; further blanks and tabs are then skipped.
    if (!take_char(s, ' ')) return d;
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    d.hour = take_number(s);
    if (!take_char(s, ':')) return d;
    d.minute = take_number(s);
    // Seconds are optional: "14:05" returns here with second 0.
    if (!take_char(s, ':')) return d;
    d.second = take_number(s);
    return d;
}

std::string note_date_text(const SmfDate& date, bool european) {
    std::string text;
    text.reserve(24);
    append_date_part(text, date.month, date.day, date.year, european);
    text += ' ';
    append_clock_12(text, date.hour, date.minute);
    return text;
}

dos::FileTime dos_file_time(const SmfDate& date) {
    // DOS counts years from 1980 in seven bits. Two-digit years from 80 on belong to the 1900s and
    // lower ones to the 2000s: 93 gives 13 and 5 gives 25.
    int years = date.year < 80 ? date.year + 20 : date.year - 80;
    // Each field is kept to its bits so that a wild value cannot spill into
    // its neighbour.
    auto bits = [](int value, int width) {
        return static_cast<unsigned>(value) & ((1u << width) - 1);
    };
    dos::FileTime t;
    // Year, month and day from the top bit down: 12 January 93 is 13 * 512 + 1 * 32 + 12 = 6700.
    t.date = static_cast<std::uint16_t>(bits(years, 7) << 9 | bits(date.month, 4) << 5 |
                                        bits(date.day, 5));
    // Five bits hold the seconds only in steps of two, so 31 seconds are stored as 15.
    t.time = static_cast<std::uint16_t>(bits(date.hour % 24, 5) << 11 | bits(date.minute, 6) << 5 |
                                        bits(date.second / 2, 5));
    return t;
}

DateReading read_date(std::string_view text, bool european) {
    DateReading r;
    SmfDate d = parse_smf_date(text);
    r.valid = d.valid();
    // A date that is not valid leaves the text empty and the DOS words at their defaults.
    if (r.valid) {
        r.text = note_date_text(d, european);
        r.dos = dos_file_time(d);
    }
    return r;
}

std::string date_time_text(const dos::DateTime& now, bool european) {
    std::string text;
    text.reserve(24);
    append_date_part(text, now.month, now.day, now.year % 100, european);
    text += ' ';
    // The European form uses the 24-hour clock here, whereas note_date_text keeps am and pm in
    // both forms.
    if (!european) {
        append_clock_12(text, now.hour, now.minute);
        return text;
    }
    append_number(text, now.hour, 2, '0');
    text += ':';
    append_number(text, now.minute, 2, '0');
    return text;
}

void append_number(std::string& out, int value, std::size_t width, char fill) {
    char digits[24];
    if (value < 0) {  // the sign's place is printf's to decide
        int n = std::snprintf(digits, sizeof digits, fill == '0' ? "%0*d" : "%*d",
                              static_cast<int>(width), value);
        out.append(digits, static_cast<std::size_t>(n));
        return;
    }
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto n = static_cast<std::size_t>(end - digits);
    // The width is a minimum: 5 becomes "05" with fill "0", and 123 at width 2 is written whole.
    if (n < width) out.append(width - n, fill);
    out.append(digits, n);
}

std::string current_date_text(bool european) {
    return date_time_text(dos::now(), european);
}

}  // namespace qb::core
