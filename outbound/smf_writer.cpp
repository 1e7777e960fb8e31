#include "outbound/smf_writer.h"

#include <array>
#include <cstring>
#include <string>

#include "core/header_table.h"
#include "core/message.h"
#include "outbound/line_break.h"

namespace qb::outbound {

void ByteSink::grow(std::size_t more) {
    std::size_t capacity = capacity_ * 2 > size_ + more ? capacity_ * 2 : size_ + more;
    auto data = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
}

void SmfWriter::write_text(std::string_view text) {
    while (!text.empty()) {
        std::size_t lf = text.find('\n');
        write_piece(text.substr(0, lf));
        if (lf == std::string_view::npos) return;
        emit("\r\n");
        column_ = 0;
        text.remove_prefix(lf + 1);
    }
}

// A continuation starts with one blank; a break at a space keeps that space
// as the first byte of the continued text, so a reader that drops the
// continuation's first byte gets the value back unchanged.
void SmfWriter::write_piece(std::string_view piece) {
    while (!piece.empty()) {
        std::size_t room = column_ < width_ ? width_ - column_ : 0;
        Break b = find_break(piece, room);
        if (b.kind == BreakKind::kNone) {
            emit(piece);
            column_ += piece.size();
            return;
        }
        emit(piece.substr(0, b.keep));
        emit("\r\n ");
        column_ = 1;
        piece.remove_prefix(b.keep);
    }
}

namespace {

bool is_line_end(char c) {
    return c == '\r' || c == '\n' || c == '\x1A';
}

// Header text seldom holds a byte below 0x1B: eight bytes at a time are
// passed when none of them is, and only the others looked at one by one.
bool has_line_end(std::string_view value) {
    auto may_hold = [](const char* p) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        return ((word - 0x1B1B1B1B1B1B1B1Bull) & ~word & 0x8080808080808080ull) != 0;
    };
    auto may_hold4 = [](const char* p) {
        std::uint32_t word;
        std::memcpy(&word, p, 4);
        return ((word - 0x1B1B1B1Bu) & ~word & 0x80808080u) != 0;
    };
    auto holds = [](const char* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (is_line_end(p[i])) return true;
        return false;
    };
    const char* p = value.data();
    const std::size_t n = value.size();
    if (n < 4) return holds(p, n);
    // Four to seven bytes: two words of four, overlapping.
    if (n < 8) return (may_hold4(p) || may_hold4(p + n - 4)) && holds(p, n);
    for (std::size_t i = 0; i + 8 <= n; i += 8)
        if (may_hold(p + i) && holds(p + i, 8)) return true;
    // The last eight bytes, overlapping those already seen.
    return n % 8 != 0 && may_hold(p + n - 8) && holds(p + n - 8, 8);
}

}  // namespace

std::string one_line(std::string_view value) {
    std::string v(value);
    for (char& c : v) {
        if (is_line_end(c)) c = ' ';
    }
    return v;
}

namespace {

using Heads = std::array<std::string, core::kHeaderRows + 1>;

Heads make_heads() {
    Heads h;
    for (std::size_t i = 0; i < core::kHeaderRows; ++i) {
        const core::HeaderRow& row = core::header_rows()[i];
        h[row.id] = std::string(row.write_code) + std::string(row.name) + ": ";
    }
    return h;
}

// Each header's head (write code, name, ": ") as one piece, so that it
// breaks as one; made once.
const Heads& heads() {
    static const Heads heads = make_heads();
    return heads;
}

}  // namespace

SmfWriter::SmfWriter(ByteSink& sink, std::size_t width)
    : sink_(sink), width_(width), heads_(heads().data()) {}

std::string_view SmfWriter::head(std::uint8_t id) const {
    if (id == 0 || id > core::kHeaderRows) core::header_row(id);  // raises
    return heads_[id];
}

void SmfWriter::write_name(std::uint8_t id) {
    write_piece(head(id));
}

// Most values hold no line end and go out as they are.
void SmfWriter::write_value(std::string_view value) {
    if (has_line_end(value))
        write_piece(one_line(value));
    else
        write_piece(value);
}

void SmfWriter::end_line() {
    emit("\r\n");
    column_ = 0;
}

void SmfWriter::header(std::uint8_t id, std::string_view value) {
    if (value.empty()) return;
    // A line that fits needs no break: it goes out as it stands.
    const std::string_view start = head(id);
    const std::size_t room = column_ < width_ ? width_ - column_ : 0;
    if (start.size() + value.size() <= room && !has_line_end(value)) {
        if (forwarded_ == nullptr) {
            sink_.put_line(start, value);
        } else {
            collect(start);
            collect(value);
            collect("\r\n");
        }
        column_ = 0;
        return;
    }
    write_piece(start);
    write_value(value);
    end_line();
}

void SmfWriter::list_header(std::uint8_t id, const std::vector<std::string>& items) {
    if (items.empty()) return;
    write_name(id);
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) write_piece(" ,");
        write_value(items[i]);
        end_line();
    }
}

void SmfWriter::version_line(int version_digit) {
    std::string_view line = version_digit != 0 ? "SMF-71\n" : "SMF-70\n";
    if (column_ + line.size() - 1 > width_) return write_text(line);
    emit(line.substr(0, line.size() - 1));
    end_line();
}

void SmfWriter::begin_forwarded(char* buf) {
    forwarded_ = buf;
    forwarded_used_ = 0;
    chunk_count_ = 0;
    new_chunk();
}

void SmfWriter::new_chunk() {
    if (chunk_count_ == kMaxChunks) core::raise_translation(core::terr::kForwardBuffer);
    chunk_start_[chunk_count_++] = static_cast<std::uint16_t>(forwarded_used_);
}

void SmfWriter::end_forwarded() {
    char* buf = forwarded_;
    forwarded_ = nullptr;
    std::size_t end = forwarded_used_;
    for (std::size_t i = chunk_count_; i-- > 0;) {
        std::size_t start = chunk_start_[i];
        sink_.put(std::string_view(buf + start, end - start));
        end = start;
    }
}

void SmfWriter::collect(std::string_view bytes) {
    if (forwarded_used_ + bytes.size() >= kForwardedSize) {
        core::raise_translation(core::terr::kForwardBuffer);
    }
    std::memcpy(forwarded_ + forwarded_used_, bytes.data(), bytes.size());
    forwarded_used_ += bytes.size();
}

}  // namespace qb::outbound
