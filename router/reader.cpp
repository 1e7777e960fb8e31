/*
 * Walks through the message files of one directory and turns each into a header index, a sender,
 * and lists of recipients, failed addresses and attachments. next_message() picks the file; load()
 * opens it, records the header lines as offsets and lengths, and then fetches single values by
 * positioned reads on a ByteSource. Of the body just the offset is kept. The lists are appended
 * to, so release() has to come between two messages, and the source must stay open while values or
 * the body are still to be read.
 */
#include "router/reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/dos/names.h"

namespace qb::router {

namespace {

constexpr std::size_t kMaxLine = 527;
// Beyond this many header lines a message is refused rather than indexed:
// the index must stay small whatever a file holds.
constexpr std::size_t kMaxHeaders = 8192;
constexpr std::size_t kMaxHeaderName = 63;

struct NamedCode {
    std::string_view name;
    HeaderCode code;
};
// The control line is written without a colon; header_code() gets its one-byte name by cutting at
// the line end.
constexpr std::array<NamedCode, 13> kHeaderNames = {{
    {"To", kHeaderTo},
    {"From", kHeaderFrom},
    {"Copies-to", kHeaderCopiesTo},
    {"Bcc", kHeaderBcc},
    {"Sender", kHeaderSender},
    {"Send-to", kHeaderSendTo},
    {"Attachment", kHeaderAttachment},
    {"MCB-Options", kHeaderMcbOptions},
    {"Re-sent-by", kHeaderResentBy},
    {"\x03", kHeaderControl},
    {"SMF-64", kHeaderSmf64},
    {"SMF-70", kHeaderSmf70},
    {"SMF-71", kHeaderSmf71},
}};

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_blank_line(std::string_view line) {
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// A file of at most this size is read whole at its first read, and every
// later read (one per header and destination) is served from memory.
constexpr std::uint64_t kReadWhole = 256 * 1024;

// The size given at construction decides how reads are served: small files from memory, larger
// ones from the file itself. In the second case pos_ mirrors the file pointer, so consecutive
// reads need no seek.
class FileSource : public ByteSource {
  public:
    FileSource(qb::dos::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

    qb::dos::Result<std::size_t> read_at(std::uint64_t pos, void* buf, std::size_t n) override {
        if (size_ <= kReadWhole) return read_held(pos, buf, n);
        if (pos != pos_) {
            auto moved = file_.seek(static_cast<std::int64_t>(pos), qb::dos::Whence::kStart);
            if (!moved) return qb::dos::fail<std::size_t>(moved.error());
            pos_ = pos;
        }
        auto got = file_.read(buf, n);
        if (!got) return got;
        pos_ += *got;
        return got;
    }
    std::uint64_t size() const override { return size_; }

  private:
    qb::dos::Result<std::size_t> read_held(std::uint64_t pos, void* buf, std::size_t n) {
        if (!held_) {
            std::string bytes(static_cast<std::size_t>(size_), '\0');
            if (pos_ != 0) {
                auto moved = file_.seek(0, qb::dos::Whence::kStart);
                if (!moved) return qb::dos::fail<std::size_t>(moved.error());
            }
            auto got = file_.read(bytes.data(), bytes.size());
            if (!got) return got;
            // If fewer bytes arrived than the length promised, the held text shrinks to them; a
            // later read beyond that comes back short, which read_value() and copy_range() treat
            // as a failure.
            bytes.resize(*got);
            held_ = std::move(bytes);
        }
        if (pos >= held_->size()) return std::size_t{0};
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, held_->size() - pos));
        std::memcpy(buf, held_->data() + pos, take);
        return take;
    }

    qb::dos::File file_;
    std::uint64_t size_;
    std::uint64_t pos_ = 0;
    std::optional<std::string> held_;
};

// Lines of at most kMaxLine bytes, as a C line read with a 528-byte buffer
// returns them: a longer line comes back in pieces.
class LineReader {
  public:
    explicit LineReader(ByteSource& source) : source_(source) {}

    // False at the end of the file or on a read error (see failed()).
    bool next(std::string& line) {
        line.clear();
        // A line of 600 bytes comes back as 527 and then 73. The line feed is part of the result,
        // and a last line without one is still returned.
        while (line.size() < kMaxLine) {
            if (at_ == filled_ && !refill()) break;
            const std::size_t want = std::min(filled_ - at_, kMaxLine - line.size());
            const char* start = buffer_.data() + at_;
            const void* lf = std::memchr(start, '\n', want);
            const std::size_t take =
                lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - start) + 1 : want;
            line.append(start, take);
            at_ += take;
            position_ += take;
            if (lf) break;
        }
        return !line.empty();
    }
    std::uint64_t position() const { return position_; }
    bool failed() const { return failed_; }

  private:
    bool refill() {
        // Runs when the buffer is used up; position_ is then also the offset of the next byte to
        // fetch.
        auto got = source_.read_at(position_, buffer_.data(), buffer_.size());
        if (!got) failed_ = true;
        if (!got || *got == 0) return false;
        filled_ = *got;
        at_ = 0;
        return true;
    }

    ByteSource& source_;
    std::array<char, 8192> buffer_{};
    std::size_t at_ = 0, filled_ = 0;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace

HeaderCode header_code(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && is_blank(line[i])) ++i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    while (i < line.size() && is_blank(line[i])) ++i;
    // Blanks and handling digits are gone by now, so 242Send-to: x leaves Send-to: x. The name
    // ends at the colon, or at the line end when there is none.
    std::string_view name = line.substr(i);
    name =
        name.substr(0, name.find_first_of(name.find(':') != std::string_view::npos ? ":" : "\r\n"));
    while (!name.empty() && is_blank(name.back())) name.remove_suffix(1);
    if (name.empty() || name.size() > kMaxHeaderName) return kHeaderOther;
    for (const NamedCode& known : kHeaderNames) {
        if (qb::dos::same_name(known.name, name)) return known.code;
    }
    return kHeaderOther;
}

qb::dos::Result<std::size_t> MemorySource::read_at(std::uint64_t pos, void* buf, std::size_t n) {
    // Reading at or past the end gives 0 bytes, not an error. The source holds a view, so the
    // bytes must outlive it.
    if (pos >= bytes_.size()) return std::size_t{0};
    const std::size_t take = std::min<std::uint64_t>(n, bytes_.size() - pos);
    std::memcpy(buf, bytes_.data() + pos, take);
    return take;
}

MessageReader::MessageReader(EventLog& log, std::string source_name, std::string message_dir,
                             std::string parcel_dir)
    : log_(log),
      source_name_(std::move(source_name)),
      message_dir_(std::move(message_dir)),
      parcel_dir_(std::move(parcel_dir)) {}

std::string MessageReader::message_path() const {
    return qb::dos::join_path(message_dir_, current_file_);
}

bool MessageReader::next_message() {
    qb::dos::Error err;
    if (!searching_) {
        searching_ = true;
        // Set before first(), so that entries passed over in the very first step are reported too.
        report_passed_over(log_, search_, message_dir_);
        err = search_.first(qb::dos::join_path(message_dir_, "*."), 0);
        // A source directory that has gone is worth a word; an empty one is not.
        if (err == qb::dos::kPathNotFound) log_.raise(kCantOpenFile, {message_dir_});
    } else {
        err = search_.next();
    }
    // Such names are skipped within the same call, so one of them does not end the walk through
    // the directory.
    while (err == qb::dos::kOk && qb::dos::holds_path_syntax(search_.entry().name))
        err = search_.next();
    if (err != qb::dos::kOk) return false;
    current_file_ = qb::dos::to_lower(search_.entry().name);
    // The old identity belongs to the file opened before; it stays empty until this one is opened.
    identity_.clear();
    return true;
}

// The result is false in each case, so a caller can raise the event and fail in one statement.
bool MessageReader::reject(int event, std::string_view arg) {
    if (event == kNoMemory) {
        log_.raise(kNoMemory);
    } else {
        log_.raise(event, {arg});
    }
    return false;
}

void report_passed_over(EventLog& log, qb::dos::Search& search, const std::string& dir) {
    // dir is copied because the callback runs after this function has returned; log is held by
    // reference and must live as long as the search can call back.
    search.on_passed_over([&log, dir](const qb::dos::PassedOver& p) {
        log.raise(kPassedOver, {qb::dos::join_path(dir, qb::dos::to_lower(p.name)),
                                qb::dos::entry_kind_name(p.kind)});
    });
}

OpenedSource open_source(std::string_view path) {
    OpenedSource out;
    auto file = qb::dos::open(path, qb::dos::kRead | qb::dos::kDenyNone);
    if (!file) return out;
    out.opened = true;
    // Taken before the file is moved into its FileSource below.
    out.identity = file->identity();
    auto length = file->length();
    if (length) out.source = std::make_unique<FileSource>(std::move(*file), *length);
    return out;
}

bool MessageReader::open_current() {
    const std::string path = message_path();
    OpenedSource opened = open_source(path);
    if (!opened.source) return reject(opened.opened ? kCantReadFile : kCantOpenFile, path);
    source_ = std::move(opened.source);
    identity_ = std::move(opened.identity);
    return true;
}

bool MessageReader::load() {
    return open_current() && load_from(std::move(source_));
}

bool MessageReader::load_attachments() {
    return open_current() && index_headers() && collect_attachments();
}

bool MessageReader::load_from(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    if (!index_headers()) return false;
    if (!collect_recipients() || !collect_attachments()) return false;
    // recipients_ holds the well-formed addresses alone, so a message whose addresses are all
    // invalid is rejected here too.
    if (recipients_.empty()) return reject(kNoRecipients, message_path());
    if (!find_sender()) return reject(kNoSender, message_path());
    return true;
}

bool MessageReader::inspect_from(std::unique_ptr<ByteSource> source) {
    source_ = std::move(source);
    if (!source_ || !index_headers()) return false;
    // The three results are ignored: a list that fails keeps what it got so far, and the message
    // is still shown.
    collect_recipients();
    collect_attachments();
    find_sender();
    return true;
}

bool MessageReader::append_header(const HeaderRecord& h) {
    if (headers_.size() >= kMaxHeaders) return false;
    headers_.push_back(h);
    return true;
}

// Reads up to the first blank line and keeps each header pending until the next one begins,
// because continuation lines still add to its length. A first line of 8 bytes with a continuation
// of 4 gives a record of length 12. A file that ends before a blank line is rejected.
bool MessageReader::index_headers() {
    LineReader lines(*source_);
    std::string line;
    std::optional<HeaderRecord> pending;
    std::uint64_t pending_length = 0;
    bool resent_ended = false;
    const auto flush_pending = [&]() -> int {
        if (!pending) return 0;
        if (pending_length > 0xFFFF) return kCantReadFile;  // beyond the 16-bit length
        pending->length = static_cast<std::uint16_t>(pending_length);
        if (!append_header(*pending)) return kNoMemory;
        pending.reset();
        return 0;
    };
    while (true) {
        if (!lines.next(line)) return reject(kCantReadFile, message_path());
        if (is_blank_line(line)) break;
        if (is_blank(line[0])) {
            // Ahead of the first header there is nothing to continue; the count is then
            // overwritten as soon as a header starts.
            pending_length += line.size();
            continue;
        }
        // Re-sent-by is the last header indexed. What follows its continuations is skipped up to
        // the blank line below, and write_headers() relies on this when it leaves everything from
        // Re-sent-by on to copy_rest().
        if (pending && pending->code == kHeaderResentBy) {
            resent_ended = true;
            break;
        }
        if (const int e = flush_pending()) return reject(e, message_path());
        // position() is already past the line, so the length is taken off: a line of 20 bytes that
        // ends at 120 starts at 100.
        pending = HeaderRecord{header_code(line), 0, lines.position() - line.size()};
        pending_length = line.size();
    }
    if (const int e = flush_pending()) return reject(e, message_path());
    while (resent_ended) {
        if (!lines.next(line)) return reject(kCantReadFile, message_path());
        if (is_blank_line(line)) break;
    }
    body_offset_ = lines.position();
    return true;
}

std::optional<std::string> MessageReader::read_value(const HeaderRecord& header) {
    std::string text(header.length, '\0');
    auto got = source_->read_at(header.offset, text.data(), text.size());
    // Fewer bytes than indexed count as a failure, just like a missing colon.
    const std::size_t colon = got && *got == text.size() ? text.find(':') : std::string::npos;
    if (colon == std::string::npos) {
        log_.raise(kCantReadFile, {current_file_});
        return std::nullopt;
    }
    return text.substr(colon + 1);
}

const HeaderRecord* MessageReader::first_header(HeaderCode code) const {
    for (const HeaderRecord& h : headers_) {
        // The pointer leads into headers_ and holds until that vector changes.
        if (h.code == code) return &h;
    }
    return nullptr;
}

bool MessageReader::add_addresses(const HeaderRecord& h) {
    const auto value = read_value(h);
    if (!value) return false;
    Tokenizer tokens(*value);
    while (auto token = tokens.next()) {
        MailAddress a = parse_address(*token);
        // An invalid address does not reject the message by itself: it joins failed_, from which
        // the notice to the sender is made.
        insert_by_workgroup(a.invalid ? failed_ : recipients_, std::move(a));
    }
    return true;
}

bool MessageReader::collect_recipients() {
    // Send-to replaces the other three headers. The copies carry one that names their own
    // recipients, so a later hop does not serve everyone in To and Copies-to again.
    if (const HeaderRecord* send_to = first_header(kHeaderSendTo)) return add_addresses(*send_to);
    for (HeaderCode code : {kHeaderTo, kHeaderCopiesTo, kHeaderBcc}) {
        const HeaderRecord* h = first_header(code);
        if (h && !add_addresses(*h)) return false;
    }
    return true;
}

bool MessageReader::collect_attachments() {
    const HeaderRecord* h = first_header(kHeaderAttachment);
    if (!h) return true;
    const auto value = read_value(*h);
    if (!value) return false;
    Tokenizer tokens(*value);
    std::uint16_t number = 0;
    while (auto token = tokens.next()) {
        // Numbers start at 1. The token is stored unchecked; routing.cpp tests it with
        // is_dos_file_name() before it becomes part of a path.
        attachments_.push_back(AttachmentRecord{++number, std::move(*token), {}});
    }
    return true;
}

bool MessageReader::find_sender() {
    const HeaderRecord* h = first_header(kHeaderSender);
    // The next header is tried when one is absent, not when it is malformed: a Sender that cannot
    // be parsed is not replaced by From.
    if (!h) h = first_header(kHeaderFrom);
    if (!h) h = first_header(kHeaderResentBy);
    if (!h) return false;
    auto value = read_value(*h);
    if (!value) return false;
    if (h->code == kHeaderResentBy) {
        // The address is the text before the semicolon; without a semicolon there is no sender.
        const std::size_t semicolon = value->find(';');
        if (semicolon == std::string::npos) return false;
        value->resize(semicolon);
    }
    Tokenizer tokens(*value);
    const auto token = tokens.next();
    if (!token) return false;
    sender_ = parse_address(*token);
    // An invalid sender stays stored, so inspect_from() can still show it, while load_from()
    // rejects the message.
    return !sender_->invalid;
}

// The directory search, the current name and the identity survive, so next_message() goes on from
// the same place.
void MessageReader::release() {
    source_.reset();
    body_offset_ = 0;
    sender_.reset();
    recipients_.clear();
    failed_.clear();
    attachments_.clear();
    headers_.clear();
}

}  // namespace qb::router
