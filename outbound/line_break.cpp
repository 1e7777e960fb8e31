/*
 * Chooses a break by scanning backwards from room, first for a space, then for a comma.
 */
#include "outbound/line_break.h"

namespace qb::outbound {

Break find_break(std::string_view piece, std::size_t room) {
    if (piece.size() <= room) return {};
    // Starts at room itself: a space there stays off the line.
    for (std::size_t i = room < piece.size() ? room : piece.size() - 1; i >= 1; --i) {
        if (piece[i] == ' ') return {BreakKind::kAtSpace, i};
    }
    for (std::size_t i = room; i >= 1; --i) {
        if (piece[i - 1] == ',') return {BreakKind::kAfterComma, i};
    }
    return {BreakKind::kAtWidth, room};
}

}  // namespace qb::outbound
