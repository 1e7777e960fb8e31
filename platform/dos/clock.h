// DOS date and time (functions 2Ah / 2Ch).
#pragma once
#include <cstdint>
#include <ctime>

namespace qb::dos {

struct DateTime {
    int year = 1980;  // four digits
    int month = 1;    // 1-12
    int day = 1;      // 1-31
    int weekday = 0;  // 0 = Sunday
    int hour = 0, minute = 0, second = 0, hundredths = 0;
};

// Local date and time. QB_CLOCK="YYYY-MM-DD HH:MM:SS" fixes the clock's
// start for tests; it then runs on from there.
DateTime now();
// Seconds since the epoch of the same clock (for seeding generators).
std::time_t now_seconds();

// The local broken-down time of t (localtime_r). The last four seconds asked
// are kept, with the zone (TZ) they were asked in: a run asks of the same
// second again and again, for the clock and for file times alike.
std::tm local_time(std::time_t t);

}  // namespace qb::dos
