// Reading a line from the workstation's keyboard for the shell commands.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/netware/secret.h"

namespace qb::programs {

// Shows the prompt and reads up to Enter (nullopt on Esc). The password is
// not echoed, and is held only in a Secret.
std::optional<std::string> ask_line(std::string_view prompt);
std::optional<netware::Secret> ask_password(std::string_view prompt);

}  // namespace qb::programs
