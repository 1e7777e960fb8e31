// Classification of a message: form type and width, the size checks that
// decide overflow, and the class bits that select the template.
#include "core/header_table.h"
#include "core/smf_items.h"
#include "inbound/headers.h"

namespace qb::inbound {
namespace {

using core::ParsedHeader;

constexpr long kLineLimit = 230;
constexpr long kTextLimit = 8192;

// Without a form type header the message gets class A, width code 2 and letter N. With one, the
// letter item and the width item must both be present and valid.
void read_form_type(Context& c) {
    ParsedHeader* h = plain(c, core::hid::kQbFormType);
    if (h == nullptr) {
        c.message_class |= core::kFormClassA;
        c.width_code = 2;
        c.form_letter = 'N';
        return;
    }
    // Each item is checked in turn; an empty item has no usable letter.
    auto letter = core::item_at(h->value, 0);
    if (!letter) fail_at(c, core::terr::kFormTypeItems, h);
    // An empty item yields 0 without its first character being read, so it ends in the same error
    // as an unknown letter.
    std::uint16_t form = letter->empty() ? 0 : core::form_class((*letter)[0]);
    if (form == 0) fail_at(c, core::terr::kBadFormLetter, h);
    c.form_letter = dos::fold_upper((*letter)[0]);
    c.message_class |= form;
    auto width = core::item_at(h->value, 1);
    if (!width) fail_at(c, core::terr::kFormTypeItems, h);
    char w = width->empty() ? '\0' : dos::fold_upper((*width)[0]);
    if (w != 'N' && w != 'W') fail_at(c, core::terr::kBadFormLetter, h);
    c.width_code = w == 'W' ? 2 : 1;
}

long summed_value_lengths(const Context& c) {
    long sum = 0;
    // Headers of resent blocks count as well; just the two attachment headers are left out.
    for (const ParsedHeader* h = c.headers.first; h != nullptr; h = h->next) {
        if (h->id != core::hid::kAttachment && h->id != core::hid::kAttachmentDate) {
            sum += static_cast<long>(h->value.size());
        }
    }
    return sum;
}

// Counts the text lines from the reading position (a line as long as the
// width counts twice) until the count passes the limit or the file ends;
// the reading position is kept.
void count_text(Context& c, long limit, long* count, long* bytes) {
    core::LineReader& reader = *c.reader;
    core::LineReader::Position* start = core::work_pool().create<core::LineReader::Position>();
    c.status.stage(core::stage::kRememberPosition);
    reader.remember(*start);
    *count = 0;
    *bytes = 0;
    // Reading stops once the count exceeds the limit, so the byte total may be partial, but
    // check_sizes then reports kLines. A negative limit reads nothing and overflows too.
    while (*count <= limit && !reader.at_end()) {
        std::string_view line = reader.read_line(core::Terminator::kLineFeed);
        *count += static_cast<long>(line.size()) > c.width ? 2 : 1;
        *bytes += static_cast<long>(line.size());
    }
    c.status.stage(core::stage::kRestorePosition);
    reader.restore(*start);
}

void check_sizes(Context& c) {
    long h = summed_value_lengths(c);
    // Headers use up lines as well: 1000 bytes at width 76 take 13 lines and leave a limit of 217.
    // A count of exactly 217 already overflows.
    long limit = kLineLimit - h / c.width;
    long count = 0, total = 0;
    count_text(c, limit, &count, &total);
    if (count >= limit) c.overflow |= ovf::kLines;
    // With 1000 header bytes, 7192 remain for the text. A larger text keeps that figure, which
    // fill_form_area passes on as the length to stream; otherwise the budget becomes the counted
    // total.
    c.text_budget = kTextLimit - h;
    if (c.text_budget < total) {
        c.overflow |= ovf::kTextSize;
    } else {
        c.text_budget = total;
    }
    if (ParsedHeader* a = plain(c, core::hid::kAttachment)) {
        if (core::item_count(a->value) > kMaxAttachments) c.overflow |= ovf::kAttachments;
    }
}

void mark_resent_blocks(Context& c) {
    ParsedHeader* h = c.headers.first;
    while (h != nullptr && h->id != core::hid::kReSentBy) h = h->next;
    if (h == nullptr) return;
    c.message_class |= cls::kForwarded;
    // Everything from the first Re-sent-by to the end of the list is marked; plain() skips marked
    // headers and latest() accepts no others.
    for (; h != nullptr; h = h->next) h->flags |= core::kHdrResent;
}

void read_class_headers(Context& c) {
    if (ParsedHeader* h = plain(c, core::hid::kImportance)) {
        auto item = core::first_item(h->value);
        if (!item) fail_at(c, core::terr::kImportanceItem, h);
        if (equal_no_case(*item, "high")) c.message_class |= cls::kImportant;
    }
    if (plain(c, core::hid::kAttachment) != nullptr) c.message_class |= cls::kAttachments;
    if (ParsedHeader* h = plain(c, core::hid::kMcbOptions)) {
        if (h->value.size() > 1 && h->value[1] == 'Y') c.message_class |= cls::kOptions;
    }
    if (ParsedHeader* h = plain(c, core::hid::kMcbType)) {
        long type = core::parse_number(h->value);
        if (type == 1 || type == 2) c.message_class |= cls::kReport;
    }
    // This comes after both bits may have been set, so that a report drops kOptions whatever the
    // options header said.
    if ((c.message_class & cls::kReport) != 0) {
        c.message_class &= static_cast<std::uint16_t>(~cls::kOptions);
    }
}

}  // namespace

void classify(Context& c) {
    c.message_class = cls::kAlways;
    read_form_type(c);
    // The width must be set before check_sizes, which divides by it.
    c.width = c.width_code == 2 ? 76 : 39;
    check_sizes(c);
    // An overflowing message leaves before its resent blocks are marked, so mark_resent_blocks
    // does not set kForwarded for it and fillers have to look for a Re-sent-by themselves.
    if (c.overflowing()) {
        c.message_class |= cls::kAttachments;
        return;
    }
    mark_resent_blocks(c);
    read_class_headers(c);
}

}  // namespace qb::inbound
