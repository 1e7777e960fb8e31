/*
 * Fills the records of the template from the message headers and hands them to the Builder.
 * fill_message_record picks a filler by record type; the filler selects a header through the
 * context lookups, sets the text and writes the record. A filler that returns without writing adds
 * nothing to the note, which is how optional records drop out. Which header wins depends on
 * whether the message was forwarded, so classification must be finished first.
 */
#include "inbound/fillers.h"

#include "core/address.h"
#include "core/header_table.h"
#include "core/smf_date.h"
#include "core/smf_items.h"
#include "inbound/attachments.h"
#include "inbound/form_area.h"

namespace qb::inbound {
namespace {

using core::ParsedHeader;
using core::Record;
namespace hid = core::hid;

constexpr std::size_t kConversationLength = 16;
constexpr std::size_t kConversationMarker = 9;  // the tenth character

void fill_author(Builder& b, Record& r) {
    Context& c = b.c;
    ParsedHeader* h = nullptr;
    if (c.forwarded()) {
        // A forwarded message is shown as coming from its newest resender; the From of the
        // original is not consulted.
        h = latest(c, hid::kFrom);
        if (h == nullptr) h = latest(c, hid::kSender);
        if (h == nullptr) h = latest(c, hid::kReSentBy);
    } else {
        h = plain(c, hid::kFrom);
        if (h == nullptr) h = plain(c, hid::kSender);
    }
    // The failure does not return, so h is not null below.
    if (h == nullptr) c.status.fail(core::terr::kNoFrom);
    std::string_view list = h->id == hid::kReSentBy ? resender_part(h->value) : h->value;
    r.set_text(converted(c, list));
    b.write(r, h);
}

void fill_recipients(Builder& b, Record& r) {
    // A resent block without its own To falls back to the recipients of the original.
    ParsedHeader* h = latest_else_plain(b.c, hid::kTo);
    if (h == nullptr) b.c.status.fail(core::terr::kNoTo);
    r.set_text(converted(b.c, h->value));
    b.write(r, h);
}

void fill_subject(Builder& b, Record& r) {
    // The original subject wins over that of a resent block. Without either, the record is still
    // written with the text it already has.
    ParsedHeader* h = plain_else_latest(b.c, hid::kSubject);
    if (h != nullptr) r.set_text(h->value);
    b.write(r, h);
}

void fill_form_name(Builder& b, Record& r) {
    ParsedHeader* h = plain(b.c, hid::kQbFormType);
    if (h != nullptr) {
        // The third item is optional; without it the record keeps its text.
        if (auto name = core::item_at(h->value, 2)) r.set_text(*name);
    }
    b.write(r, h);
}

void fill_date(Builder& b, Record& r) {
    ParsedHeader* h = latest_when_forwarded(b.c, hid::kDate);
    if (h == nullptr) h = latest_when_forwarded(b.c, hid::kDatePosted);
    // A missing header and an unreadable date both end in the current date.
    r.set_text(date_text_or_now(b.c, h != nullptr ? h->value : "", h != nullptr));
    b.write(r, h);
}

ParsedHeader* blind_copies_source(const Context& c) {
    ParsedHeader* h = latest_when_forwarded(c, hid::kBcc);
    return h != nullptr ? h : latest_when_forwarded(c, hid::kQbBcc);
}

void fill_copies(Builder& b, Record& r) {
    ParsedHeader* h = latest_when_forwarded(b.c, hid::kCopiesTo);
    if (h == nullptr) return;
    r.set_text(converted(b.c, h->value));
    b.write(r, h);
}

void fill_blind_copies(Builder& b, Record& r) {
    ParsedHeader* h = blind_copies_source(b.c);
    if (h == nullptr) return;
    // Unlike the other copies, this list is not passed through the address book. The original
    // message also gets a record type of its own.
    r.set_text(h->value);
    if (!b.c.forwarded()) r.header.type = rt::kBlindCopiesOriginal;
    b.write(r, h);
}

void fill_copies_area(Builder& b, Record& r) {
    // The area record carries the line width, 39 or 76, and is written even without copies, but
    // then hidden and with the empty type.
    r.header.byte7 = static_cast<std::uint8_t>(b.c.width);
    if (latest_when_forwarded(b.c, hid::kCopiesTo) == nullptr &&
        blind_copies_source(b.c) == nullptr) {
        r.header.kind |= core::kKindHidden;
        r.header.type = rt::kCopiesAreaEmpty;
    }
    b.write(r);
}

// Without forwarding, the carried headers of the original message; with it,
// those from the last Re-sent-by on.
void fill_other_headers(Builder& b, Record& r) {
    Context& c = b.c;
    std::string data;
    for (const ParsedHeader* h = c.forwarded() ? last_resent(c) : c.headers.first; h != nullptr;
         h = h->next) {
        if ((h->cls & core::kClassCarry) == 0) continue;
        if (!c.forwarded() && (h->flags & core::kHdrResent) != 0) continue;
        // The header line is put together again from its stored pieces, one line for each header.
        data.append(h->code).append(h->name).append(h->separator).append(h->value).append("\n");
    }
    // An overflowing message still gets the record, but without the collected headers.
    if (!data.empty() && !c.overflowing()) r.set_text(data);
    b.write(r);
}

void fill_conversation(Builder& b, Record& r) {
    Context& c = b.c;
    if (ParsedHeader* h = plain(c, hid::kConversationId)) {
        r.set_text(h->value);
        b.write(r);
        return;
    }
    // Without a conversation id one is derived from the message id: "<ABCDEFGHI1KLMNOP@x>" loses
    // its bracket, is cut to 16 characters and has its tenth changed from 1 to 2, giving
    // "ABCDEFGHI2KLMNOP". Any other tenth character, or a shorter id, is an error.
    ParsedHeader* h = plain(c, hid::kMessageId);
    if (h == nullptr) return;
    std::string_view id = h->value;
    if (!id.empty() && id.front() == '<') id.remove_prefix(1);
    if (id.size() < kConversationLength || id[kConversationMarker] != '1') {
        fail_at(c, core::terr::kMessageId, h);
    }
    std::string text(id.substr(0, kConversationLength));
    text[kConversationMarker] = '2';
    r.set_text(text);
    b.write(r);
}

// Records 52 and 53 show the first resender.
bool shows_first_resender(const Context& c) {
    if (c.forwarded() && plain(c, hid::kQbFormType) == nullptr) return true;
    // classify does not mark resent blocks on overflow, so the list itself is searched for a
    // Re-sent-by here.
    return c.overflowing() && last_resent(c) != nullptr;
}

void fill_first_resender(Builder& b, Record& r) {
    if (!shows_first_resender(b.c)) return;
    ParsedHeader* first = b.c.headers.first;
    while (first != nullptr && first->id != hid::kReSentBy) first = first->next;
    if (first != nullptr) r.set_text(converted(b.c, resender_part(first->value)));
    b.write(r);
}

}  // namespace

std::string converted(Context& c, std::string_view list) {
    return c.addresses->convert_inbound(list, c.status);
}

std::string_view resender_part(std::string_view value) {
    // The search runs from the end, so semicolons inside the address part survive: "a; b; date"
    // gives "a; b".
    std::size_t semi = value.rfind(';');
    return semi == std::string_view::npos ? value : value.substr(0, semi);
}

std::string date_text_or_now(const Context& c, std::string_view value, bool has_value) {
    if (has_value) {
        if (auto item = core::first_item(value)) {
            core::DateReading d = core::read_date(*item, c.european);
            if (d.valid) return d.text;
        }
    }
    return core::current_date_text(c.european);
}

void fill_message_record(Builder& b, Record& r) {
    switch (r.header.type) {
        case rt::kAuthor:
            fill_author(b, r);
            break;
        case rt::kRecipients:
            fill_recipients(b, r);
            break;
        case rt::kSubject:
            fill_subject(b, r);
            break;
        case rt::kFormName:
            fill_form_name(b, r);
            break;
        case rt::kDate:
            fill_date(b, r);
            break;
        case rt::kTextArea:
            fill_form_area(b, r);
            break;
        case rt::kAttachmentNames:
            fill_attachment_names(b, r);
            break;
        case rt::kCleared:
            r.clear_text();
            b.write(r);
            break;
        case rt::kForwardHistory:
            fill_forward_history(b, r);
            break;
        case rt::kCopiesLabel:
            // A label is written under the same condition as the record it belongs to, so neither
            // appears alone.
            if (latest_when_forwarded(b.c, hid::kCopiesTo) != nullptr) b.write(r);
            break;
        case rt::kCopies:
            fill_copies(b, r);
            break;
        case rt::kBlindLabel:
            if (blind_copies_source(b.c) != nullptr) b.write(r);
            break;
        case rt::kBlindCopies:
            fill_blind_copies(b, r);
            break;
        case rt::kCopiesArea:
            fill_copies_area(b, r);
            break;
        case rt::kOtherHeaders:
            fill_other_headers(b, r);
            break;
        case rt::kConversation:
            fill_conversation(b, r);
            break;
        case rt::kForwardLabel:
            if (shows_first_resender(b.c)) b.write(r);
            break;
        case rt::kFirstResender:
            fill_first_resender(b, r);
            break;
        default:
            // Record types without a filler pass from the template into the note unchanged.
            b.write(r);
            break;
    }
}

}  // namespace qb::inbound
