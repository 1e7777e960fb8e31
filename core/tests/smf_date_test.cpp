/*
 * Checks the reading of message dates, their display text, their packing into DOS date and time
 * words, and the text of the current date. Most tests run a table of inputs through read_date or
 * parse_smf_date. The first gives display text and a valid flag, the second the separate numbers
 * that dos_file_time packs. The clock test compares against the running clock, as the time is not
 * fixed.
 */
#include <string>

#include "core/smf_date.h"
#include "gtest/gtest.h"

namespace qb::core {
namespace {

TEST(SmfDates, NoteTextsInBothOrders) {
    // The second argument puts the day first. The first number is padded with a blank and the
    // second with a zero, and this reading keeps am and pm in both orders.
    DateReading us = read_date("12-Jan-93 14:05", false);
    ASSERT_TRUE(us.valid);
    EXPECT_EQ(us.text, " 1/12/93  2:05pm");
    EXPECT_EQ(read_date("12-Jan-93 14:05", true).text, "12/01/93  2:05pm");
    struct Case {
        std::string_view smf;
        std::string_view text;
    };
    // Leading white space, any letter case and four-digit years are accepted, and seconds are not
    // shown. The day is checked against 31 and not the month's length, so 31 February passes. Hour
    // 24 shows as 12:00am of the same day, and a missing time reads as midnight.
    for (const Case& c :
         {Case{"\t 07-mar-1905 00:00", " 3/07/05 12:00am"},
          Case{"1-DEC-99 12:30:59", "12/01/99 12:30pm"},
          Case{"31-Feb-93 10:00", " 2/31/93 10:00am"}, Case{"5-Jul-93 23:59", " 7/05/93 11:59pm"},
          Case{"5-Jul-93 24:00", " 7/05/93 12:00am"}, Case{"5-Jul-93", " 7/05/93 12:00am"},
          Case{"5-Jul-93   9:07", " 7/05/93  9:07am"}}) {
        DateReading r = read_date(c.smf, false);
        EXPECT_TRUE(r.valid) << c.smf;
        EXPECT_EQ(r.text, c.text) << c.smf;
    }
}

TEST(SmfDates, InvalidDates) {
    // These lie just outside what is accepted: days 0 and 32, hour 25, minute 60, a four-letter
    // month, slashes and a leading weekday. The text must come back empty, not half filled.
    for (std::string_view s :
         {"", "0-Jan-93 10:00", "32-Jan-93 10:00", "12-Sept-93 10:00", "12-Jam-93 10:00",
          "12/Jan/93 10:00", "12-Jan-93 25:00", "12-Jan-93 10:60", "Tue, 12 Jan 93", "-"}) {
        DateReading r = read_date(s, false);
        EXPECT_FALSE(r.valid) << s;
        EXPECT_EQ(r.text, "") << s;
    }
}

TEST(SmfDates, PartsAreReadAsWritten) {
    // The zone is not applied: 10:20 at -0300 stays hour 10. The year 2005 is kept as 5.
    SmfDate d = parse_smf_date("07-Mar-2005 10:20:31 -0300");
    EXPECT_EQ(d.day, 7);
    EXPECT_EQ(d.month, 3);
    EXPECT_EQ(d.year, 5);
    EXPECT_EQ(d.hour, 10);
    EXPECT_EQ(d.minute, 20);
    EXPECT_EQ(d.second, 31);
}

TEST(SmfDates, TheYearKeepsItsLastTwoDigitsHoweverLong) {
    // The last year has 23 digits, more than a 64-bit integer holds, so it cannot be converted
    // whole and then reduced.
    for (auto [text, year] : {std::pair{"1-Jan-1000005 10:00", 5}, std::pair{"1-Jan-100 10:00", 0},
                              std::pair{"1-Jan-98765432109876543210987 10:00", 87}}) {
        EXPECT_EQ(parse_smf_date(text).year, year) << text;
    }
    EXPECT_EQ(read_date("1-Jan-1000005 10:00", false).text, " 1/01/05 10:00am");
}

TEST(DosDates, AttachmentDateWords) {
    dos::FileTime t = dos_file_time(parse_smf_date("07-Mar-05 10:00"));
    EXPECT_EQ(t.date >> 9, 25);  // 2005
    EXPECT_EQ(t, dos::pack_time(2005, 3, 7, 10, 0, 0));
    EXPECT_EQ(dos_file_time(parse_smf_date("31-Dec-93 23:59:58")),
              dos::pack_time(1993, 12, 31, 23, 59, 58));
    EXPECT_EQ(dos_file_time(parse_smf_date("1-Jan-80 00:00")).date >> 9, 0);
    // Two-digit years run from 1980 to 2079: 80 gives 0 years after 1980, and 79 gives 99.
    EXPECT_EQ(dos_file_time(parse_smf_date("1-Jan-79 00:00")).date >> 9, 99);
    // Wild seconds stay inside their own bits.
    dos::FileTime wild = dos_file_time(parse_smf_date("1-Jan-93 10:20:99"));
    // Seconds are stored halved in five bits. 99 / 2 = 49 needs six, and the extra bit would turn
    // minute 20 into 21.
    EXPECT_EQ((wild.time >> 5) & 0x3F, 20);
    EXPECT_EQ(wild.time >> 11, 10);
}

TEST(SmfDates, NumbersPadLikePrintf) {
    struct Case {
        int value;
        std::size_t width;
        char fill;
        const char* text;
    } cases[] = {
        {5, 2, '0', "05"},   {7, 2, ' ', " 7"},   {123, 2, '0', "123"},
        {0, 4, '0', "0000"}, {-5, 3, '0', "-05"}, {-5, 3, ' ', " -5"},
    };
    for (const Case& c : cases) {
        // Starting with "x" shows that the number is appended and does not replace the text.
        std::string out = "x";
        append_number(out, c.value, c.width, c.fill);
        EXPECT_EQ(out, std::string("x") + c.text) << c.value;
    }
}

TEST(CurrentDate, TwelveHourAndEuropeanForms) {
    dos::DateTime now;
    now.year = 2026;
    now.month = 3;
    now.day = 9;
    now.hour = 14;
    now.minute = 5;
    EXPECT_EQ(date_time_text(now, false), " 3/09/26  2:05pm");
    // Here the European form also uses the 24-hour clock, unlike read_date, which keeps am and pm.
    EXPECT_EQ(date_time_text(now, true), " 9/03/26 14:05");
    now.hour = 0;
    EXPECT_EQ(date_time_text(now, false), " 3/09/26 12:05am");
    EXPECT_EQ(date_time_text(now, true), " 9/03/26 00:05");
    now.month = 12;
    now.day = 25;
    now.hour = 12;
    EXPECT_EQ(date_time_text(now, false), "12/25/26 12:05pm");
}

TEST(CurrentDate, FollowsTheHostClock) {
    // The host clock's test offset is fixed at its first use, which may have
    // been in another test of this binary: compare with the clock itself.
    for (bool european : {false, true}) {
        // The minute may turn while the test runs, so the clock is read on both sides of the call
        // and either text is accepted.
        std::string before = date_time_text(dos::now(), european);
        std::string text = current_date_text(european);
        std::string after = date_time_text(dos::now(), european);
        EXPECT_TRUE(text == before || text == after) << text;
    }
}

}  // namespace
}  // namespace qb::core
