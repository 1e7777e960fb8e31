/*
 * Converts the bytes of an Internet message into SMF-70 text in code page 437 with its parcels, or
 * gives the reason for setting it aside. convert_message checks the size and the recipients, lets
 * GMime parse the bytes and has Walk go through the MIME tree. Walk applies the limits and
 * collects the body and the parcels, each parcel under a DOS name. The headers are written only
 * after the walk has succeeded and a sender is found, so a message set aside yields no partial
 * text.
 */
#include "internet/inbound.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "internet/charset.h"
#include "internet/html_text.h"
#include "platform/dos/clock.h"
#include "platform/dos/names.h"

namespace qb::internet {
namespace {

// Header lines stay well inside the SMF reader's 527 bytes: a longer line
// would be read on as a line of its own, that is as a header.
constexpr std::size_t kFoldAt = 76;
// list_header cannot fold within an item, so this cap bounds the line: "Copies-to: " (11), an
// address of 400 and a comma with CR LF (3) make 414 bytes.
constexpr std::size_t kMaxItem = 400;
// The subject is written unfolded: "Subject: " (9), 200 bytes and CR LF (2) make 211 at most.
constexpr std::size_t kMaxSubject = 200;
// To and Copies-to are shown, not routed: what a note keeps of a header
// (2048 bytes) is enough, and a header past 64 KB would make the router
// set the whole message aside.
constexpr std::size_t kMaxShownList = 2000;

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// GMime must be initialised before its first use; call_once keeps that to one time even when
// conversions run on several threads.
void init_gmime() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// GObject references released at the end of a scope.
template <class T>
struct Ref {
    // An owned reference, or null when GMime returned nothing.
    T* p = nullptr;
    explicit Ref(T* q) : p(q) {}
    ~Ref() {
        if (p != nullptr) g_object_unref(p);
    }
    // A copy would release the same reference twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
};

// Many GMime getters return null for a missing value, which std::string must not be built from.
std::string text_of(const char* s) {
    return s == nullptr ? std::string() : std::string(s);
}

// A header value as one line of code page 437: controls (CR and LF among
// them) become blanks, runs of blanks one, cut to most bytes.
std::string header_text(std::string_view utf8, std::size_t most) {
    // The text is converted before it is cut, so most counts code page bytes, one to a character,
    // and the cut splits none. A decoded subject "a\r\nb" comes out as "a b" and stays one header
    // line.
    std::string out;
    for (char c : cp437_from_utf8(utf8)) {
        const bool blank = static_cast<unsigned char>(c) < 0x20 || c == ' ';
        if (blank) {
            if (!out.empty() && out.back() != ' ') out += ' ';
            continue;
        }
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    // The cut may fall just after a blank, which is why the end is trimmed once more below.
    if (out.size() > most) out.resize(most);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// An empty value leaves the header out altogether. Nothing is folded or cleaned here, so the value
// must already be a single short line.
void header(std::string& smf, std::string_view name, std::string_view value) {
    if (value.empty()) return;
    smf.append(name).append(": ").append(value).append("\r\n");
}

// A list header, folded between items; items hold no comma of their own
// that the router would split at (they are quoted by whoever made them).
void list_header(std::string& smf, std::string_view name, const std::vector<std::string>& items) {
    // The comma stays at the end of the old line and the new one begins with a blank, which marks
    // it as a continuation. When all items are empty, nothing is written, not even the name.
    std::string line(name);
    line += ':';
    bool first = true;
    for (const std::string& item : items) {
        if (item.empty()) continue;
        if (!first) line += ',';
        // The comma is already in line, and the 1 is the blank before the item. "To:" with an item
        // of 60 and its comma is 65 bytes; a next item of 20 gives 86, over 76, and goes to a new
        // line.
        if (!first && line.size() + item.size() + 1 > kFoldAt) {
            smf += line + "\r\n";
            line.clear();
        }
        line += ' ';
        line += item;
        first = false;
    }
    if (!first) smf += line + "\r\n";
}

std::string smf_date(int year, int month, int day, int hour, int minute, int second,
                     std::string_view zone) {
    char buf[64];
    // The clamp keeps the table index between 0 and 11. Month 3 takes entry 2, as in "05-Mar-2024
    // 09:07:00 +0100".
    std::snprintf(buf, sizeof buf, "%02d-%s-%04d %02d:%02d:%02d", day,
                  kMonths[std::clamp(month, 1, 12) - 1], year, hour, minute, second);
    std::string out = buf;
    if (!zone.empty()) out.append(" ").append(zone);
    return out;
}

// Gives the date in local time with its offset. With no date, or one that cannot be converted to
// local time, the current time stands in, without a zone.
std::string smf_date_of(GDateTime* when) {
    if (when == nullptr) {
        const dos::DateTime now = dos::now();
        return smf_date(now.year, now.month, now.day, now.hour, now.minute, now.second, "");
    }
    GDateTime* local = g_date_time_to_local(when);
    // Recurses only once, since null takes the branch above.
    if (local == nullptr) return smf_date_of(nullptr);
    gchar* zone = g_date_time_format(local, "%z");
    std::string out = smf_date(g_date_time_get_year(local), g_date_time_get_month(local),
                               g_date_time_get_day_of_month(local), g_date_time_get_hour(local),
                               g_date_time_get_minute(local), g_date_time_get_second(local),
                               zone == nullptr ? "" : zone);
    g_free(zone);
    g_date_time_unref(local);
    return out;
}

// Flattens the list into out in its order, with the members of a group in the group's place. The
// outer list is depth 0 and group members are depth 1; a group among those would be depth 2 and
// adds nothing, which bounds the recursion.
void mailboxes_of(InternetAddressList* list, std::vector<Mailbox>& out, int depth = 0) {
    if (list == nullptr || depth > 1) return;  // a group holds mailboxes, not groups
    const int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* a = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(a)) {
            out.push_back(
                {text_of(internet_address_get_name(a)),
                 text_of(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)))});
        } else if (INTERNET_ADDRESS_IS_GROUP(a)) {
            mailboxes_of(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), out,
                         depth + 1);
        }
    }
}

using AddressOf = std::function<std::string(const Mailbox&)>;

std::vector<std::string> smf_addresses(InternetAddressList* list, const AddressOf& address_of) {
    std::vector<Mailbox> boxes;
    mailboxes_of(list, boxes);
    std::vector<std::string> out;
    std::size_t total = 0;
    for (const Mailbox& b : boxes) {
        std::string text = header_text(address_of(b), kMaxItem);
        if (text.empty()) continue;
        // The 2 stands for the comma and blank between items. Items of 98 bytes count 100 each, so
        // 20 fit in 2000; the 21st ends the list, and any shorter ones after it are left out too.
        total += text.size() + 2;
        if (total > kMaxShownList) break;
        out.push_back(std::move(text));
    }
    return out;
}

// Message text with CR LF line ends, ending in one when not empty.
std::string smf_body(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() + cp437.size() / 32);
    for (std::size_t i = 0; i < cp437.size(); ++i) {
        const char c = cp437[i];
        if (c == '\r') {
            // The LF of a CR LF pair is skipped, or it would count as a second line end. "a\rb\nc"
            // becomes three lines, each ending in CR LF.
            if (i + 1 < cp437.size() && cp437[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    if (!out.empty() && !out.ends_with("\r\n")) out += "\r\n";
    return out;
}

// Adds up names and raw, undecoded values plus 2 for each header, so that many tiny headers count
// towards the limit as well as a single long one.
std::size_t header_bytes(GMimeObject* object) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (list == nullptr) return 0;
    std::size_t total = 0;
    const int n = g_mime_header_list_get_count(list);
    for (int i = 0; i < n; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_name(h);
        const char* raw = g_mime_header_get_raw_value(h);
        total += (name ? std::strlen(name) : 0) + (raw ? std::strlen(raw) : 0) + 2;
    }
    return total;
}

std::string stream_bytes(GMimeStream* stream) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    // Built with the length, so NUL bytes in binary content are kept.
    return array == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// The decoded content of a leaf part.
std::string content_of(GMimePart* part) {
    GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
    if (wrapper == nullptr) return {};
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_data_wrapper_write_to_stream(wrapper, out.p);
    // The bytes are copied out before the stream is released at the end of the scope.
    return stream_bytes(out.p);
}

// The text of a part in UTF-8. Text said to be UTF-8 or ASCII is taken as
// it stands, so that a byte that is not UTF-8 shows as a replacement
// instead of being dropped by the conversion.
std::string utf8_text_of(GMimePart* part) {
    const char* charset = g_mime_object_get_content_type_parameter(GMIME_OBJECT(part), "charset");
    const char* canonical = charset ? g_mime_charset_canon_name(charset) : nullptr;
    // A part without a charset, or with one GMime has no name for, takes this way too. The type
    // check comes first because the cast below needs a text part.
    if (!GMIME_IS_TEXT_PART(part) || canonical == nullptr ||
        g_ascii_strcasecmp(canonical, "utf-8") == 0 ||
        g_ascii_strcasecmp(canonical, "us-ascii") == 0)
        return content_of(part);
    gchar* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    std::string out = text_of(text);
    g_free(text);
    return out;
}

bool is_type(GMimeObject* o, const char* type, const char* subtype) {
    GMimeContentType* ct = g_mime_object_get_content_type(o);
    return ct != nullptr && g_mime_content_type_is_type(ct, type, subtype);
}

// A part without a Content-Disposition is no attachment, so its text may become the body.
bool is_attachment(GMimeObject* o) {
    GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
    return d != nullptr && g_mime_content_disposition_is_attachment(d);
}

// The alternative to render: plain text, else HTML, else the first.
int chosen_alternative(GMimeMultipart* mp) {
    // The type is the outer loop, so plain text wins wherever it stands: for HTML followed by
    // plain text the result is 1. Only direct children are looked at; when none matches, the first
    // is taken whatever its type.
    const int n = g_mime_multipart_get_count(mp);
    for (const char* sub : {"plain", "html"})
        for (int i = 0; i < n; ++i)
            if (is_type(g_mime_multipart_get_part(mp, i), "text", sub)) return i;
    return 0;
}

// Collects the body and the parcels of one message. When run returns false, reason says why, and
// body and parcels may be half filled and must not be used. The counters are not reset, so each
// message needs a Walk of its own.
class Walk {
  public:
    Walk(const Limits& limits, const NameTaken& taken, std::string message_date)
        : limits_(limits), taken_(taken), message_date_(std::move(message_date)) {}

    // Walks the tree without recursion: every object counted, its header
    // block measured and its depth checked before anything is decoded.
    bool run(GMimeObject* top) {
        struct Step {
            GMimeObject* object;
            std::size_t depth;
            bool skipped;  // an alternative not rendered
        };
        std::vector<Step> stack{{top, 0, false}};
        while (!stack.empty()) {
            const Step s = stack.back();
            stack.pop_back();
            // A multipart or message without content puts a null on the stack; it is not counted.
            if (s.object == nullptr) continue;
            // Counted before the comparison: with a limit of 32 the 33rd object fails.
            if (++parts_ > limits_.parts)
                return fail("more than " + std::to_string(limits_.parts) + " MIME parts");
            if (s.depth > limits_.depth)
                return fail("MIME parts nested deeper than " + std::to_string(limits_.depth));
            if (header_bytes(s.object) > limits_.header_size)
                return fail("a header block over " + std::to_string(limits_.header_size) +
                            " bytes");
            if (GMIME_IS_MULTIPART(s.object)) {
                GMimeMultipart* mp = GMIME_MULTIPART(s.object);
                const int n = g_mime_multipart_get_count(mp);
                // -1 means that no alternative is to be chosen and the children just inherit
                // skipped. Alternatives not chosen are still walked, so they count towards the
                // limits, but they yield neither body nor parcel.
                const int chosen = is_type(s.object, "multipart", "alternative") && !s.skipped
                                       ? chosen_alternative(mp)
                                       : -1;
                // Pushed from the last to the first, so that they are popped in message order.
                // That order decides which text becomes the body and how the parcels are numbered.
                for (int i = n - 1; i >= 0; --i)
                    stack.push_back({g_mime_multipart_get_part(mp, i), s.depth + 1,
                                     s.skipped || (chosen >= 0 && i != chosen)});
            } else if (GMIME_IS_MESSAGE_PART(s.object)) {
                GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(s.object));
                if (inner != nullptr) {
                    // The header block of the enclosed message is not an object on the stack, so
                    // it is measured here.
                    if (header_bytes(GMIME_OBJECT(inner)) > limits_.header_size)
                        return fail("a header block over " + std::to_string(limits_.header_size) +
                                    " bytes");
                    // Counted and checked for its limits, delivered as one file.
                    stack.push_back({g_mime_message_get_mime_part(inner), s.depth + 1, true});
                    // The content of an enclosed message is walked as skipped, so a message inside
                    // it gets no parcel of its own; it is already part of the outer file.
                    if (!s.skipped) attach_message(s.object, inner);
                }
            } else if (GMIME_IS_PART(s.object) && !s.skipped) {
                leaf(GMIME_PART(s.object));
            }
        }
        return true;
    }

    // Code page 437 with the line ends as they came; smf_body makes them CR LF later.
    std::string body;
    std::vector<ParcelFile> parcels;
    std::string reason;

  private:
    bool fail(std::string why) {
        reason = std::move(why);
        return false;
    }

    void leaf(GMimePart* part) {
        GMimeObject* o = GMIME_OBJECT(part);
        const bool plain = is_type(o, "text", "plain");
        const bool html = is_type(o, "text", "html");
        // The first inline plain or HTML part becomes the body; later ones become parcels like any
        // other part.
        if (!has_body_ && (plain || html) && !is_attachment(o)) {
            // Set whatever the text turns out to be: an empty first part still counts as the body.
            has_body_ = true;
            const std::string text = utf8_text_of(part);
            body = cp437_from_utf8(html ? text_of_html(text) : text);
            return;
        }
        GMimeContentType* ct = g_mime_object_get_content_type(o);
        const char* sub = ct ? g_mime_content_type_get_media_subtype(ct) : nullptr;
        // Numbered by parcels so far, not by MIME parts: with one parcel already there, an unnamed
        // image/png gets the made name "PART2.png".
        const std::string stem = "PART" + std::to_string(parcels.size() + 1);
        // content_of undoes only the transfer encoding, so a text part that becomes a parcel keeps
        // its own charset.
        add_parcel(text_of(g_mime_part_get_filename(part)), stem,
                   stem + "." +
                       (plain  ? "txt"
                        : html ? "htm"
                               : text_of(sub)),
                   content_of(part), date_param(o));
    }

    // The enclosed message is written out whole, headers included, and becomes a single parcel.
    void attach_message(GMimeObject* o, GMimeMessage* inner) {
        Ref<GMimeStream> out(g_mime_stream_mem_new());
        g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.p);
        GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
        const char* name = d ? g_mime_content_disposition_get_parameter(d, "filename") : nullptr;
        add_parcel(text_of(name), "MESSAGE", "MESSAGE.EML", stream_bytes(out.p), date_param(o));
    }

    // The part's own modification date if it has one that can be read, else the date of the
    // message.
    std::string date_param(GMimeObject* o) {
        GMimeContentDisposition* d = g_mime_object_get_content_disposition(o);
        const char* when =
            d ? g_mime_content_disposition_get_parameter(d, "modification-date") : nullptr;
        if (when == nullptr) return message_date_;
        GDateTime* t = g_mime_utils_header_decode_date(when);
        if (t == nullptr) return message_date_;
        std::string out = smf_date_of(t);
        g_date_time_unref(t);
        return out;
    }

    // wanted: the part's own name, if any; else the name made of its place
    // and type; stem: what stands in for a name that keeps no character.
    void add_parcel(const std::string& wanted, const std::string& stem, const std::string& made,
                    std::string bytes, std::string date) {
        std::string name = wanted.empty() ? made : cp437_from_utf8(wanted);
        // Brackets and quotes are DOS name characters, but would join or
        // split the items of the Attachment header.
        std::erase_if(name, [](char c) {
            return std::string_view("'(){}`").find(c) != std::string_view::npos;
        });
        const std::string shown = dos::dos_file_name_for(name, stem);
        // unique_name runs before the new entry joins the list, so a name does not clash with
        // itself. Only the parcel name is made unique; two attachments may share a shown name.
        parcels.push_back({unique_name(shown), shown, std::move(date), std::move(bytes)});
    }

    // A name is taken if the caller's check says so, when there is one, or if an earlier parcel of
    // this message has it.
    bool used(std::string_view name) const {
        if (taken_ && taken_(name)) return true;
        return std::any_of(parcels.begin(), parcels.end(), [&](const ParcelFile& p) {
            return dos::same_name(p.parcel_name, name);
        });
    }

    // The name itself when free, else its stem cut to make room for "~n".
    std::string unique_name(const std::string& name) const {
        if (!used(name)) return name;
        const std::size_t dot = name.find('.');
        const std::string stem = name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
        // If MESSAGE.EML is used, the stem is cut to 6 characters and "~1" added, giving
        // MESSAG~1.EML; "~10" leaves 5. At "~1000000" the tail fills all 8 characters and the
        // candidate is returned as it is, which ends the loop.
        for (unsigned n = 1;; ++n) {
            const std::string tail = "~" + std::to_string(n);
            std::string candidate =
                stem.substr(0, 8 - std::min<std::size_t>(8, tail.size())) + tail + ext;
            if (!used(candidate) || tail.size() >= 8) return candidate;
        }
    }

    // This and taken_ are references, so what they refer to must outlive the Walk.
    const Limits& limits_;
    const NameTaken& taken_;
    std::string message_date_;
    std::size_t parts_ = 0;
    bool has_body_ = false;
};

// The empty message marks the result as set aside, so why should hold some text.
InboundResult aside(std::string why) {
    return InboundResult{std::nullopt, std::move(why)};
}

}  // namespace

InboundResult convert_message(std::string_view bytes, const InboundEnvelope& envelope,
                              const Limits& limits, const NameTaken& taken) {
    // Checked before GMime sees the bytes, so an oversized message costs no parsing.
    if (bytes.size() > limits.message_size)
        return aside("larger than " + std::to_string(limits.message_size) + " bytes");
    if (envelope.recipients.empty()) return aside("no recipient");
    init_gmime();
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
    g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.p, nullptr));
    if (message.p == nullptr) return aside("not an Internet message");
    // Walk starts at the MIME part below the message, so the message's own headers are measured
    // here.
    if (header_bytes(GMIME_OBJECT(message.p)) > limits.header_size)
        return aside("a header block over " + std::to_string(limits.header_size) + " bytes");

    // Needed before the walk, since parcels without a date of their own take this one.
    const std::string date = smf_date_of(g_mime_message_get_date(message.p));
    Walk walk(limits, taken, date);
    if (!walk.run(g_mime_message_get_mime_part(message.p))) return aside(walk.reason);

    // smf_sender is optional; without it senders are named by the function that also names the To
    // and Copies-to addresses.
    const AddressOf& sender_of = envelope.smf_sender ? envelope.smf_sender : envelope.smf_address;
    std::vector<std::string> from = smf_addresses(g_mime_message_get_from(message.p), sender_of);
    // The envelope sender stands in only when no From address could be named. It may itself be
    // empty, as it is for a bounce.
    if (from.empty() && !envelope.sender.address.empty()) {
        std::string text = header_text(sender_of(envelope.sender), kMaxItem);
        if (!text.empty()) from.push_back(std::move(text));
    }
    if (from.empty()) return aside("no sender the gateway can name");

    // Delivery follows the envelope, not the To header of the message, which may name others or
    // nobody.
    std::vector<std::string> send_to;
    for (const std::string& r : envelope.recipients) {
        std::string text = header_text(r, kMaxItem);
        if (!text.empty()) send_to.push_back(std::move(text));
    }
    // The recipients may have been there and still leave nothing once cleaned by header_text.
    if (send_to.empty()) return aside("no recipient");

    InboundMessage out;
    std::string& smf = out.text;
    smf = "SMF-70\r\n";
    list_header(smf, "Send-to", send_to);
    // SMF gets one sender: of several From addresses the first that could be named is kept.
    header(smf, "From", from.front());
    list_header(smf, "To", smf_addresses(g_mime_message_get_to(message.p), envelope.smf_address));
    list_header(smf, "Copies-to",
                smf_addresses(g_mime_message_get_cc(message.p), envelope.smf_address));
    header(smf, "Subject",
           header_text(text_of(g_mime_message_get_subject(message.p)), kMaxSubject));
    header(smf, "Date", date);
    // Item i of each of the three lists belongs to parcel i. list_header drops empty items, so
    // every name and date must be non-empty, or the lists would fall out of step.
    if (!walk.parcels.empty()) {
        std::vector<std::string> names, shown, dates;
        for (const ParcelFile& p : walk.parcels) {
            names.push_back(p.parcel_name);
            shown.push_back(p.shown_name);
            dates.push_back(p.date);
        }
        list_header(smf, "Attachment", names);
        list_header(smf, "Attachment-name", shown);
        list_header(smf, "Attachment-date", dates);
    }
    // The empty line ends the header block; a header added after it would be read as message text.
    smf += "\r\n";
    smf += smf_body(walk.body);
    // Moved only now, after the names and dates were copied into the headers.
    out.parcels = std::move(walk.parcels);
    return InboundResult{std::move(out), {}};
}

}  // namespace qb::internet
