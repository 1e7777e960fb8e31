/*
 * Converts between SMF text and Internet mail for the outbound run. parse_smf() splits a message
 * into headers and body, convert() builds a GMime message from them and the attachments and works
 * out the envelope beside it, submission_of() sorts the mail command's exit codes, and
 * failure_notice() writes the SMF reply for addresses that failed. Subject, body and attachment
 * names pass from code page 437 to UTF-8 on the way. GMime objects are reference counted: a part
 * handed to its parent is held by the parent, and the local reference is then released.
 */
#include "internet/outbound.h"

#include <gmime/gmime.h>

#include <memory>

#include "core/header_table.h"
#include "core/note_name.h"
#include "core/smf_date.h"
#include "core/smf_items.h"
#include "core/smf_reader.h"
#include "internet/charset.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "router/address.h"

namespace qb::internet::outbound {
namespace {

// Text that goes into a header: control characters become blanks, so no
// CR or LF of a message can start a header of its own.
std::string header_text(std::string_view text) {
    std::string out(text);
    // The cast matters where char is signed: code page 437 letters from 0x80 up would count as
    // negative and be blanked.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

// The result points into the argument and lasts only as long as that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::vector<std::string> tokens(std::string_view value) {
    std::vector<std::string> out;
    router::Tokenizer t(value);
    while (auto token = t.next()) out.push_back(std::move(*token));
    return out;
}

void ensure_gmime() {
    // The static initialiser runs once in the process, however often convert() calls this. It must
    // come before the first use of GMime.
    static const bool ready = [] {
        g_mime_init();
        return true;
    }();
    (void)ready;
}

template <class T>
struct Unref {
    // Gives up one reference, not necessarily the object: a content wrapper lives on in the part
    // that took it.
    void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using GPtr = std::unique_ptr<T, Unref<T>>;

// An SMF date ("30-Dec-26 11:20:00 -0300", or a four-digit year) as a
// GDateTime in this host's time zone; none when it is no date. The
// translators write the wall clock of this site with a fixed zone text
// ("-0300" or "+0000" whatever the zone), so the zone text is not believed.
GDateTime* date_of(std::string_view text) {
    const core::SmfDate d = core::parse_smf_date(text);
    if (!d.valid() || d.hour > 23) return nullptr;
    // Two-digit years turn at 80: 26 becomes 2026 and 94 becomes 1994.
    const int year = d.year < 80 ? 2000 + d.year : 1900 + d.year;
    GTimeZone* tz = g_time_zone_new_local();
    // The caller owns the result and must unref it. It is null when the fields make no real date,
    // such as 31 February, so callers test for that.
    GDateTime* dt = g_date_time_new(tz, year, d.month, d.day, d.hour, d.minute, d.second);
    g_time_zone_unref(tz);
    return dt;
}

void add_addresses(GMimeMessage* message, GMimeAddressType type, std::string_view value,
                   const AddressMap& map) {
    // A token without an Internet form is left out of the header without a word; convert() reports
    // such addresses from the envelope list instead.
    for (const std::string& token : tokens(value))
        if (auto a = map.to_internet(token))
            g_mime_message_add_mailbox(message, type, a->display.c_str(), a->address.c_str());
}

// The SMF body's text for the Internet: CR LF to LF, a closing 0x1A and
// NULs dropped, code page 437 to UTF-8.
std::string body_text(std::string_view body) {
    std::string text;
    text.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Only a CR directly before an LF goes; a lone CR stays in the text.
        if (c == '\0' || (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) continue;
        // 0x1A counts as an end mark only as the very last byte, so "Hi", CR, LF, 0x1A becomes
        // "Hi", LF. Elsewhere it is kept as a character.
        if (c == 0x1A && i + 1 == body.size()) continue;
        text += c;
    }
    return utf8_from_cp437(text);
}

GMimeObject* attachment_part(const Attachment& a) {
    GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(a.data.data(), a.data.size()));
    // The default encoding says that the stream holds plain, undecorated bytes; base64 is applied
    // when the message is written.
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    std::string name = utf8_from_cp437(header_text(a.name));
    // Separators become underscores, so the name cannot read as a path. This is sound byte by
    // byte, since neither character occurs inside a longer UTF-8 sequence.
    for (char& c : name)
        if (c == '/' || c == '\\') c = '_';
    g_mime_part_set_filename(part, name.c_str());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    // An empty or unreadable date only means that the part has no modification-date.
    if (GDateTime* dt = date_of(a.date)) {
        char* text = g_mime_utils_header_format_date(dt);
        g_mime_object_set_content_disposition_parameter(GMIME_OBJECT(part), "modification-date",
                                                        text);
        g_free(text);
        g_date_time_unref(dt);
    }
    return GMIME_OBJECT(part);
}

// UTF-8 where the text is not ASCII, quoted-printable when it needs more
// than 7 bits or has over-long lines.
GMimeTextPart* text_part(const std::string& utf8) {
    GMimeTextPart* text = g_mime_text_part_new_with_subtype("plain");
    GMimePart* part = GMIME_PART(text);
    GPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(utf8.data(), utf8.size()));
    GPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset",
                                             is_ascii(utf8) ? "us-ascii" : "utf-8");
    // The best encoding is found by scanning the content, so the content must be set first.
    g_mime_part_set_content_encoding(
        part, g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
    return text;
}

std::string written(GMimeObject* object) {
    GPtr<GMimeStream> mem(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, mem.get());
    // The byte array belongs to the stream; the returned string copies it before the stream is
    // released.
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

}  // namespace

// Unlisted codes mean try later, so an unknown failure keeps the mail waiting instead of returning
// it to its sender.
Submission submission_of(int exit_code) {
    switch (exit_code) {
        case 0:
            return Submission::kAccepted;
        case 64:  // EX_USAGE
        case 65:  // EX_DATAERR: a malformed address or message
        case 66:  // EX_NOINPUT
        case 67:  // EX_NOUSER
        case 68:  // EX_NOHOST
        case 77:  // EX_NOPERM
            return Submission::kRefused;
        default:  // EX_UNAVAILABLE, EX_TEMPFAIL, EX_OSERR, a signal: the server, not the mail
            return Submission::kTryLater;
    }
}

std::string_view SmfMessage::value(std::string_view name) const {
    // The view points into headers and is good only while they are unchanged.
    for (const SmfHeader& h : headers)
        if (dos::same_name(h.name, name)) return h.value;
    return {};
}

// Tells a header that is present but empty from one that is absent, which value() cannot do.
bool SmfMessage::has(std::string_view name) const {
    for (const SmfHeader& h : headers)
        if (dos::same_name(h.name, name)) return true;
    return false;
}

bool parse_smf(std::string_view text, SmfMessage& out) {
    out = {};
    bool first = true;
    while (true) {
        if (text.empty()) return false;
        const std::size_t end = text.find('\n');
        // A header line must end in LF. Text that runs out before the blank line fails, and out
        // may then hold the headers read so far.
        if (end == std::string_view::npos) return false;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A version line is skipped only at the very top; later on, such a line is treated like
        // the rest.
        if (first && core::is_version_line(line)) {
            first = false;
            continue;
        }
        first = false;
        if (core::is_blank_line(line)) break;
        if (line.front() == ' ' || line.front() == '\t') {
            // The pieces are joined by one blank. A continuation before the first header has
            // nothing to join and is dropped.
            if (!out.headers.empty()) out.headers.back().value += " " + std::string(trim(line));
            continue;
        }
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        // The search starts after the handling digits and takes the first colon: "22MCB-Type: 1"
        // gives the name MCB-Type and the value 1, and a time such as 11:20:00 stays whole in its
        // value.
        const std::size_t colon = line.find(':', i);
        if (colon == std::string_view::npos) continue;  // no header: nothing to carry
        out.headers.push_back({std::string(trim(line.substr(i, colon - i))),
                               std::string(trim(line.substr(colon + 1)))});
    }
    out.body = std::string(text);
    return true;
}

Conversion convert(const SmfMessage& smf, const std::vector<Attachment>& attachments,
                   const AddressMap& map) {
    ensure_gmime();
    const Settings& s = map.settings();
    Conversion c;
    GPtr<GMimeMessage> message(g_mime_message_new(TRUE));

    const std::string postmaster = "postmaster@" + s.domain;
    const auto from_tokens = tokens(smf.value("From"));
    const auto sender_tokens = tokens(smf.value("Sender"));
    std::optional<InternetAddress> from =
        from_tokens.empty() ? std::nullopt : map.to_internet(from_tokens.front());
    // Without a Sender header the From address stands in. A Sender that is there but has no
    // Internet form gives none, and the envelope then falls back to the postmaster.
    std::optional<InternetAddress> sender =
        sender_tokens.empty() ? from : map.to_internet(sender_tokens.front());
    if (from) {
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, from->display.c_str(),
                                   from->address.c_str());
    } else {
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, "Quillbay mail",
                                   postmaster.c_str());
    }
    // The Sender header is written only when it says something From does not.
    if (sender && from && sender->address != from->address)
        g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_SENDER,
                                   sender->display.c_str(), sender->address.c_str());
    // A notice of the router has no Internet sender: it goes out as a bounce.
    const bool notice = trim(smf.value("From")) == "-HUBRELAY-";
    c.envelope_sender = notice ? "" : sender ? sender->address : postmaster;

    add_addresses(message.get(), GMIME_ADDRESS_TYPE_TO, smf.value("To"), map);
    add_addresses(message.get(), GMIME_ADDRESS_TYPE_CC, smf.value("Copies-to"), map);
    // The envelope decides who gets the message, while To and Copies-to above are only shown. A
    // Send-to header wins even when its value is empty; without one, the To list is used.
    const std::string_view envelope = smf.has("Send-to") ? smf.value("Send-to") : smf.value("To");
    for (const std::string& token : tokens(envelope)) {
        if (auto a = map.to_internet(token))
            c.recipients.push_back(a->address);
        else
            c.unmapped.push_back(token);
    }

    const std::string subject = utf8_from_cp437(header_text(smf.value("Subject")));
    g_mime_message_set_subject(message.get(), subject.c_str(), "utf-8");
    GDateTime* date = date_of(smf.value("Date"));
    // A message without a usable date gets the present time.
    if (date == nullptr) date = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), date);
    g_date_time_unref(date);
    char* id = g_mime_utils_generate_message_id(s.domain.c_str());
    g_mime_message_set_message_id(message.get(), id);
    g_free(id);
    const std::string_view importance = trim(smf.value("Importance"));
    // The level written comes from this list, not from the message, so "HIGH" goes out as "high"
    // and other values add no header.
    for (const char* level : {"high", "low"})
        if (dos::same_name(importance, level))
            g_mime_object_set_header(GMIME_OBJECT(message.get()), "Importance", level, nullptr);

    GMimeTextPart* text = text_part(body_text(smf.body));
    if (attachments.empty()) {
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(text));
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        g_mime_multipart_add(mixed, GMIME_OBJECT(text));
        for (const Attachment& a : attachments) {
            GMimeObject* part = attachment_part(a);
            g_mime_multipart_add(mixed, part);
            // The multipart holds its own reference, so the one from attachment_part() is released
            // here.
            g_object_unref(part);
        }
        g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed));
        g_object_unref(mixed);
    }
    g_object_unref(text);
    // The text is made while message still holds the whole tree; the parts go with it on return.
    c.message = written(GMIME_OBJECT(message.get()));
    return c;
}

std::string failure_notice(std::string_view sender_text, const std::vector<Failed>& failed,
                           std::string_view original, const Settings& settings) {
    const dos::DateTime now = dos::now();
    char date[40];
    // Only the last two digits of the year are written, so 2027 gives 27, and no zone follows the
    // time.
    std::snprintf(date, sizeof date, "%02d-%s-%02d %02d:%02d:%02d", now.day,
                  std::string(core::month_name(now.month)).c_str(), now.year % 100, now.hour,
                  now.minute, now.second);
    std::string n = "SMF-71\r\n";
    n += "From: POSTMAST @ " + settings.gateway + " (Internet mail gateway)\r\n";
    // The sender text comes from a message, and a line end in it would start another header of the
    // notice.
    n += "To: " + header_text(sender_text) + "\r\n";
    n += "22MCB-Type: 1\r\n";
    n += "Subject: Message routing failure\r\n";
    n += "Date: " + std::string(date) + "\r\n\r\n";
    n += "The message below could not be routed to the following users:\r\n";
    for (const Failed& f : failed) n += "   " + header_text(f.address) + ": " + f.reason + "\r\n";
    n += "\r\n======== Original Message ========\r\n\r\n";
    // The original follows unchanged, headers included. It stands after the notice's own blank
    // line, so its headers are read as body text.
    n += original;
    return n;
}

}  // namespace qb::internet::outbound
