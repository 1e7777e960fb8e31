/*
 * Turns one message into a plain Summary by running the router's MessageReader over it.
 * summarise_file opens the path and passes the source on; summarise gives it to the reader, then
 * copies out addresses, attachment files and, on request, the raw header lines. A failure to open
 * or index the message ends the work early and is told in Summary::problem, with the fields filled
 * so far left in place.
 */
#include "queue/summary.h"

#include <algorithm>

#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "router/routing.h"

namespace qb::queue {

namespace {

// However large a header block is, a listing shows no more of it than this.
constexpr std::uint64_t kMaxHeaderBytes = 1 << 20;
constexpr std::size_t kBlock = 8192;

// A line may cross a block border, so the unfinished one carries over to the next read; a failed
// or empty read ends the loop with what was gathered. With end = 88 a single read of 88 bytes is
// asked for; past 1048576 bytes the list stops and "..." is added.
std::vector<std::string> read_header_lines(router::ByteSource& source, std::uint64_t end) {
    std::vector<std::string> lines;
    std::string line;
    std::string block(kBlock, '\0');
    const std::uint64_t stop = std::min(end, kMaxHeaderBytes);
    for (std::uint64_t pos = 0; pos < stop;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, stop - pos));
        auto got = source.read_at(pos, block.data(), want);
        if (!got || *got == 0) break;
        pos += *got;
        for (std::size_t i = 0; i < *got; ++i) {
            if (block[i] == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(std::move(line));
                line.clear();
            } else {
                line += block[i];
            }
        }
    }
    if (!line.empty()) lines.push_back(std::move(line));
    // The blank line that ends the block is no header.
    while (!lines.empty() && lines.back().find_first_not_of(" \t\r") == std::string::npos) {
        lines.pop_back();
    }
    if (end > stop) lines.push_back("...");
    return lines;
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    qb::dos::Search search;
    if (search.first(path, 0) != qb::dos::kOk) return std::nullopt;
    return search.entry().size;
}

void add_recipients(Summary& s, const std::vector<router::MailAddress>& list,
                    const router::Router* r) {
    for (const router::MailAddress& a : list) {
        Recipient rec{a.text, !a.invalid, true};
        // An address that did not parse keeps destination true, so it carries one complaint and
        // not two.
        if (rec.parsed && r != nullptr) rec.destination = !lookup_destination(*r, a).dir.empty();
        s.recipients.push_back(std::move(rec));
    }
}

// Why the router would refuse the message, in the order of its checks.
std::string refusal(router::MessageReader& reader) {
    if (reader.recipients().empty()) return "no recipients it can parse";
    if (!reader.sender() || reader.sender()->invalid) return "no sender";
    return "";
}

}  // namespace

Summary summarise(std::unique_ptr<router::ByteSource> source, const SummaryOptions& options) {
    Summary s;
    if (!source) {
        s.problem = "cannot be read";
        return s;
    }
    s.size = source->size();
    // The reader takes the source over below, so this reference is the way back to the bytes for
    // the header lines. It is used only while the reader still holds them, before release().
    router::ByteSource& bytes = *source;
    static router::EventLog silent{router::EventLog::Console{}};
    router::MessageReader reader(silent, "", "", options.parcel_dir);
    s.indexed = reader.inspect_from(std::move(source));
    if (!s.indexed) {
        s.problem = "its header block cannot be read";
        return s;
    }
    s.body_offset = reader.body_offset();
    if (options.headers) s.headers = read_header_lines(bytes, s.body_offset);
    if (reader.sender()) s.sender = reader.sender()->text;
    add_recipients(s, reader.recipients(), options.router);
    add_recipients(s, reader.failed(), options.router);
    for (const router::AttachmentRecord& a : reader.attachments()) {
        Attachment att{a.parcel_name, "", std::nullopt};
        // A name that is no plain DOS file name is not joined to the directory: its path stays
        // empty and its size unset.
        if (qb::dos::is_dos_file_name(a.parcel_name) && !options.parcel_dir.empty()) {
            att.path = qb::dos::join_path(options.parcel_dir, a.parcel_name);
            att.size = file_size(att.path);
        }
        s.attachments.push_back(std::move(att));
    }
    if (options.router_reads) s.problem = refusal(reader);
    reader.release();
    return s;
}

Summary summarise_file(const std::string& path, const SummaryOptions& options) {
    return summarise(router::open_source(path).source, options);
}

}  // namespace qb::queue
