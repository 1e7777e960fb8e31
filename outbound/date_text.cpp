#include "outbound/date_text.h"

#include <cctype>
#include <cstdio>

#include "core/header_table.h"
#include "core/message.h"

namespace qb::outbound {
namespace {

// Reads the next decimal number after optional blanks; 0 without digits.
// Stops at the first other byte, which it leaves in place.
int take_number(std::string_view& s) {
    while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
    int n = 0;
    while (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
        if (n < 10000) n = n * 10 + (s[0] - '0');
        s.remove_prefix(1);
    }
    return n;
}

void skip_byte(std::string_view& s, char c) {
    if (!s.empty() && s[0] == c) s.remove_prefix(1);
}

std::string_view month_or_fail(int month) {
    std::string_view name = core::month_name(month);
    if (name.empty()) core::raise_translation(core::terr::kBadMonth);
    return name;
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
    if (s.size() >= 2 && (s[1] == 'm' || s[1] == 'M')) {
        char half = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
        if (half == 'a' && hour == 12) hour = 0;
        if (half == 'p' && hour < 12) hour += 12;
    }
    int day = european ? first : second;
    int month = european ? second : first;
    std::string_view name = month_or_fail(month);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%.*s-%02d %02d:%02d:00 %.*s", day % 100,
                  static_cast<int>(name.size()), name.data(), year % 100, hour % 100, minute % 100,
                  static_cast<int>(zone.size()), zone.data());
    return buf;
}

std::string smf_date_of_file_time(dos::FileTime t, std::string_view zone) {
    int year, month, day, hour, minute, second;
    dos::unpack_time(t, &year, &month, &day, &hour, &minute, &second);
    std::string_view name = month_or_fail(month);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%.*s-%04d %02d:%02d:%02d %.*s", day,
                  static_cast<int>(name.size()), name.data(), year, hour, minute, second,
                  static_cast<int>(zone.size()), zone.data());
    return buf;
}

}  // namespace qb::outbound
