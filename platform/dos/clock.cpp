#include "platform/dos/clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace qb::dos {
namespace {

// Offset of the test clock from the real one, fixed at first use.
std::time_t clock_offset() {
    static const std::time_t offset = [] {
        const char* fixed = std::getenv("QB_CLOCK");
        if (fixed == nullptr) return std::time_t{0};
        std::tm tm{};
        if (std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
            return std::time_t{0};
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_isdst = -1;
        return std::mktime(&tm) - std::time(nullptr);
    }();
    return offset;
}

}  // namespace

std::time_t now_seconds() {
    return std::time(nullptr) + clock_offset();
}

DateTime now() {
    using namespace std::chrono;
    auto tp = system_clock::now();
    auto secs = system_clock::to_time_t(tp);
    int hundredths =
        static_cast<int>(duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000 / 10);
    std::time_t t = secs + clock_offset();
    std::tm tm{};
    localtime_r(&t, &tm);
    DateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.weekday = tm.tm_wday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    d.hundredths = hundredths;
    return d;
}

}  // namespace qb::dos
