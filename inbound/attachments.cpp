/*
 * Copies the files a message names as attachments into the note being written, each as a header
 * followed by its data, and later writes the record that lists their names. Attaching checks that
 * the lists of files, names and dates agree, then handles one file at a time. Along the way it
 * advances the body offset in the shared context and collects the stored names and parcel names
 * there. The names record is built from that collection, so attaching has to come first.
 */
#include "inbound/attachments.h"

#include <algorithm>
#include <limits>

#include "core/header_table.h"
#include "core/smf_date.h"
#include "core/smf_items.h"
#include "core/translator_cli.h"

namespace qb::inbound {
namespace {

using core::ParsedHeader;
namespace hid = core::hid;
namespace terr = core::terr;

// The length of a DOS 8.3 name with its dot.
constexpr std::size_t kMaxParcelName = 12;
constexpr int kBadAttachmentDate = 46;
constexpr std::size_t kChunkUnit = 256;

// Items past the limit are ignored. Two lists that both exceed it therefore count as equal,
// whatever their real lengths.
std::size_t capped_count(std::string_view value) {
    return std::min(core::item_count(value), kMaxAttachments);
}

// The largest chunk the pool allows, a multiple of 256 bytes.
std::size_t chunk_size() {
    // Rounds down: 1000 free bytes give 768. Fewer than 256 give 0, which must raise, as a chunk
    // of no bytes would keep the copy loop from ever ending.
    std::size_t n = core::work_pool().free_bytes() / kChunkUnit * kChunkUnit;
    if (n == 0) core::raise_run_time(core::kErrPoolExhausted);
    return n;
}

// `time` counts only when own_time is false; otherwise the file's own time goes into the header.
struct Source {
    std::string path;
    std::string stored_name;
    bool own_time = true;
    core::FileTime time;
};

void grow_offset(Context& c, std::uint64_t n) {
    // Added in 64 bits so that a sum too large for the 32-bit offset is seen before it is
    // narrowed; the offset then stays as it was.
    std::uint64_t next = c.body_offset + n;
    if (next > std::numeric_limits<std::uint32_t>::max()) core::raise_run_time(core::kErrDosCall);
    c.body_offset = static_cast<std::uint32_t>(next);
}

// Takes the largest chunk the pool can give and hands it back on success and failure alike. With a
// chunk of 256, a length of 600 goes in pieces of 256, 256 and 88; a length of 0 writes nothing.
void copy_data(Context& c, core::NoteWriter& out, core::File& in, std::uint64_t length) {
    core::Pool& pool = core::work_pool();
    std::size_t mark = pool.mark();
    std::size_t size = chunk_size();
    char* chunk = static_cast<char*>(pool.allocate(size));
    try {
        for (std::uint64_t left = length; left > 0;) {
            std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, size));
            c.status.stage(stage::kAttachmentRead);
            core::read_exact(in, chunk, n);
            out.write_bytes(chunk, n, stage::kAttachmentWrite, false);
            grow_offset(c, n);
            left -= n;
        }
    } catch (...) {
        pool.release(mark);
        throw;
    }
    pool.release(mark);
}

void copy_into_note(Context& c, core::NoteWriter& out, const Source& s) {
    c.status.stage(stage::kAttachmentOpen);
    core::File in = core::open_read(s.path);
    try {
        c.status.stage(stage::kAttachmentHeaderBuild);
        core::AttachmentHeader header;
        // The header goes out ahead of the data, so the length is taken first, and exactly that
        // many bytes are then copied. It must fit the header's 32-bit field.
        std::uint64_t length = core::file_length(in);
        if (length > std::numeric_limits<std::uint32_t>::max()) {
            core::raise_run_time(core::kErrDosCall);
        }
        header.length = static_cast<std::uint32_t>(length);
        header.time = s.own_time ? core::file_time(in) : s.time;
        header.name = s.stored_name;
        out.write_attachment_header(header, stage::kAttachmentHeaderWrite);
        grow_offset(c, core::AttachmentHeader::kSize);
        copy_data(c, out, in, length);
    } catch (...) {
        core::close_file(in);
        throw;
    }
    core::close_file(in);
}

// Raises the count but leaves stored_names alone: fill_attachment_names() adds this name itself.
// The original is thus first in the attachment area and last in the names record.
void attach_original(Context& c, core::NoteWriter& out) {
    Source s;
    s.path = core::join_path(c.mailbox_dir, c.current_file);
    s.stored_name = std::string(core::notice_text(core::notice::kOriginalFile));
    copy_into_note(c, out, s);
    ++c.attachment_count;
}

// The parcel file named by an Attachment item; a name that would reach
// outside the parcel directory is not opened and counts as missing.
std::string parcel_path(Context& c, std::string_view item) {
    // Cut before it is checked, so the name tested is the very one opened: LONGPARCELNAME.TXT is
    // looked for as LONGPARCELNA.
    std::string_view name = item.substr(0, kMaxParcelName);
    c.status.stage(stage::kAttachmentOpen);
    if (!plain_parcel_name(name)) core::raise_run_time(core::kErrFileNotFound);
    return core::join_path(c.run->parcel_dir, name);
}

core::FileTime attachment_time(Context& c, std::string_view item, const ParsedHeader* h) {
    core::DateReading d = core::read_date(item, c.european);
    if (!d.valid) fail_at(c, kBadAttachmentDate, h);
    return d.dos;
}

}  // namespace

bool plain_parcel_name(std::string_view name) {
    // Two dots in a row are refused anywhere, even in A..B. The batch puts names to this same test
    // before it deletes parcel files.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    return !dos::holds_path_syntax(name);
}

// For example C:\docs\my report.final.txt loses its path, becomes MY~REPORT.FINAL.TXT and is
// stored as RT.FINAL.TXT. Keeping the end rather than the start saves the extension. An item
// ending in a backslash has nothing left and fails the second check.
std::string safe_stored_name(Context& c, std::string_view item, const ParsedHeader* h) {
    if (item.empty()) fail_at(c, terr::kAttachmentNameEmpty, h);
    std::size_t slash = item.rfind('\\');
    if (slash != std::string_view::npos) item.remove_prefix(slash + 1);
    std::string name;
    for (char ch : item) {
        auto u = static_cast<unsigned char>(ch);
        bool bad = u < '!' || u > '~' ||
                   std::string_view("\"*/:;<=>?[]").find(ch) != std::string_view::npos;
        name += bad ? '~' : dos::fold_upper(ch);
    }
    if (name.empty()) fail_at(c, terr::kAttachmentNameEmpty2, h);
    if (name.size() > kMaxParcelName) name.erase(0, name.size() - kMaxParcelName);
    return name;
}

void attach_files(Context& c, core::NoteWriter& out) {
    if (c.overflowing()) attach_original(c, out);
    const ParsedHeader* files = plain(c, hid::kAttachment);
    const ParsedHeader* names = plain(c, hid::kAttachmentName);
    const ParsedHeader* dates = plain(c, hid::kAttachmentDate);
    if (files == nullptr) {
        // Names or dates with no files to belong to are an error; a message with none of the three
        // simply has no parcels.
        if (names != nullptr || dates != nullptr) c.status.fail(terr::kAttachments);
        return;
    }
    std::size_t n = capped_count(files->value);
    if (names != nullptr && capped_count(names->value) != n)
        fail_at(c, terr::kAttachmentCounts, names);
    // A wrong number of names always fails, but a wrong number of dates does so only under
    // strictness. Otherwise the whole date list is dropped: with three files and two dates, the
    // three files keep their own times.
    if (dates != nullptr && capped_count(dates->value) != n) {
        if (c.attachment_date_strictness != 0) fail_at(c, terr::kAttachmentCounts, dates);
        dates = nullptr;
    }
    core::ItemCursor file_items(files->value);
    core::ItemCursor name_items(names != nullptr ? names->value : std::string_view());
    core::ItemCursor date_items(dates != nullptr ? dates->value : std::string_view());
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view file = file_items.next().value_or(std::string_view());
        Source s;
        s.path = parcel_path(c, file);
        // With no names header the parcel's own name is stored, cut to 12 characters but not
        // otherwise changed.
        s.stored_name = names != nullptr
                            ? safe_stored_name(c, name_items.next().value_or(""), names)
                            : std::string(file.substr(0, kMaxParcelName));
        if (dates != nullptr) {
            s.own_time = false;
            s.time = attachment_time(c, date_items.next().value_or(""), dates);
        }
        copy_into_note(c, out, s);
        // Noted only after the copy has succeeded. The parcel name is cut as it was for opening,
        // so it names the file that was really read.
        c.stored_names.push_back(s.stored_name);
        c.parcel_files.emplace_back(file.substr(0, kMaxParcelName));
        ++c.attachment_count;
    }
}

void fill_attachment_names(Builder& b, core::Record& r) {
    Context& c = b.c;
    const ParsedHeader* used = plain(c, hid::kAttachmentName);
    if (used == nullptr) used = plain(c, hid::kAttachment);
    if (used == nullptr && !c.overflowing()) c.status.fail(terr::kAttachments);
    std::string text;
    // Each name is followed by a blank, the last one too, so the text for two files reads "A.TXT
    // B.TXT " and the original's name can be appended directly.
    for (const std::string& name : c.stored_names) text.append(name).append(" ");
    if (c.overflowing()) text.append(core::notice_text(core::notice::kOriginalFile));
    r.set_text(text);
    b.write(r, used);
}

}  // namespace qb::inbound
