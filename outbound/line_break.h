// Where a piece of text that does not fit the rest of a line is broken.
#pragma once
#include <cstddef>
#include <string_view>

namespace qb::outbound {

enum class BreakKind { kNone, kAtSpace, kAfterComma, kAtWidth };

struct Break {
    BreakKind kind = BreakKind::kNone;
    std::size_t keep = 0;  // bytes of the piece that stay on the current line
};

// room: bytes the current line can still take. The break goes at the last
// space that leaves the line within room (never at the very first byte, so
// every break moves on), else just behind the last comma within room, else
// exactly at room.
Break find_break(std::string_view piece, std::size_t room);

}  // namespace qb::outbound
