#include "outbound/note_to_smf.h"

#include <cctype>
#include <charconv>
#include <set>
#include <string>

#include "core/catalog.h"
#include "core/header_table.h"
#include "core/note_name.h"
#include "core/note_types.h"
#include "core/smf_date.h"
#include "outbound/body_buffer.h"
#include "outbound/carried_headers.h"
#include "outbound/date_text.h"
#include "outbound/note_records.h"
#include "outbound/parcels.h"
#include "platform/dos/names.h"

namespace qb::outbound {
namespace {

namespace rt = core::rt;
namespace cls = core::cls;

constexpr std::size_t kWideWidth = 76;
constexpr std::size_t kNarrowWidth = 39;
constexpr std::string_view kHiddenPrefix = "o-qb:";

struct Writer {
    NoteJob& job;
    WriterRoom own_room;
    WriterRoom& room;
    NoteRecords& records;
    SmfWriter smf;
    BodyBuffer body;
    TemplateText own_form_name;
    const TemplateText* template_form_name = nullptr;  // set by classify

    explicit Writer(NoteJob& j, std::size_t width)
        : job(j),
          room(j.room != nullptr ? *j.room : own_room),
          records(room.records),
          smf(j.out, width),
          body(j.ctx.body, width) {}

    OutContext& ctx() const { return job.ctx; }
    bool has_class(std::uint16_t bit) const { return (job.ctx.message_class & bit) != 0; }
};

bool is_note_name(std::string_view name) {
    if (name.size() != 12 || name[8] != '.') return false;
    return dos::fold_upper(name[9]) == 'Q' && dos::fold_upper(name[10]) == 'B';
}

std::uint16_t message_class(std::uint32_t flags, int kind, std::uint16_t form_class) {
    std::uint16_t c = cls::kAlways | form_class;
    if (flags & 0x100) c |= cls::kOptions;
    if (flags & 0x10) c |= cls::kAttachments;
    if (flags & 0x80) c |= cls::kImportant;
    if (flags & 0x40) c |= cls::kForwarded;
    if (kind == core::kKindReport) c |= cls::kReport;
    return c;
}

// Reads the note's file header and block and checks its form letter and
// name; the width and form letter go into the context.
std::uint32_t read_note_start(NoteJob& job, std::uint32_t* flags) {
    OutContext& ctx = job.ctx;
    core::NoteFileHeader header = job.note.read_file_header();
    job.note.cache().seek(job.note.file(), header.body_offset, dos::Whence::kStart);
    core::NoteBlock block = job.note.read_note_block();
    ctx.width_code = block.width_code();
    ctx.form_letter = block.form_letter();
    ctx.width = ctx.width_code == 2 ? kWideWidth : kNarrowWidth;
    if (core::form_class(ctx.form_letter) == 0) {
        core::raise_translation(core::terr::kNoteFormClass);
    }
    if (!is_note_name(job.note_name)) core::raise_translation(core::terr::kNoteName);
    *flags = block.flags();
    return header.body_offset;
}

// The run's copy when it has one (kept for the run), else own's.
const TemplateText& template_form_name(NoteJob& job, TemplateText& own) {
    OutContext& ctx = job.ctx;
    if (job.form_names != nullptr) {
        auto it = job.form_names->find(ctx.message_class);
        if (it != job.form_names->end()) return it->second;
    }
    core::select_template(job.catalog.cache(), job.catalog.file(), ctx.status, ctx.message_class);
    own = template_record_text(job.catalog, rt::kFormName);
    if (job.form_names == nullptr) return own;
    return job.form_names->emplace(ctx.message_class, std::move(own)).first->second;
}

// Computes the class, selects its template and takes the template's form
// name; then reads the note's records.
void classify(Writer& w, std::uint32_t flags) {
    OutContext& ctx = w.ctx();
    int kind = core::kind_of_note_name(w.job.note_name);
    ctx.message_class = message_class(flags, kind, core::form_class(ctx.form_letter));
    w.template_form_name = &template_form_name(w.job, w.own_form_name);
    w.records.load(w.job.note, ctx.status);
}

std::string_view required_text(const Writer& w, std::uint8_t type, int error) {
    std::size_t i = w.records.find(type);
    if (i == kNotFound) core::raise_translation(error);
    return w.records.text(i);
}

std::string_view optional_text(const Writer& w, std::uint8_t type) {
    std::size_t i = w.records.find(type);
    return i == kNotFound ? std::string_view() : w.records.text(i);
}

// Send-to: the walk of the last converted lists, groups expanded, each
// address once; the first on the header line, each further one on a line
// of its own that begins with a blank and a comma. Names no search finds
// come last (their text may hold brackets that do not balance), so that the
// router fails them and the sender is told; alone they make no message.
void write_send_to(Writer& w) {
    core::AddressConverter& book = w.job.addresses;
    std::size_t blind = w.records.find(rt::kBlindCopiesOriginal);
    if (blind != kNotFound) book.register_list(w.records.text(blind), w.ctx().status);
    // The walk hands out each address once already.
    std::vector<std::string>& recipients = w.room.recipients;
    std::size_t count = 0;
    for (;;) {
        if (count == recipients.size()) recipients.emplace_back();
        if (!book.next_recipient(recipients[count])) break;
        if (!recipients[count].empty()) ++count;
    }
    recipients.resize(count);
    if (recipients.empty()) core::raise_translation(core::terr::kNoSendTo);
    std::vector<std::string> unfound = book.unfound_recipients();
    if (!unfound.empty()) {
        std::set<std::string> seen(recipients.begin(), recipients.end());
        for (std::string& address : unfound) {
            if (seen.insert(address).second) recipients.push_back(std::move(address));
        }
    }
    w.smf.list_header(core::hid::kSendTo, recipients);
}

std::string form_type_value(const Writer& w) {
    std::size_t form = w.records.find(rt::kFormName);
    if (form == kNotFound || !w.template_form_name->found) {
        core::raise_translation(core::terr::kNoFormName);
    }
    std::string v(1,
                  static_cast<char>(std::tolower(static_cast<unsigned char>(w.ctx().form_letter))));
    v += w.ctx().width_code == 2 ? ", w" : ", n";
    std::string_view name = w.records.text(form);
    if (name != w.template_form_name->text) {
        v += ", ";
        v += name;
    }
    return v;
}

std::string_view importance(const Writer& w) {
    if (w.has_class(cls::kImportant)) return "high";
    if (w.has_class(cls::kReport)) return "low";
    return "normal";
}

std::string_view mcb_type(const Writer& w) {
    if (!w.has_class(cls::kReport)) return "0";
    return w.ctx().version_digit != 0 ? "2" : "1";
}

// Rows 1 to 14 of the header order.
void write_envelope(Writer& w) {
    OutContext& ctx = w.ctx();
    core::MessageStatus& st = ctx.status;
    core::AddressConverter& book = w.job.addresses;
    bool forwarded = w.has_class(cls::kForwarded);
    w.smf.version_line(ctx.version_digit);

    const NoteOwner unchecked;
    const NoteOwner& owner = w.job.owner ? *w.job.owner : unchecked;
    const std::string from =
        author_for(owner, required_text(w, rt::kAuthor, core::terr::kNoFromRecord));
    const std::string sender =
        forwarded ? std::string(required_text(w, rt::kOldestSender, core::terr::kNoFromRecord))
                  : from;
    const std::string& sender_text = book.convert_text(sender, st);
    w.smf.header(core::hid::kSender, sender_text);
    // The same list converted again leaves the converter as it was: its
    // text is the one just made. Only To and Copies-to make the walk.
    w.smf.header(core::hid::kFrom, from == sender ? sender_text : book.convert_text(from, st));
    std::string_view to = required_text(w, forwarded ? rt::kForwardRecipients : rt::kRecipients,
                                        core::terr::kNoRecipientsTo);
    w.smf.header(core::hid::kTo, book.convert_list(to, st));
    std::string_view copies = optional_text(w, rt::kOutgoingCopies);
    if (!copies.empty()) w.smf.header(core::hid::kCopiesTo, book.convert_further_list(copies, st));
    if (w.records.has(rt::kBlindCopiesOriginal)) w.smf.header(core::hid::kQbBcc, "x");
    write_send_to(w);

    w.smf.header(core::hid::kDate, smf_date_of_time(dos::now(), ctx.zone_text()));
    w.smf.header(core::hid::kSubject, optional_text(w, rt::kSubject));
    w.smf.header(core::hid::kConversationId, optional_text(w, rt::kConversation));
    w.smf.header(core::hid::kImportance, importance(w));
    w.smf.header(core::hid::kMcbOptions, w.has_class(cls::kOptions) ? "NYYNAYAYA" : "NNYNANAYA");
    w.smf.header(core::hid::kMcbType, mcb_type(w));
    w.smf.header(core::hid::kQbFormType, form_type_value(w));
}

// Column of a field from its record header: byte 4 (byte 5 for a
// declared-length edit), less 1 above 1; 0 means where the body stands.
std::size_t field_column(const core::RecordHeader& h) {
    std::size_t b = h.column == 0xFF ? h.byte5 : h.column;
    return b > 1 ? b - 1 : b;
}

// Puts text into the body at column c and writes the header that says where.
void place_field(Writer& w, std::uint8_t header_id, std::string_view text, std::size_t c) {
    convert_note_text(text, w.room.text);
    BodyPosition at = w.body.place(w.room.text, c);
    char where[48];
    char* end = std::to_chars(where, where + 20, at.line).ptr;
    *end++ = ',';
    *end++ = ' ';
    end = std::to_chars(end, where + sizeof where, at.column).ptr;
    w.smf.header(header_id, std::string_view(where, static_cast<std::size_t>(end - where)));
}

// A choice's data starts with the offset of the selected text.
std::string_view choice_text(const core::Record& r) {
    std::string_view data = r.data;
    if (data.size() < 2) return {};
    std::size_t offset = core::get_u16(reinterpret_cast<const unsigned char*>(data.data()));
    if (offset >= data.size()) return {};
    data.remove_prefix(offset);
    return data.substr(0, data.find('\0'));
}

bool passed_over(std::uint8_t type) {
    switch (type) {
        case rt::kDate:
        case rt::kCopiesLabel:
        case rt::kCopies:
        case rt::kBlindLabel:
        case rt::kBlindCopies:
        case rt::kDeliveryRecipients:
        case rt::kDeliverySender:
        case rt::kCopiesArea:
        case 39:  // labels of a delivery block
        case rt::kOutgoingCopies:
        case rt::kBlindCopiesOriginal:
            return true;
        default:
            return false;
    }
}

bool closes_delivery(std::uint8_t kind) {
    return kind == 7 || kind == 23 || kind == 31;
}

void write_field(Writer& w, const core::Record& r) {
    const core::RecordHeader& h = r.header;
    std::string_view text = r.text();
    if (h.kind & core::kKindHidden) {
        if (text.substr(0, kHiddenPrefix.size()) != kHiddenPrefix) return;
        std::string_view value = text.substr(kHiddenPrefix.size());
        // No header for an empty value, so no tag either: it would fall on
        // the next header.
        if (value.empty()) return;
        // A tag on a hidden field survives only when it is written out too.
        if (h.type >= rt::kFirstTag) w.smf.header(core::hid::kQbTag, std::to_string(h.type));
        w.smf.header(core::hid::kQbHidden, value);
        return;
    }
    std::size_t c = field_column(h);
    switch (h.type) {
        case rt::kHeadDivider:
            w.smf.header(core::hid::kQbHeadDiv, "x");
            return;
        case rt::kFootDivider:
            w.smf.header(core::hid::kQbFootDiv, "x");
            return;
        case rt::kTextArea:
            place_field(w, core::hid::kQbBody, text, c);
            return;
        case rt::kPrompt:
            place_field(w, core::hid::kQbPrompt, text, c);
            return;
        case rt::kAddressField:
            place_field(w, core::hid::kQbAddr, w.job.addresses.convert_text(text, w.ctx().status),
                        c);
            return;
        case rt::kChoice:
            place_field(w, core::hid::kQbText, choice_text(r), c);
            return;
        default:
            if (h.type >= rt::kFirstTag) w.smf.header(core::hid::kQbTag, std::to_string(h.type));
            place_field(w, core::hid::kQbText, text.empty() ? std::string_view(" ") : text, c);
    }
}

std::string divider(std::string_view middle) {
    std::string d(core::notice_text(core::notice::kDivider));
    d += ' ';
    d += middle;
    d += ' ';
    d += core::notice_text(core::notice::kDivider);
    return d;
}

// The records after the form name, in order, as body fields and o-qb headers.
void write_form(Writer& w) {
    if (w.has_class(cls::kForwarded)) {
        w.smf.begin_forwarded(w.ctx().forwarded);
        place_field(w, core::hid::kQbNb, divider(core::notice_text(core::notice::kOriginalMessage)),
                    1);
    }
    const NoteRecords& recs = w.records;
    std::size_t i = recs.find(rt::kFormName) + 1;
    while (i < recs.size()) {
        std::uint8_t type = recs.type(i);
        if (type == rt::kEndOfForm || type == rt::kEndOfForm2) break;
        if (type == rt::kForwardHistory) {
            // The delivery's records are passed over; its closing record is
            // then taken like any other.
            do ++i;
            while (i < recs.size() && !closes_delivery(recs[i].header.kind));
            continue;
        }
        if (!passed_over(type)) write_field(w, recs[i]);
        ++i;
    }
}

std::string date_value(const Writer& w, std::string_view note_date) {
    return smf_date_of_note_text(note_date, w.ctx().european, w.ctx().zone_text());
}

std::size_t find_either(const NoteRecords& r, std::uint8_t a, std::uint8_t b, std::size_t from,
                        std::size_t to) {
    std::size_t i = r.find(a, from, to);
    std::size_t j = r.find(b, from, to);
    return i < j ? i : j;
}

std::size_t required(std::size_t i) {
    if (i == kNotFound) core::raise_translation(core::terr::kDelivery);
    return i;
}

// The envelope of the section before a delivery's marker.
void write_section(Writer& w, std::size_t from, std::size_t to) {
    const NoteRecords& r = w.records;
    std::size_t recipients =
        required(find_either(r, rt::kRecipients, rt::kDeliveryRecipients, from, to));
    std::size_t author = required(find_either(r, rt::kAuthor, rt::kDeliverySender, from, to));
    std::size_t date = required(r.find(rt::kDate, from, to));
    std::size_t copies = r.find(rt::kCopies, from, to);
    std::size_t subject = r.find(rt::kSubject, from, to);
    std::size_t others = r.find(rt::kOtherHeaders, from, to);
    w.smf.header(core::hid::kTo, r.text(recipients));
    w.smf.header(core::hid::kFrom, r.text(author));
    w.smf.header(core::hid::kSender, r.text(author));
    if (copies != kNotFound) w.smf.header(core::hid::kCopiesTo, r.text(copies));
    if (subject != kNotFound && others == kNotFound) {
        w.smf.header(core::hid::kSubject, r.text(subject));
    }
    w.smf.header(core::hid::kDate, date_value(w, r.text(date)));
    if (others != kNotFound) w.smf.write_text(carried_header_lines(r.text(others)));
}

// One chunk per delivery marker; the chunks go out last first.
void write_deliveries(Writer& w) {
    const NoteRecords& r = w.records;
    std::size_t previous = 0;
    for (std::size_t marker = r.find(rt::kForwardHistory); marker != kNotFound;
         marker = r.find(rt::kForwardHistory, marker + 1)) {
        w.smf.new_chunk();
        std::size_t text = required(r.find(rt::kTextArea, marker + 1));
        std::size_t date = required(r.find(rt::kDate, marker + 1, text));
        std::size_t sender =
            required(find_either(r, rt::kDeliverySender, rt::kOldestSender, marker + 1, text));
        place_field(w, core::hid::kQbNb, divider(r.text(marker)), 1);
        place_field(w, core::hid::kQbText, r.text(text), 1);
        std::string resent = w.job.addresses.convert_text(r.text(sender), w.ctx().status);
        resent += " ; on ";
        resent += date_value(w, r.text(date));
        w.smf.header(core::hid::kReSentBy, resent);
        write_section(w, previous, marker);
        previous = marker;
    }
    w.smf.end_forwarded();
}

}  // namespace

void write_message(NoteJob& job) {
    std::uint32_t flags = 0;
    std::uint32_t body_offset = read_note_start(job, &flags);
    Writer w(job, job.ctx.width);
    classify(w, flags);
    write_envelope(w);
    collect_attachments(job.ctx, job.note, body_offset);
    write_attachments(job.ctx, job.note, job.parcel_dir, w.smf);
    write_form(w);
    if (w.has_class(cls::kForwarded)) write_deliveries(w);
    w.smf.write_text(w.body.finish());
}

}  // namespace qb::outbound
