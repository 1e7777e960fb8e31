// The new-mail signal: one IPX packet to the user's workstation after each
// delivered note, when the workstation left its address in the signal
// directory.
#pragma once
#include <string>
#include <string_view>

#include "inbound/run.h"

namespace qb::inbound {

// X:\QB\JOE -> X:\QB\RP\SQ\JOE.
std::string signal_address_path(std::string_view user_dir);

// Signals the user's workstation that a note of run.note_kind arrived.
// Every failure only suppresses the signal.
void notify(const RunRecord& run);

}  // namespace qb::inbound
