// BIOS timer ticks and pauses. QB_TIMESCALE (a factor, e.g. 0.01) shortens
// every sleep and speeds the tick count by the same factor, for tests.
#pragma once
#include <cstdint>

namespace qb::bios {

inline constexpr double kTicksPerSecond = 1193182.0 / 65536.0;  // 18.2065

// Ticks since midnight (BIOS 1Ah function 00h), scaled.
std::uint32_t ticks();
void sleep_seconds(unsigned seconds);
void sleep_milliseconds(unsigned ms);
double time_scale();

}  // namespace qb::bios
