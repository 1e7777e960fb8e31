/*
 * Turns form-field headers into note records and rebuilds the delivery history of a forwarded
 * form. A positioned header names the row and column where its text starts; locate measures the
 * text up to the next position, and a writer copies or streams it into a record. fill_form_area
 * writes the overflow notice with the text, the fields of an original message, or those of the
 * newest resent block up to its foot divider. fill_forward_history writes the older deliveries and
 * then the fields from that divider on. Both set form_pass_mode in the shared context before they
 * write fields.
 */
#include "inbound/form_area.h"

#include <algorithm>

#include "core/header_table.h"
#include "core/smf_items.h"
#include "inbound/fillers.h"

namespace qb::inbound {
namespace {

using core::ParsedHeader;
using core::Record;
using core::RecordHeader;
namespace hid = core::hid;
namespace terr = core::terr;

// Choices beyond this number are ignored without an error, whereas fewer than two are refused.
constexpr std::size_t kMaxChoices = 64;
constexpr std::size_t kMaxChoiceLength = 252;  // its length byte holds length + 3
// The limit includes the five characters of the prefix, so the item itself may have at most eight.
constexpr std::size_t kMaxHidden = 13;
constexpr std::string_view kHiddenPrefix = "o-qb:";
constexpr int kPatternSlots = 11;

// Ordered by row first: row 3, column 70 comes before row 4, column 1.
struct Position {
    int row = 0;
    int column = 0;
    bool operator<(const Position& o) const {
        return row != o.row ? row < o.row : column < o.column;
    }
};

Position position_of(Context& c, const ParsedHeader* h) {
    auto row = core::item_at(h->value, 0);
    auto column = core::item_at(h->value, 1);
    if (!row || !column) fail_at(c, terr::kPositionItems, h);
    long r = core::parse_number(*row);
    long col = core::parse_number(*column);
    // Rows and columns count from 1, so zero and negative numbers are refused; numbers above 32767
    // are clamped to it.
    if (r < 1 || col < 1) fail_at(c, terr::kPositionZero, h);
    return {static_cast<int>(std::min(r, 0x7FFFL)), static_cast<int>(std::min(col, 0x7FFFL))};
}

bool positioned(const ParsedHeader* h) {
    return (h->cls & core::kClassPositioned) != 0;
}

// Where a field's text ends: without forwarding the next positioned header
// of the list; with it the nearest position after this one.
Position next_position(Context& c, const ParsedHeader* h, Position own) {
    Position end{core::kEndOfText, core::kEndOfText};
    if (!c.forwarded()) {
        for (const ParsedHeader* n = h->next; n != nullptr; n = n->next) {
            if (positioned(n)) return position_of(c, n);
        }
        return end;
    }
    for (const ParsedHeader* n = c.headers.first; n != nullptr; n = n->next) {
        if (n == h || !positioned(n)) continue;
        Position p = position_of(c, n);
        // Headers of several deliveries share the list, so list order says nothing about text
        // order. From row 5, with others at rows 2, 9 and 7, the end is row 7; a header at the
        // same position as this one is passed over.
        if (own < p && p < end) end = p;
    }
    return end;
}

struct Field {
    Position at;
    std::size_t length = 0;  // of its text
};

Field locate(Context& c, const ParsedHeader* h) {
    Field f;
    f.at = position_of(c, h);
    // The column has to be below the width, so 38 is the last one accepted at width 39. This also
    // keeps column_byte within a byte.
    if (f.at.column >= c.width) fail_at(c, terr::kFieldWidth, h);
    Position next = next_position(c, h, f.at);
    f.length =
        core::field_extent(*c.reader, f.at.row, f.at.column, next.row, next.column, h->first_line);
    return f;
}

std::string_view field_text(Context& c, const Field& f) {
    // The returned view points into this pool buffer, which is not released here; it is usable
    // only as long as the pool keeps the memory.
    char* buf = static_cast<char*>(core::work_pool().allocate(f.length + 1));
    std::size_t n = core::copy_text(*c.reader, f.at.row, f.at.column, f.length, buf);
    return {buf, n};
}

std::uint8_t field_type(const ParsedHeader* h, std::uint8_t code) {
    // A tag on the header replaces the record type that the caller proposes.
    return (h->flags & core::kHdrTagged) != 0 ? h->tag : code;
}

Record field_record(const ParsedHeader* h, std::uint8_t code, std::uint8_t kind,
                    std::uint8_t attribute, std::uint8_t column) {
    Record r;
    r.header = core::make_record_header(kind, attribute, column, field_type(h, code));
    return r;
}

std::uint8_t column_byte(const Field& f) {
    return static_cast<std::uint8_t>(f.at.column + 1);
}

void write_divider(Builder& b, const ParsedHeader* h) {
    // The sixth character tells the dividers apart, as the f in "o-qb-footdiv"; setting bit 0x20
    // makes the test ignore case.
    char which = h->name.size() > 5 ? static_cast<char>(h->name[5] | 0x20) : '\0';
    if (which != 'h' && which != 'f') fail_at(b.c, terr::kDividerName, h);
    Record r = which == 'h' ? field_record(h, 15, 15, 0, 1) : field_record(h, 16, 23, 2, 1);
    b.write(r, h);
}

void write_text_field(Builder& b, const ParsedHeader* h, bool addresses) {
    Field f = locate(b.c, h);
    std::string_view text = field_text(b.c, f);
    Record r = field_record(h, 43, 2, 0x91, column_byte(f));
    // Address fields differ from plain text fields only in passing through the address book.
    r.set_text(addresses ? converted(b.c, text) : std::string(text));
    b.write(r, h);
}

void write_prompt(Builder& b, const ParsedHeader* h) {
    Field f = locate(b.c, h);
    Record r = field_record(h, 42, 3, 2, column_byte(f));
    r.set_text(field_text(b.c, f));
    b.write(r, h);
}

void write_edit(Builder& b, const ParsedHeader* h) {
    Context& c = b.c;
    Field f = locate(c, h);
    std::string text(field_text(c, f));
    for (char& ch : text) {
        // Line ends and tabs become blanks one for one, so the length checked below is that of the
        // text as read.
        if (ch == core::kNoteLineEnd || ch == core::kNoteTab) ch = ' ';
    }
    Record r = field_record(h, 41, 1, 0x51, column_byte(f));
    // The third item is an optional declared length. With column 10 and length 20, byte5 becomes
    // 11 and byte7 becomes 31, and column is set to 0xFF. Text longer than declared is an error.
    if (auto declared = core::item_at(h->value, 2)) {
        long length = core::parse_number(*declared);
        if (static_cast<long>(text.size()) > length) fail_at(c, terr::kEditTooLong, h);
        r.header.column = 0xFF;
        r.header.byte5 = column_byte(f);
        r.header.byte7 = static_cast<std::uint8_t>(f.at.column + 1 + length);
    }
    // At width 76 a text starting in column 70 may have 7 characters, since 70 + 7 - 1 is 76; an
    // eighth fails.
    if (f.at.column + static_cast<long>(text.size()) - 1 > c.width)
        fail_at(c, terr::kFieldWidth, h);
    r.set_text(text);
    b.write(r, h);
}

std::uint8_t choice_key(std::string_view choice) {
    for (char ch : choice) {
        // The key is the first capital letter from A to Z, wherever it stands in the choice; a
        // choice without one gets "@".
        if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint8_t>(ch);
    }
    return '@';
}

// Count, selection, the choices with their keys, and the selected text.
std::string choice_data(const std::vector<std::string_view>& choices, std::size_t selected) {
    std::string body;
    // The 7 covers the fixed bytes ahead of the choices: two for this total, the count, the
    // selection and three constants. "Yes" and "No" add 6 and 5, giving 18; the selected text
    // appended at the end is not included.
    std::size_t total = 7;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        std::uint8_t key = choice_key(choices[i]);
        // The subtraction wraps within the byte and marks the selected choice: "Y", 89, becomes
        // 249.
        if (i == selected) key = static_cast<std::uint8_t>(key - 96);
        body += static_cast<char>(choices[i].size() + 3);
        body += static_cast<char>(key);
        body.append(choices[i]);
        body += '\0';
        total += choices[i].size() + 3;
    }
    std::string data;
    data += static_cast<char>(total & 0xFF);
    data += static_cast<char>(total >> 8);
    data += static_cast<char>(choices.size());
    // The selection is stored counting from 1.
    data += static_cast<char>(selected + 1);
    data.append("\x01\x02\x00", 3);
    data += body;
    data.append(choices[selected]);
    data += '\0';
    return data;
}

void write_choice(Builder& b, const ParsedHeader* h) {
    Context& c = b.c;
    Field f = locate(c, h);
    std::string_view text = field_text(c, f);
    std::vector<std::string_view> choices;
    core::ItemCursor items(h->value);
    // The first two items are the row and column that locate has already read; the choices start
    // with the third.
    items.next();
    items.next();
    while (auto item = items.next()) {
        if (choices.size() == kMaxChoices) break;
        if (item->size() > kMaxChoiceLength) fail_at(c, terr::kChoiceCount, h);
        choices.push_back(*item);
    }
    if (choices.size() < 2) fail_at(c, terr::kChoiceCount, h);
    // The text in the message must equal one of the choices apart from case; with duplicates the
    // first one is selected.
    auto it = std::find_if(choices.begin(), choices.end(),
                           [&](std::string_view ch) { return equal_no_case(ch, text); });
    if (it == choices.end()) fail_at(c, terr::kChoiceText, h);
    Record r = field_record(h, 40, 6, 0x29, column_byte(f));
    r.data = choice_data(choices, static_cast<std::size_t>(it - choices.begin()));
    // The data is assigned directly and not through set_text, so the header length is worked out
    // here.
    r.header.length = static_cast<std::uint32_t>(RecordHeader::kSize + r.data.size());
    b.write(r, h);
}

void write_body(Builder& b, const ParsedHeader* h) {
    Field f = locate(b.c, h);
    Record r = field_record(h, 11, 2, 0x91, column_byte(f));
    // The body goes out by position and length and is not copied into a pool buffer as other
    // fields are.
    b.write_streamed(r.header, {}, f.at.row, f.at.column, static_cast<long>(f.length), h);
}

void write_hidden(Builder& b, const ParsedHeader* h) {
    std::string text(kHiddenPrefix);
    // An absent item leaves just the prefix, which is still written. A hidden field has no
    // position, so locate is not called.
    if (auto item = core::first_item(h->value)) text.append(*item);
    if (text.size() > kMaxHidden) fail_at(b.c, terr::kHiddenTooLong, h);
    Record r = field_record(h, 44, 131, 2, 0);
    r.set_text(text);
    b.write(r);
}

// Writes the records of one form-field header; other headers give none.
void write_field(Builder& b, const ParsedHeader* h) {
    switch (h->id) {
        case hid::kQbHeadDiv:
        case hid::kQbFootDiv:
            write_divider(b, h);
            break;
        case hid::kQbText:
            write_text_field(b, h, false);
            break;
        case hid::kQbAddr:
            write_text_field(b, h, true);
            break;
        case hid::kQbEdit:
            write_edit(b, h);
            break;
        case hid::kQbPrompt:
            write_prompt(b, h);
            break;
        case hid::kQbChoice:
            write_choice(b, h);
            break;
        case hid::kQbBody:
            write_body(b, h);
            break;
        case hid::kQbHidden:
            write_hidden(b, h);
            break;
        case hid::kQbNb:
            b.claim_cursor(h);
            break;
        default:
            break;
    }
}

std::string overflow_notice(std::uint8_t overflow) {
    constexpr std::pair<std::uint8_t, int> kReasons[] = {
        {ovf::kHeaders, core::notice::kTooManyHeaders},
        {ovf::kAttachments, core::notice::kTooManyAttachments},
        {ovf::kHeaderSize, core::notice::kHeadersTooLarge},
        {ovf::kTextSize, core::notice::kTextTooLarge},
        {ovf::kLines, core::notice::kTooManyLines},
    };
    std::string text(core::notice_text(core::notice::kIncomplete));
    text += core::kNoteLineEnd;
    for (auto [bit, n] : kReasons) {
        // Several reasons may apply at once: 0x18 gives the text size line and the line count
        // line.
        if ((overflow & bit) != 0) text.append(core::notice_text(n)) += core::kNoteLineEnd;
    }
    text.append(core::notice_text(core::notice::kCompleteAttached));
    text += core::kNoteLineEnd;
    text += core::kNoteLineEnd;
    return text;
}

}  // namespace

void fill_form_area(Builder& b, Record& r) {
    Context& c = b.c;
    if (c.overflowing()) {
        r.header.column = 2;
        // The notice is followed by the message text from its first row and column, limited to the
        // budget set by check_sizes. No form fields are written in this case.
        b.write_streamed(r.header, overflow_notice(c.overflow), 1, 1, c.text_budget);
        return;
    }
    if (!c.forwarded()) {
        c.form_pass_mode = 1;
        for (const ParsedHeader* h = c.headers.first; h != nullptr; h = h->next) {
            // Resent headers are skipped so that only fields of the original message are written.
            if ((h->flags & core::kHdrResent) == 0) write_field(b, h);
        }
        return;
    }
    c.form_pass_mode = 0;
    for (const ParsedHeader* h = last_resent(c); h != nullptr; h = h->next) {
        if (h->id == hid::kQbFootDiv) {
            // The foot divider and the fields after it are left for write_footer_fields, so that
            // the history can stand between them and the fields above.
            c.form_pass_mode = 3;
            break;
        }
        write_field(b, h);
    }
}

namespace {

// One delivery as the template lays it out. Slot 0 takes the sender, 1 the date, 3 the recipients,
// 5 the copies, 7 the blind copies and 10 the text; the others keep their template content.
struct Pattern {
    Record marker;                // the type-28 record as the template has it
    Record slots[kPatternSlots];  // the records that follow it
};

// Starts as a fresh copy of the pattern, so texts and flags of one delivery do not carry over into
// the next.
struct Delivery {
    Record marker;
    Record slots[kPatternSlots];
    bool copies = false;
    bool blind = false;
    const ParsedHeader* text = nullptr;

    explicit Delivery(const Pattern& p) : marker(p.marker) {
        std::copy(std::begin(p.slots), std::end(p.slots), std::begin(slots));
    }
};

void read_pattern(Builder& b, Pattern& p) {
    for (Record& slot : p.slots) {
        // The eleven slots must follow the marker in the template; a template that ends early
        // raises a run-time error.
        if (!b.tmpl.read_record(slot)) core::raise_run_time(core::kErrDosCall);
    }
}

std::string first_digit_on(std::string_view text) {
    std::size_t d = text.find_first_of("0123456789");
    // Skips anything before the first digit, such as a weekday: "Mon, 5 Mar" becomes "5 Mar".
    // Without a digit the result is empty and start_delivery uses the current date.
    return d == std::string_view::npos ? std::string() : std::string(text.substr(d));
}

void start_delivery(Builder& b, Delivery& d, const Pattern& p, const ParsedHeader* resent) {
    Context& c = b.c;
    std::size_t semi = resent->value.rfind(';');
    // Here the semicolon is required, unlike in resender_part, because the date is taken from
    // behind it.
    if (semi == std::string_view::npos) fail_at(c, terr::kResentNoSemicolon, resent);
    std::string resender = converted(c, resent->value.substr(0, semi));
    // The label is at most 33 characters: 19 from the template, a blank and 13 of the resender.
    std::string label(p.marker.text().substr(0, 19));
    label.append(" ").append(resender.substr(0, 13));
    d.marker.set_text(label);
    std::string date = first_digit_on(resent->value.substr(semi + 1));
    d.slots[1].set_text(date_text_or_now(c, date, !date.empty()));
}

void collect(Builder& b, Delivery& d, const ParsedHeader* h) {
    // The caller walks the list backwards, so when a header is repeated within a block, the one
    // nearest the front is collected last and wins.
    switch (h->id) {
        case hid::kSender:
            d.slots[0].set_text(converted(b.c, h->value));
            break;
        case hid::kTo:
            d.slots[3].set_text(converted(b.c, h->value));
            break;
        case hid::kCopiesTo:
            d.slots[5].set_text(converted(b.c, h->value));
            d.copies = true;
            break;
        case hid::kQbBcc:
            d.slots[7].set_text(h->value);
            d.blind = true;
            break;
        case hid::kQbText:
            d.text = h;
            break;
        default:
            break;
    }
}

void write_delivery(Builder& b, Delivery& d, bool oldest) {
    // The oldest delivery is the original message, whose sender and blind copies have record types
    // of their own.
    if (oldest) {
        d.slots[0].header.type = rt::kOldestSender;
        d.slots[7].header.type = rt::kBlindCopiesOriginal;
    }
    b.write(d.marker);
    for (int i = 0; i < 4; ++i) b.write(d.slots[i]);
    // Slots 4 and 5 go out together when there are copies, 6 and 7 when there are blind copies; 8
    // and 9 are written in either case.
    for (int i = 4; i < 10; ++i) {
        bool copies = i == 4 || i == 5, blind = i == 6 || i == 7;
        if ((copies && !d.copies) || (blind && !d.blind)) continue;
        b.write(d.slots[i]);
    }
    // Slot 10 is streamed from the message and left out when the delivery has no text field.
    if (d.text != nullptr) {
        Field f = locate(b.c, d.text);
        b.write_streamed(d.slots[10].header, {}, f.at.row, f.at.column,
                         static_cast<long>(f.length));
    }
}

// After the history: from the first o-qb-footdiv of the last delivery on,
// every form field.
void write_footer_fields(Builder& b, const ParsedHeader* from) {
    b.c.form_pass_mode = 2;
    for (const ParsedHeader* h = from; h != nullptr; h = h->next) {
        // Mode 2 means still searching. The first foot divider switches to mode 1 and is itself
        // written, as are the fields after it.
        if (b.c.form_pass_mode == 2 && h->id != hid::kQbFootDiv) continue;
        b.c.form_pass_mode = 1;
        write_field(b, h);
    }
}

}  // namespace

void fill_forward_history(Builder& b, Record& r) {
    Context& c = b.c;
    Pattern p;
    p.marker = r;
    // The slots are read before the early returns, so that the template stands behind them even
    // when no history is written.
    read_pattern(b, p);
    if (plain(c, hid::kQbFormType) == nullptr) return;
    const ParsedHeader* last = last_resent(c);
    if (last == nullptr) return;
    Delivery d(p);
    bool started = false;
    // Each Re-sent-by is paired with the headers before it, which describe the message that was
    // passed on. With resenders R1 and R2, the first entry is R2 with the headers between R1 and
    // R2, the second R1 with those of the original. Headers after R2 belong to the current
    // delivery and are not collected.
    for (const ParsedHeader* h = last; h != nullptr; h = h->previous) {
        if (h->id != hid::kReSentBy) {
            collect(b, d, h);
            continue;
        }
        if (started) {
            // A delivery is complete once the next older Re-sent-by is reached, so it is written
            // before its successor starts.
            write_delivery(b, d, false);
            d = Delivery(p);
        }
        start_delivery(b, d, p, h);
        started = true;
    }
    // The walk begins at a Re-sent-by, so one delivery is still open here, and it is the oldest.
    write_delivery(b, d, true);
    write_footer_fields(b, last);
}

}  // namespace qb::inbound
