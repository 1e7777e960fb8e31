#include "inbound/context.h"

#include "core/header_table.h"

namespace qb::inbound {

using core::ParsedHeader;

ParsedHeader* plain(const Context& c, std::uint8_t id) {
    for (ParsedHeader* h = c.headers.first; h != nullptr; h = h->next) {
        if (h->id == id && (h->flags & core::kHdrResent) == 0) return h;
    }
    return nullptr;
}

ParsedHeader* last_resent(const Context& c) {
    for (ParsedHeader* h = c.headers.last; h != nullptr; h = h->previous) {
        if (h->id == core::hid::kReSentBy) return h;
    }
    return nullptr;
}

// The id is compared before the stop at Re-sent-by, so that header can itself be found, while
// older blocks are never searched.
ParsedHeader* latest(const Context& c, std::uint8_t id) {
    for (ParsedHeader* h = c.headers.last; h != nullptr; h = h->previous) {
        if (h->id == id && (h->flags & core::kHdrResent) != 0) return h;
        if (h->id == core::hid::kReSentBy) break;
    }
    return nullptr;
}

ParsedHeader* latest_when_forwarded(const Context& c, std::uint8_t id) {
    return c.forwarded() ? latest(c, id) : plain(c, id);
}

ParsedHeader* latest_else_plain(const Context& c, std::uint8_t id) {
    ParsedHeader* h = c.forwarded() ? latest(c, id) : nullptr;
    return h != nullptr ? h : plain(c, id);
}

ParsedHeader* plain_else_latest(const Context& c, std::uint8_t id) {
    ParsedHeader* h = plain(c, id);
    return h == nullptr && c.forwarded() ? latest(c, id) : h;
}

bool equal_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (dos::fold_upper(a[i]) != dos::fold_upper(b[i])) return false;
    }
    return true;
}

void fail_at(Context& c, int error, const ParsedHeader* h) {
    c.status.fail(error, h != nullptr ? h->first_line : 0);
}

}  // namespace qb::inbound
