#include "outbound/body_buffer.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/message.h"
#include "outbound/line_break.h"

namespace qb::outbound {

BodyBuffer::BodyBuffer(char* buf, std::size_t width) : buf_(buf), width_(width) {
    put('\n');
}

void BodyBuffer::put(char c) {
    if (used_ == kSize) core::raise_translation(core::terr::kBodyTooLarge);
    buf_[used_++] = c;
}

void BodyBuffer::new_line() {
    put('\n');
    ++pos_.line;
    pos_.column = 1;
}

BodyPosition BodyBuffer::place(std::string_view t, std::size_t c) {
    if (c == 0) c = pos_.column;
    if (pos_.column > c) new_line();
    // Blanks beyond the width would make a line the line writer breaks again.
    while (pos_.column < c && pos_.column <= width_) {
        put(' ');
        ++pos_.column;
    }
    // A field that cannot start on this line starts on the next one.
    if (pos_.column > width_ && !t.empty() && t[0] != '\n') new_line();
    BodyPosition start = pos_;
    append(t);
    return start;
}

// Lines that pass the width are broken by the header rule, except that a
// break drops the blank it breaks at and the next line is not indented.
void BodyBuffer::append(std::string_view t) {
    while (!t.empty()) {
        std::size_t lf = t.find('\n');
        std::string_view piece = t.substr(0, lf);
        while (!piece.empty()) {
            std::size_t written = pos_.column - 1;
            std::size_t room = written < width_ ? width_ - written : 0;
            Break b = find_break(piece, room);
            std::size_t keep = b.kind == BreakKind::kNone ? piece.size() : b.keep;
            if (keep > kSize - used_) core::raise_translation(core::terr::kBodyTooLarge);
            piece.copy(buf_ + used_, keep);
            used_ += keep;
            pos_.column += keep;
            piece.remove_prefix(keep);
            if (b.kind == BreakKind::kNone) break;
            if (b.kind == BreakKind::kAtSpace) piece.remove_prefix(1);
            new_line();
        }
        if (lf == std::string_view::npos) return;
        new_line();
        t.remove_prefix(lf + 1);
    }
}

std::string_view BodyBuffer::finish() {
    if (used_ == 1) {
        put('\n');
    } else if (buf_[used_ - 1] != '\n') {
        put('\n');
    }
    return text();
}

std::string convert_note_text(std::string_view note_text) {
    std::string out;
    convert_note_text(note_text, out);
    return out;
}

void convert_note_text(std::string_view note_text, std::string& out) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    out.clear();
    out.reserve(note_text.size());
    const std::size_t n = note_text.size();
    std::size_t from = 0;
    std::size_t i = 0;
    while (i < n) {
        // Only bytes from 0xD0 on change: runs of bytes below 0x80 are passed
        // eight at a time.
        if (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, note_text.data() + i, 8);
            if ((word & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        char to;
        switch (static_cast<unsigned char>(note_text[i])) {
            case 0xD0:
                to = '\0';
                break;
            case 0xD1:
            case 0xD3:
                to = ' ';
                break;
            case 0xD2:
            case 0xD5:
                to = '\t';
                break;
            case 0xD4:
                to = '\n';
                break;
            default:
                ++i;
                continue;
        }
        out.append(note_text, from, i - from);
        if (to != '\0') out += to;
        from = ++i;
    }
    out.append(note_text, from, n - from);
}

}  // namespace qb::outbound
