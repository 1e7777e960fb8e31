// Dates of the outgoing message: note date texts and DOS file times
// written in the SMF form "dd-Mon-yy hh:mm:ss zone".
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/clock.h"
#include "platform/dos/file.h"

namespace qb::outbound {

inline constexpr std::string_view kZoneAmerican = "-0300";
inline constexpr std::string_view kZoneEuropean = "+0000";

// A note date text (" 1/12/93  2:05pm", or day first in European mode) as
// "12-Jan-93 14:05:00 zone". A month outside 1..12 is translation error 46.
std::string smf_date_of_note_text(std::string_view note_text, bool european, std::string_view zone);

// A time as smf_date_of_note_text gives it for the note text of that time:
// the Date of a message made now.
std::string smf_date_of_time(const dos::DateTime& time, std::string_view zone);

// An attachment's DOS time and date as "12-Jan-1993 14:05:08 zone"; a month
// outside 1..12 is translation error 46.
std::string smf_date_of_file_time(dos::FileTime time, std::string_view zone);

}  // namespace qb::outbound
