// Program start with wait (DOS 4Bh) and the exit code of the child (4Dh).
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::dos {

// Starts a program and waits for it. The path resolves like any DOS path;
// the tail is split at blanks into arguments (no shell). .BAT files run
// through COMSPEC's interpreter with "/C". Start failures: 2 (no such file),
// 5 (not executable), 8 (could not start). The exit code comes back.
Result<int> exec_wait(std::string_view dos_program, std::string_view tail);

}  // namespace qb::dos
