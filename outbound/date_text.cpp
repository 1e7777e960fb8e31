/*
 * Builds SMF date lines from three sources. Note text is parsed field by field, and a clock time
 * already has its fields; both end in smf_date, which writes a two-digit year and fixed ":00"
 * seconds. File times are formatted separately because they keep their seconds and a four-digit
 * year. Every path gets its month name through month_or_fail, so a bad month raises before any
 * text is built.
 */
#include "outbound/date_text.h"

#include <cctype>

#include "core/header_table.h"
#include "core/message.h"
#include "core/smf_date.h"

namespace qb::outbound {
namespace {

// Reads the next decimal number after optional blanks; 0 without digits.
// Stops at the first other byte, which it leaves in place.
int take_number(std::string_view& s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
    int n = 0;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
        // Digits past the limit are consumed but not added, so n stays at or below 99999 and
        // cannot overflow: "1234567" gives 12345.
        if (n < 10000) n = n * 10 + (s[0] - '0');
        s.remove_prefix(1);
    }
    return n;
}

// A missing separator is no error; the next take_number simply reads on from the same place.
void skip_byte(std::string_view& s, char c) {
    if (!s.empty() && s[0] == c) s.remove_prefix(1);
}

std::string_view month_or_fail(int month) {
    std::string_view name = core::month_name(month);
    if (name.empty()) core::raise_translation(core::terr::kBadMonth);
    return name;
}

char* two_digits(char* p, int n) {
    // Keeps the last two digits, so years 93 and 1993 both come out as "93".
    n %= 100;
    *p++ = static_cast<char>('0' + n / 10);
    *p++ = static_cast<char>('0' + n % 10);
    return p;
}

// "dd-Mon-yy hh:mm:00 zone"; a month outside 1..12 is translation error 46.
std::string smf_date(int day, int month, int year, int hour, int minute, std::string_view zone) {
    std::string_view name = month_or_fail(month);
    // 16 counts everything but the month name and zone: "dd-", "-yy ", "hh:mm" and ":00 ".
    std::string out(16 + name.size() + zone.size(), ' ');
    char* p = two_digits(out.data(), day);
    *p++ = '-';
    p += name.copy(p, name.size());
    *p++ = '-';
    p = two_digits(p, year);
    *p++ = ' ';
    p = two_digits(p, hour);
    *p++ = ':';
    p = two_digits(p, minute);
    p += std::string_view(":00 ").copy(p, 4);
    zone.copy(p, zone.size());
    return out;
}

}  // namespace

std::string smf_date_of_note_text(std::string_view s, bool european, std::string_view zone) {
    int first = take_number(s);
    skip_byte(s, '/');
    int second = take_number(s);
    skip_byte(s, '/');
    int year = take_number(s);
    int hour = take_number(s);
    skip_byte(s, ':');
    int minute = take_number(s);
    while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
    // Without an am or pm mark the hour stands as read. 12:05am becomes hour 0, 12:05pm stays 12
    // and 2:05pm becomes 14.
    if (s.size() >= 2 && (s[1] == 'm' || s[1] == 'M')) {
        char half = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
        if (half == 'a' && hour == 12) hour = 0;
        if (half == 'p' && hour < 12) hour += 12;
    }
    int day = european ? first : second;
    int month = european ? second : first;
    return smf_date(day, month, year, hour, minute, zone);
}

// The note text of a time, read back, gives its fields less the seconds.
std::string smf_date_of_time(const dos::DateTime& t, std::string_view zone) {
    return smf_date(t.day, t.month, t.year, t.hour, t.minute, zone);
}

std::string smf_date_of_file_time(dos::FileTime t, std::string_view zone) {
    int year, month, day, hour, minute, second;
    dos::unpack_time(t, &year, &month, &day, &hour, &minute, &second);
    std::string_view name = month_or_fail(month);
    std::string out;
    out.reserve(40);
    core::append_number(out, day, 2, '0');
    out += '-';
    out += name;
    out += '-';
    core::append_number(out, year, 4, '0');
    out += ' ';
    core::append_number(out, hour, 2, '0');
    out += ':';
    core::append_number(out, minute, 2, '0');
    out += ':';
    core::append_number(out, second, 2, '0');
    out += ' ';
    out += zone;
    return out;
}

}  // namespace qb::outbound
