/*
 * Reads a message's headers into a list held in the work pool, then marks that list for the steps
 * that build the note. read_header_block fills c.headers; add_default_body, mark_cursor_target and
 * apply_tags then walk it and need that order, since the cursor may fall on the default body and
 * apply_tags passes on a cursor flag that landed on a tag header. Malformed headers go to fail_at,
 * while exceeded limits only set bits in c.overflow.
 */
#include "inbound/headers.h"

#include "core/header_table.h"
#include "core/smf_items.h"

namespace qb::inbound {
namespace {

using core::ParsedHeader;

// While fewer bytes than this are free, kept headers are dropped.
constexpr std::size_t kHeaderPoolReserve = 3072;

bool blank(std::string_view v) {
    for (char ch : v) {
        if (ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') return false;
    }
    return true;
}

void check_header(Context& c, const ParsedHeader* h) {
    if (h->name.empty() || !h->has_colon() || blank(h->value)) {
        fail_at(c, core::terr::kBadHeader, h);
    }
}

// Optional blanks, an optional "-", then at least one digit.
bool is_decimal(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    if (i < t.size() && t[i] == '-') ++i;
    return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

bool kept(const ParsedHeader* h) {
    return h->id != 0 || (h->cls & core::kClassCarry) != 0;
}

// Keeps or drops one parsed header; the pool goes back to mark for a drop.
void keep_or_drop(Context& c, ParsedHeader* h, std::size_t mark) {
    core::Pool& pool = core::work_pool();
    if (!kept(h)) {
        pool.release(mark);
        return;
    }
    // The test follows the parse, so the header just read is the one that goes: with 3071 bytes
    // left it is dropped, with 3072 it stays. A later, shorter header can still be kept.
    if (pool.free_bytes() < kHeaderPoolReserve) {
        c.overflow |= ovf::kHeaders;
        pool.release(mark);
        return;
    }
    c.headers.append(h);
    if (h->value.size() > c.longest_value) c.longest_value = h->value.size();
    if ((h->flags & core::kHdrCut) != 0) c.overflow |= ovf::kHeaderSize;
}

}  // namespace

void read_header_block(Context& c) {
    core::LineReader& reader = *c.reader;
    std::string_view first = reader.read_line(core::Terminator::kNone);
    if (!core::is_version_line(first)) c.status.fail(core::terr::kNotVersionLine, 1);

    core::Pool& pool = core::work_pool();
    bool last = false;
    while (!last) {
        std::size_t mark = pool.mark();
        ParsedHeader* h = core::parse_header(reader, pool);
        check_header(c, h);
        // The flag is read before keep_or_drop, which may give the header's memory back to the
        // pool.
        last = (h->flags & core::kHdrLastInBlock) != 0;
        keep_or_drop(c, h, mark);
    }
    // Dropped headers do not count towards longest_value; the buffer holds the longest kept value
    // and one more byte.
    c.work_buffer = static_cast<char*>(pool.allocate(c.longest_value + 1));
}

void add_default_body(Context& c) {
    for (ParsedHeader* h = c.headers.first; h != nullptr; h = h->next) {
        // A positioned field among the resent headers does not count, so a forwarded message can
        // still get the default.
        if ((h->flags & core::kHdrResent) == 0 && (h->cls & core::kClassPositioned) != 0) return;
    }
    const core::HeaderRow& row = core::header_row(core::hid::kQbBody);
    c.headers.append(core::make_header(core::work_pool(), row.read_code, row.name, ": ", "1,1"));
}

void mark_cursor_target(Context& c) {
    if (ParsedHeader* cursor = plain(c, core::hid::kQbCursor)) {
        if (cursor->next == nullptr) fail_at(c, core::terr::kCursorLast, cursor);
        cursor->next->flags |= core::kHdrCursor;
        return;
    }
    ParsedHeader* target = plain(c, core::hid::kQbBody);
    // Without a plain body field the whole list is searched for a cursor field before a positioned
    // one is considered, so a late cursor field beats an early positioned one.
    for (std::uint8_t bit : {core::kClassCursorField, core::kClassPositioned}) {
        for (ParsedHeader* h = c.headers.first; target == nullptr && h != nullptr; h = h->next) {
            if ((h->flags & core::kHdrResent) == 0 && (h->cls & bit) != 0) target = h;
        }
    }
    if (target != nullptr) target->flags |= core::kHdrCursor;
}

void apply_tags(Context& c) {
    for (ParsedHeader* h = c.headers.first; h != nullptr; h = h->next) {
        if (h->id != core::hid::kQbTag) continue;
        ParsedHeader* tagged = h->next;
        if (tagged == nullptr) fail_at(c, core::terr::kTagLast, h);
        if ((tagged->cls & core::kClassPositioned) == 0 && tagged->id != core::hid::kQbHidden) {
            fail_at(c, core::terr::kTagTarget, h);
        }
        auto item = core::first_item(h->value);
        long number = item && is_decimal(*item) ? core::parse_number(*item) : -1;
        // The tag is stored in one byte: 255 passes, 256 fails, and text that is not a number
        // arrives here as -1.
        if (number < 0 || number > 255) fail_at(c, core::terr::kTagValue, h);
        tagged->tag = static_cast<std::uint8_t>(number);
        tagged->flags |= core::kHdrTagged;
        // With a cursor, a tag and a field in a row, mark_cursor_target flagged the tag header;
        // the flag moves on to the field.
        if ((h->flags & core::kHdrCursor) != 0) {
            h->flags &= static_cast<std::uint8_t>(~core::kHdrCursor);
            tagged->flags |= core::kHdrCursor;
        }
    }
}
}  // namespace qb::inbound
