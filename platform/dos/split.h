// Splitting a text into the non-empty runs between separator characters.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qb::dos::detail {

std::vector<std::string> split_at(std::string_view text, std::string_view separators);

}  // namespace qb::dos::detail
