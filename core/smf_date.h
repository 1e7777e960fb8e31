// SMF dates, the date texts of notes and DOS dates.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/clock.h"
#include "platform/dos/file.h"

namespace qb::core {

// "dd-Mon-yy hh:mm[:ss]"; missing parts are 0, the year is modulo 100.
struct SmfDate {
    int day = 0;
    int month = 0;  // 1..12, 0 when the name is unknown
    int year = 0;   // 0..99
    int hour = 0;
    int minute = 0;
    int second = 0;
    // Day 1..31, a known month, hour 0..24, minute 0..59.
    bool valid() const;
};

SmfDate parse_smf_date(std::string_view text);

// " 1/12/93  2:05pm" (month first), or "12/01/93  2:05pm" with the European
// flag (day first).
std::string note_date_text(const SmfDate& date, bool european);
// DOS date and time words of an SMF date (attachment dates).
dos::FileTime dos_file_time(const SmfDate& date);

// What reading a date gives: validity, the note text, the DOS words.
struct DateReading {
    bool valid = false;
    std::string text;  // note date text (empty when not valid)
    dos::FileTime dos;
};
DateReading read_date(std::string_view text, bool european);

// The current date and time as a note shows it: " 1/12/93  2:05pm", or in
// European form "12/01/93 14:05".
std::string date_time_text(const dos::DateTime& now, bool european);
std::string current_date_text(bool european);

// Appends value in decimal, padded on the left with fill to width bytes:
// printf's "%2d" with fill ' ', "%02d" with fill '0'.
void append_number(std::string& out, int value, std::size_t width, char fill);

}  // namespace qb::core
