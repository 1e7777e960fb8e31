/*
 * Cuts a text at every character found in separators and drops empty runs, so "a;;b;" cut at ";"
 * gives "a" and "b".
 */
#include "platform/dos/split.h"

namespace qb::dos::detail {

std::vector<std::string> split_at(std::string_view text, std::string_view separators) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace qb::dos::detail
