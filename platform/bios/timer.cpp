/*
 * Builds the tick count from a time of day read once and the steady clock's run since then, so a
 * later change of the system clock does not move it. The one cached scale divides that elapsed
 * time and multiplies the pauses.
 */
#include "platform/bios/timer.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/dos/clock.h"

namespace qb::bios {

double time_scale() {
    static const double scale = [] {
        const char* s = std::getenv("QB_TIMESCALE");
        if (s == nullptr) return 1.0;
        double v = std::strtod(s, nullptr);
        // Text that is no number parses as 0 and falls back to 1, as zero and negatives do.
        return v > 0 ? v : 1.0;
    }();
    return scale;
}

std::uint32_t ticks() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    static const double start_secs = [] {
        auto d = qb::dos::now();
        return d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
    }();
    double elapsed = duration<double>(steady_clock::now() - start).count() / time_scale();
    double secs = start_secs + elapsed;
    return static_cast<std::uint32_t>(secs * kTicksPerSecond) % 0x1800B0u;  // wraps at midnight
}

void sleep_milliseconds(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms * time_scale()));
}

void sleep_seconds(unsigned seconds) {
    sleep_milliseconds(seconds * 1000u);
}

}  // namespace qb::bios
