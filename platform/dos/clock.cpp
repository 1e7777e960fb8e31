#include "platform/dos/clock.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

extern char** environ;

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

// TZ as set now, looked for afresh only when the environment may have
// changed since the last look. setenv and unsetenv change the array only at
// the entry they set (a fresh string each value, never one rewritten), add
// at its end, and close up the entries after one taken out: so while the
// array, its end and TZ's own entry (or, without TZ, its last entry) stand
// as they did, TZ stands as it did.
const char* zone_setting() {
    static char** array = nullptr;
    static std::size_t count = 0;
    static std::size_t at = 0;  // TZ's entry, == count when there is none
    static const char* entry = nullptr;
    const bool same =
        array != nullptr && environ == array && environ[count] == nullptr &&
        (at < count ? environ[at] == entry : count == 0 || environ[count - 1] == entry);
    if (!same) {
        array = environ;
        count = 0;
        at = SIZE_MAX;
        for (; array != nullptr && array[count] != nullptr; ++count)
            if (at == SIZE_MAX && std::strncmp(array[count], "TZ=", 3) == 0) at = count;
        if (at == SIZE_MAX) at = count;
        entry = at < count ? array[at] : count > 0 ? array[count - 1] : nullptr;
    }
    return at < count ? entry + 3 : nullptr;
}

}  // namespace

std::tm local_time(std::time_t t) {
    struct Kept {
        std::time_t t = -1;
        std::optional<std::string> zone;  // TZ as it was; nothing: unset
        std::tm tm{};
    };
    static Kept kept[4];
    static int next = 0;
    const char* zone = zone_setting();
    for (const Kept& k : kept) {
        const bool same_zone = zone == nullptr ? !k.zone : k.zone && *k.zone == zone;
        if (k.t == t && same_zone) return k.tm;
    }
    Kept& k = kept[next];
    next = (next + 1) % 4;
    localtime_r(&t, &k.tm);
    k.t = t;
    k.zone = zone == nullptr ? std::nullopt : std::optional<std::string>(zone);
    return k.tm;
}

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
    const std::tm tm = local_time(static_cast<std::time_t>(secs.count()));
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
