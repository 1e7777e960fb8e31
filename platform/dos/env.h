// The environment as DOS programs see it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::dos {

std::optional<std::string> get_env(std::string_view name);
std::vector<std::string> environment();  // "NAME=value" entries

}  // namespace qb::dos
