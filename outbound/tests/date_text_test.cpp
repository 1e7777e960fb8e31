/*
 * Checks how note date texts, broken-down times and packed DOS file times turn into SMF dates. The
 * first test pins the text form with literal results. The second builds on it, comparing the date
 * made straight from a time with the one read back from that time's note text. The last two cover
 * a month out of range, in a text and in a file time, which is reported as a translation error.
 */
#include <gtest/gtest.h>

#include <array>

#include "core/errors.h"
#include "core/smf_date.h"
#include "outbound/date_text.h"

namespace qb::outbound {
namespace {

// The flag sets the order: 12/01/93 is 12 January when european is true, while 1/12/93 is the same
// day when it is false. 12:30am is hour 0 and 12:30pm is hour 12.
TEST(DateText, NoteDateTexts) {
    struct Case {
        const char* text;
        bool european;
        const char* smf;
    } cases[] = {
        {" 1/12/93  2:05pm", false, "12-Jan-93 14:05:00 -0300"},
        {"12/31/99 12:30am", false, "31-Dec-99 00:30:00 -0300"},
        {"12/31/99 12:30pm", false, "31-Dec-99 12:30:00 -0300"},
        {" 3/ 4/05 11:59AM", false, "04-Mar-05 11:59:00 -0300"},
        {"12/01/93 14:05", true, "12-Jan-93 14:05:00 +0000"},
        {"31/12/26 23:59", true, "31-Dec-26 23:59:00 +0000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            smf_date_of_note_text(c.text, c.european, c.european ? kZoneEuropean : kZoneAmerican),
            c.smf)
            << c.text;
    }
}

// A message made now is dated as its note text of now would be: every hour,
// both orders, the first and last days of months and a year past 2000.
TEST(DateText, TheTimeNowReadsAsItsNoteTextWould) {
    for (bool european : {false, true}) {
        for (int hour = 0; hour < 24; ++hour) {
            for (auto [year, month, day] : {std::array{1993, 1, 1}, std::array{2026, 12, 31}}) {
                dos::DateTime t;
                t.year = year;
                t.month = month;
                t.day = day;
                t.hour = hour;
                // Runs from 1 to 47, a valid minute for each hour.
                t.minute = hour * 2 + 1;
                // The note texts tell no seconds and read as :00, so the 59 must be dropped for
                // both sides to agree.
                t.second = 59;
                std::string_view zone = european ? kZoneEuropean : kZoneAmerican;
                EXPECT_EQ(smf_date_of_time(t, zone),
                          smf_date_of_note_text(core::date_time_text(t, european), european, zone))
                    << european << ' ' << hour << ' ' << year;
            }
        }
    }
}

TEST(DateText, AMonthOutsideTheYearIsError46) {
    for (const char* text : {"13/01/93 10:00", "", "garbage", "0/5/93 1:00pm"}) {
        try {
            smf_date_of_note_text(text, false, kZoneAmerican);
            ADD_FAILURE() << text;
        } catch (const core::TranslationError& e) {
            EXPECT_EQ(e.number(), 46) << text;
        }
    }
}

TEST(DateText, FileTimes) {
    dos::FileTime t = dos::pack_time(1993, 1, 12, 14, 5, 8);
    EXPECT_EQ(smf_date_of_file_time(t, kZoneAmerican), "12-Jan-1993 14:05:08 -0300");
    // Packed by hand: 13 years after 1980, month 14, day 1. The month's four bits can hold 14, so
    // only the conversion can refuse it.
    dos::FileTime bad{static_cast<std::uint16_t>((13 << 9) | (14 << 5) | 1), 0};
    EXPECT_THROW(smf_date_of_file_time(bad, kZoneAmerican), core::TranslationError);
}

}  // namespace
}  // namespace qb::outbound
