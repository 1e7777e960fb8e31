#include "platform/dos/clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace qb::dos {
namespace {

using std::chrono::system_clock;

// Offset of the test clock from the real one, fixed at first use from that
// use's own reading: the first reading is the fixed start to the hundredth,
// and the seconds roll over only after a full second of the run.
system_clock::duration clock_offset(system_clock::time_point real) {
    static const system_clock::duration offset = [real] {
        const char* fixed = std::getenv("QB_CLOCK");
        if (fixed == nullptr) return system_clock::duration{0};
        std::tm tm{};
        if (std::sscanf(fixed, "%d-%d-%d %d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                        &tm.tm_hour, &tm.tm_min, &tm.tm_sec) != 6)
            return system_clock::duration{0};
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        tm.tm_isdst = -1;
        return system_clock::from_time_t(std::mktime(&tm)) - real;
    }();
    return offset;
}

system_clock::time_point clock_now() {
    const auto real = system_clock::now();
    return real + clock_offset(real);
}

}  // namespace

std::time_t now_seconds() {
    using namespace std::chrono;
    return static_cast<std::time_t>(floor<seconds>(clock_now().time_since_epoch()).count());
}

DateTime now() {
    using namespace std::chrono;
    const auto tp = clock_now();
    // floor, as to_time_t may round: the hundredths and seconds stay in step.
    const auto secs = floor<seconds>(tp.time_since_epoch());
    const int hundredths =
        static_cast<int>(duration_cast<milliseconds>(tp.time_since_epoch() - secs).count() / 10);
    std::time_t t = static_cast<std::time_t>(secs.count());
    // A run asks many times a second: the broken-down time of the last second
    // asked, in the zone it was asked in.
    static std::time_t last = -1;
    static std::optional<std::string> last_zone;  // TZ as it was; nothing: unset
    static std::tm tm{};
    const char* zone = std::getenv("TZ");
    const bool same_zone = zone == nullptr ? !last_zone : last_zone && *last_zone == zone;
    if (t != last || !same_zone) {
        localtime_r(&t, &tm);
        last = t;
        last_zone = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
    }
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
