// The new-mail signal: one IPX packet to the user's workstation after each
// delivered note, when the workstation left its address in the signal
// directory.
#pragma once
#include "inbound/run.h"

namespace qb::inbound {

// Signals the user's workstation that a note of run.note_kind arrived.
// Every failure only suppresses the signal.
void notify(const RunRecord& run);

}  // namespace qb::inbound
