/*
 * Builds the members' copy of a message in one forward pass over the input. scan runs first and
 * settles where copying starts and which Send-to and Attachment records are replaced; rewrite then
 * alternates between copying stretches of input and writing the new headers. Both need the same
 * reader, because the scanned records point into its index.
 */
#include "tools/indrop3/rewrite.h"

#include "platform/dos/names.h"

namespace qb::indrop3 {
namespace {

constexpr std::size_t kWindow = 2560;

bool is_name_break(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// Copies and writes over the input, from a current position on.
class Writer {
  public:
    Writer(router::ByteSource& in, const Sink& out) : in_(in), out_(out) {}

    std::uint64_t position() const { return pos_; }
    void skip_to(std::uint64_t pos) { pos_ = pos; }
    bool ok() const { return ok_; }

    // A failure is sticky: once ok_ is false nothing more reaches the sink, so callers can go on
    // writing and test ok() at the end.
    void write(std::string_view text) {
        if (ok_ && !text.empty()) ok_ = out_(text);
    }
    // The input from the current position up to end.
    void copy_to(std::uint64_t end) {
        char buf[kWindow];
        while (ok_ && pos_ < end) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(end - pos_, kWindow));
            auto got = in_.read_at(pos_, buf, n);
            // A short read counts as a failure too, because end lies within the size taken at the
            // scan.
            if (!got || *got != n) {
                ok_ = false;
                return;
            }
            write({buf, n});
            pos_ += n;
        }
    }
    // The header's own name from the start of its line through the colon.
    std::string header_text(const router::HeaderRecord& h) {
        // Reads at the header's offset without moving pos_, so the caller still has to skip the
        // old header.
        std::string line(h.length, '\0');
        auto got = in_.read_at(h.offset, line.data(), line.size());
        if (!got || *got != line.size()) {
            ok_ = false;
            return {};
        }
        std::size_t colon = line.find(':');
        // Without a colon the first line of the header serves as its name, and a colon is added.
        if (colon == std::string::npos) {
            line = line.substr(0, line.find_first_of("\r\n"));
            return line + ": ";
        }
        return line.substr(0, colon + 1) + " ";
    }

  private:
    router::ByteSource& in_;
    const Sink& out_;
    std::uint64_t pos_ = 0;
    bool ok_ = true;
};

void write_members(Writer& w, std::string_view header, const std::vector<std::string>& members) {
    w.write(header);
    // column is the 1-based column of the next character. After a header of 12 characters it is
    // 13, so an item of 67 still fits (13 + 67 = 80) and ends in column 79. An item too long for
    // any line is written whole on a line of its own.
    std::size_t column = header.size() + 1;
    for (std::size_t i = 0; i < members.size(); ++i) {
        std::string item = members[i];
        if (i + 1 < members.size()) item += ", ";
        if (column + item.size() > kLineWidth) {
            w.write("\n ");
            column = 2;
        }
        w.write(item);
        column += item.size();
    }
    w.write("\n");
}

void write_names(Writer& w, std::string_view header, const std::vector<std::string>& names) {
    w.write(header);
    std::size_t column = header.size() + 1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The 2 stands for the comma and blank, counted even after the last name. From column 13,
        // six names of 8 characters fit and the seventh wraps, since 73 + 10 exceeds 80.
        if (column + names[i].size() + 2 > kLineWidth) {
            w.write("\n ");
            column = 2;
        }
        w.write(names[i]);
        if (i + 1 < names.size()) w.write(", ");
        column += names[i].size() + 2;
    }
    w.write("\n");
}

// Leading control bytes (the router's copies begin with 03h 0Ah) and a
// version line are not copied.
std::uint64_t first_header_byte(router::ByteSource& in) {
    char buf[kWindow];
    auto got = in.read_at(0, buf, sizeof buf);
    if (!got) return 0;
    const std::string_view head(buf, *got);
    std::size_t p = 0;
    while (p < head.size() && static_cast<unsigned char>(head[p]) < 0x20 && head[p] != '\r' &&
           head[p] != '\n')
        ++p;
    // A line end is skipped only after control bytes. For 03h 0Ah and then SMF-70 with its line
    // feed, p goes from 1 to 2, and past the version line to 9.
    if (p > 0) {
        if (head.substr(p, 2) == "\r\n")
            p += 2;
        else if (head.substr(p, 1) == "\n")
            p += 1;
    }
    if (dos::to_upper(head.substr(p, 4)) == "SMF-") {
        const std::size_t lf = head.find('\n', p);
        // A version line longer than the window is left to be copied.
        if (lf != std::string_view::npos) p = lf + 1;
    }
    return p;
}

}  // namespace

std::vector<std::string> attachment_names(std::string_view value) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < value.size()) {
        while (i < value.size() && is_name_break(value[i])) ++i;
        const std::size_t start = i;
        while (i < value.size() && !is_name_break(value[i])) ++i;
        // Runs of separators yield no empty names, and a trailing one leaves start at the end of
        // the value.
        if (i > start) names.emplace_back(value.substr(start, i - start));
    }
    return names;
}

ScannedMessage scan(router::MessageReader& reader) {
    ScannedMessage m;
    router::ByteSource* in = reader.source();
    if (in == nullptr) {
        m.result = Scan::kNoHeaderEnd;
        return m;
    }
    m.size = in->size();
    m.start = first_header_byte(*in);
    for (const router::HeaderRecord& h : reader.headers()) {
        // Copying begins at m.start, so a record before it must not be chosen for replacement.
        if (h.offset < m.start) continue;
        // The first header of each kind wins; later duplicates are copied as they stand.
        if (h.code == router::kHeaderSendTo && m.send_to == nullptr) m.send_to = &h;
        if (h.code == router::kHeaderAttachment && m.attachment == nullptr) m.attachment = &h;
    }
    if (m.attachment != nullptr) {
        auto value = reader.read_value(*m.attachment);
        if (!value) {
            m.result = Scan::kNoHeaderEnd;
            return m;
        }
        m.attachments = attachment_names(*value);
        if (m.attachments.size() > kMaxAttachments) m.result = Scan::kTooManyAttachments;
    }
    return m;
}

bool rewrite(router::MessageReader& reader, const ScannedMessage& message,
             const std::vector<std::string>& members, const std::vector<std::string>& new_names,
             const Sink& out) {
    // A count mismatch is refused before anything is written.
    if (reader.source() == nullptr || new_names.size() != message.attachments.size()) return false;
    Writer w(*reader.source(), out);
    w.write(kVersionLine);
    w.skip_to(message.start);
    const auto send_to = [&] {
        // With no Send-to in the input, a new one is written at the current position, and no input
        // is skipped.
        if (message.send_to == nullptr) {
            write_members(w, kNewSendTo, members);
            return;
        }
        w.copy_to(message.send_to->offset);
        write_members(w, w.header_text(*message.send_to), members);
        w.skip_to(message.send_to->end());
    };
    const auto attachment = [&] {
        if (message.attachment == nullptr) return;
        w.copy_to(message.attachment->offset);
        write_names(w, w.header_text(*message.attachment), new_names);
        w.skip_to(message.attachment->end());
    };
    // The header that stands first in the input must be handled first, because the position has to
    // move forward. With Attachment at 40 to 60 and Send-to at 100 to 130, the pass copies up to
    // 40, writes the names, copies 60 to 100, writes the members and goes on from 130. In the
    // reverse order, skipping to 60 would step back and copy the old Send-to as well.
    if (message.send_to == nullptr ||
        (message.attachment != nullptr && message.send_to->offset < message.attachment->offset)) {
        send_to();
        attachment();
    } else {
        attachment();
        send_to();
    }
    w.copy_to(message.size);
    return w.ok();
}

}  // namespace qb::indrop3
