// Inside the host layer: the DOS part of the shell's state (the drive map,
// the current drive and each drive's current directory), kept in the
// workstation file "drives" so that it outlasts each program. C:'s current
// directory is the process's own, which a started program inherits from the
// host.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"
#include "platform/dos/path.h"

namespace qb::dos::detail {

struct ShellState {
    std::array<std::optional<DriveMapping>, 26> mapped;
    char current = 'C';
};

std::string shell_state_text(const ShellState& state);
ShellState shell_state_of(std::string_view text);

// The workstation's state; the empty one without a workstation.
ShellState load_shell_state();

// Applies change to the state: in the workstation, to the state stored there
// (under its lock, so another program's change is kept), which is then
// written back and becomes *state; without a workstation, to *state alone.
// An error from change leaves everything as it was.
Error change_shell_state(ShellState* state, const std::function<Error(ShellState&)>& change);

}  // namespace qb::dos::detail
