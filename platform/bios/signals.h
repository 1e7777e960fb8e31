// Terminal state put back when the program is ended by a signal (interrupt,
// terminate, hang-up, quit), before the signal takes its course.
#pragma once

namespace qb::bios {

// restore must be async-signal-safe. A signal the program ignores stays
// ignored.
void restore_on_ending_signal(void (*restore)());

}  // namespace qb::bios
