/*
 * Copies a note's attachments out into parcel files, names them in the message's headers, and
 * removes parcel files that no finished message will use. collect_attachments must run first: it
 * records each entry's place in the context's slots, from which write_attachments copies the bytes
 * and where it stores the chosen names. parcel_files and delete_parcels then work from those slots
 * and the count of files created. clear_leftovers uses no context and finds its work in the two
 * directories.
 */
#include "outbound/parcels.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/files.h"
#include "core/header_table.h"
#include "core/note_name.h"
#include "core/pool.h"
#include "core/smf_items.h"
#include "core/translator_cli.h"
#include "mailtree/mailtree.h"
#include "outbound/date_text.h"
#include "platform/dos/path.h"

namespace qb::outbound {
namespace {

constexpr std::string_view kParcelTemp = ".TMP";
constexpr int kNameAttempts = 1000;

std::string temp_name(std::string_view name) {
    return std::string(name) + std::string(kParcelTemp);
}

// Eight hex digits that name no file yet, nor a temporary.
std::string fresh_parcel_name(std::string_view parcel_dir) {
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        char name[16];
        // Zero padding keeps the length at eight, which is_parcel_name relies on: draws of 0x1A
        // and 0xBEEF give 001ABEEF.
        std::snprintf(name, sizeof name, "%04X%04X", core::random_number(0x10000),
                      core::random_number(0x10000));
        // Parcels made earlier in the batch still sit under their temporary names, so a look at
        // the final name alone would take theirs as free.
        if (!dos::exists(core::join_path(parcel_dir, name)) &&
            !dos::exists(core::join_path(parcel_dir, temp_name(name))))
            return name;
    }
    core::raise_run_time(core::kErrDosCall);
}

bool is_parcel_name(std::string_view name) {
    if (name.size() != 8) return false;
    for (char c : name)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Cuts src to size - 1 bytes and always ends it with a NUL: 20 bytes into a 16-byte field keep 15.
// size must be at least 1, or size - 1 wraps.
void copy_name(char* dst, std::size_t size, std::string_view src) {
    std::size_t n = std::min(src.size(), size - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}

// The entry's bytes into its parcel file through a buffer of all the free
// pool, rounded down to 256 bytes; the pool is given back afterwards.
void copy_entry(OutContext& ctx, core::NoteReader& note, const AttachmentSlot& slot,
                core::File& parcel) {
    core::Pool& pool = core::work_pool();
    std::size_t mark = pool.mark();
    std::size_t size = pool.free_bytes() / 256 * 256;
    // 1000 free bytes round down to 768, but fewer than 256 to 0, and with an empty buffer the
    // loop below would never end.
    if (size == 0) core::raise_run_time(core::kErrPoolExhausted);
    char* buf = static_cast<char*>(pool.allocate_for_overwrite(size));
    note.cache().seek(note.file(), slot.data_offset, dos::Whence::kStart);
    std::uint32_t left = slot.length;
    while (left > 0) {
        // With a 768-byte buffer, an entry of 1000 bytes goes as 768 and 232; one of length 0
        // leaves an empty parcel file.
        std::size_t n = std::min<std::size_t>(left, size);
        ctx.status.stage(stage::kParcelRead);
        note.cache().read(note.file(), buf, n);
        ctx.status.stage(stage::kParcelWrite);
        core::write_exact(parcel, buf, n);
        left -= static_cast<std::uint32_t>(n);
    }
    pool.release(mark);
}

// Joins one field of all slots in slot order, so the n-th item of each of the three headers
// belongs to the same attachment.
template <std::size_t N>
std::string join_field(const OutContext& ctx, char (AttachmentSlot::*field)[N]) {
    std::string out;
    for (std::size_t i = 0; i < ctx.attachment_count; ++i) {
        if (i > 0) out += ',';
        out += ctx.attachments[i].*field;
    }
    return out;
}

}  // namespace

void collect_attachments(OutContext& ctx, core::NoteReader& note, std::uint32_t body_offset) {
    ctx.attachment_count = 0;
    std::uint64_t pos = core::NoteFileHeader::kSize;
    note.cache().seek(note.file(), static_cast<std::int64_t>(pos), dos::Whence::kStart);
    while (pos < body_offset) {
        if (ctx.attachment_count == kMaxAttachments) {
            core::raise_translation(core::terr::kTooManyAttachments);
        }
        ctx.status.stage(core::stage::kReadAttachmentHeader);
        std::uint64_t data = pos + core::AttachmentHeader::kSize;
        if (data > body_offset) core::raise_run_time(core::kErrDosCall);
        core::AttachmentHeader header = note.read_attachment_header();
        // The sum is 64 bits wide, so a huge length cannot wrap past this check. With data at 100
        // and body_offset 500, a length of 400 fits and ends the walk; 401 raises.
        if (data + header.length > body_offset) core::raise_run_time(core::kErrDosCall);
        AttachmentSlot& slot = ctx.attachments[ctx.attachment_count++];
        copy_name(slot.name, sizeof slot.name, header.name);
        copy_name(slot.date, sizeof slot.date, smf_date_of_file_time(header.time, ctx.zone_text()));
        slot.data_offset = static_cast<std::uint32_t>(data);
        slot.length = header.length;
        slot.time = header.time;
        pos = data + header.length;
        // Keeps the reader in step with pos, so that the next header is read from where the checks
        // assume it is.
        note.skip(header.length);
    }
}

void write_attachments(OutContext& ctx, core::NoteReader& note, std::string_view parcel_dir,
                       SmfWriter& writer) {
    if (ctx.attachment_count == 0) return;
    for (std::size_t i = 0; i < ctx.attachment_count; ++i) {
        AttachmentSlot& slot = ctx.attachments[i];
        ctx.status.stage(stage::kParcelOpen);
        std::string name = fresh_parcel_name(parcel_dir);
        copy_name(slot.parcel_name, sizeof slot.parcel_name, name);
        core::File parcel =
            core::create_temporary_file(core::join_path(parcel_dir, temp_name(name)));
        // Counted once the file exists but before it is filled, so that delete_parcels also finds
        // a parcel whose copy failed halfway.
        ++ctx.parcels_created;
        copy_entry(ctx, note, slot, parcel);
        ctx.status.stage(stage::kParcelWrite);
        // Set after the last write, since writing would change the file's time again.
        core::set_file_time(parcel, slot.time);
        core::close_file(parcel);  // flushed with its batch
    }
    writer.header(core::hid::kAttachment, join_field(ctx, &AttachmentSlot::parcel_name));
    writer.header(core::hid::kAttachmentName, join_field(ctx, &AttachmentSlot::name));
    writer.header(core::hid::kAttachmentDate, join_field(ctx, &AttachmentSlot::date));
}

std::vector<std::pair<std::string, std::string>> parcel_files(const OutContext& ctx,
                                                              std::string_view parcel_dir) {
    std::vector<std::pair<std::string, std::string>> out;
    // Goes by files created, not entries collected: a failure while copying the third of five
    // attachments lists three.
    for (std::size_t i = 0; i < ctx.parcels_created; ++i) {
        std::string_view name = ctx.attachments[i].parcel_name;
        out.emplace_back(core::join_path(parcel_dir, temp_name(name)),
                         core::join_path(parcel_dir, name));
    }
    return out;
}

void delete_parcels(const OutContext& ctx, std::string_view parcel_dir) {
    for (const auto& [temp, final_path] : parcel_files(ctx, parcel_dir)) core::delete_file(temp);
}

// A message temporary still there did not take its name: the parcel files
// it names, which may have taken theirs, go with it.
void clear_leftovers(std::string_view send_queue_dir, std::string_view parcel_dir) {
    for (const std::string& temp :
         core::reserved_temporaries(send_queue_dir, mailtree::kOutgoingTempPrefix)) {
        std::string text;
        try {
            text = core::read_whole_file(temp);
        } catch (const core::RunTimeError&) {
            continue;  // gone meanwhile, or no file: never read through
        }
        // The items are text read from a file, so only names of the form fresh_parcel_name makes
        // may lead to a delete.
        for (const std::string& item : core::attachment_items(text))
            if (is_parcel_name(item)) core::delete_file(core::join_path(parcel_dir, item));
        // Deleted last: until then it is the only record of which parcels under final names belong
        // to it, and a run cut short can start over from it.
        core::delete_file(temp);
    }
    std::vector<std::string> temps;
    core::FileSearch search;
    // Takes in every parcel temporary in the directory, even one of a batch under way, so this
    // must run before the first parcel is made. Names are gathered first and deleted once the
    // search is over, so the directory does not change beneath it.
    for (bool more = search.first(core::join_path(parcel_dir, "*" + std::string(kParcelTemp)));
         more; more = search.next()) {
        // 1A2B3C4D.TMP passes by the part before its dot; NOTES.TMP does not and stays.
        if (is_parcel_name(search.name().substr(0, search.name().find('.'))))
            temps.push_back(search.name());
    }
    for (const std::string& name : temps) core::delete_file(core::join_path(parcel_dir, name));
}

}  // namespace qb::outbound
