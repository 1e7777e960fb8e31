/*
 * Turns the bytes of one message file into lines, parses headers out of those lines, and copies or
 * measures message text by row and column. LineReader::read_line fills one buffer and returns a
 * view into it, so the next line read overwrites it and callers copy what they keep. The reader
 * keeps its own count of bytes left in step with the cache's file position. Rows count from the
 * text start, which parse_header marks at the blank line; without a mark, seek_text_row starts
 * where the reader stands.
 */
#include "core/smf_reader.h"

#include <algorithm>
#include <cstring>

#include "core/header_table.h"

namespace qb::core {
namespace {

constexpr char kEof = 0x1A;
constexpr std::uint64_t kReadPiece = 128;

bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_blank_or_tab(char c) {
    return c == ' ' || c == '\t';
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Where the first line feed, end-of-file mark or NUL lies in p[0, n); n
// when none does. Each is looked for only before the one found already.
std::size_t first_line_end(const char* p, std::size_t n) {
    std::size_t end = n;
    for (char c : {'\n', kEof, '\0'}) {
        if (const void* at = std::memchr(p, c, end))
            end = static_cast<std::size_t>(static_cast<const char*>(at) - p);
    }
    return end;
}

// Folds ASCII letters only, so the result does not depend on the locale.
char fold(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

bool is_version_line(std::string_view line) {
    if (!line.empty() && line[0] == 0x03) return true;
    // The size check has to come first: std::equal is given no end for the line and reads six
    // bytes of it.
    if (line.size() < 6) return false;
    for (std::string_view v : {"SMF-64", "SMF-70", "SMF-71"}) {
        if (std::equal(v.begin(), v.end(), line.begin(),
                       [](char a, char b) { return a == fold(b); }))
            return true;
    }
    return false;
}

bool is_blank_line(std::string_view line) {
    // An empty line counts as blank, which lets parse_header look at next[0] once this test has
    // failed.
    return std::all_of(line.begin(), line.end(), is_white);
}

LineReader::LineReader(Pool& pool, ReadCache& cache, File& file, MessageStatus& status)
    : cache_(cache), file_(file), status_(status) {
    status_.stage(stage::kReaderSetUp);
    buffer_ = static_cast<char*>(pool.allocate(kLineBufferSize));
    std::uint64_t length = cache_.length(file_);
    std::uint64_t pos = cache_.position(file_);
    // Counts from the file's present position, not from its start. A position at or past the end
    // gives 0, where the plain unsigned subtraction would wrap to a huge count.
    left_ = pos < length ? length - pos : 0;
}

// Where the line in the first n buffered bytes ends: returns its content
// length, sets the bytes it consumes and whether it is a lone 0x1A.
std::size_t LineReader::scan_line_end(std::size_t n, std::size_t first_end, std::size_t* consumed,
                                      bool* bare) const {
    *bare = false;
    // An end mark may stand at index 527 at the latest, right after a full line: 527 bytes of
    // content, 528 consumed.
    std::size_t limit = std::min(n, kMaxLine + 1);
    if (const std::size_t i = first_end; i < limit) {
        const char c = buffer_[i];
        *consumed = i + 1;
        // A CR directly before the LF belongs to the line end: "AB\r\n" has content 2 and consumes
        // 4. A CR anywhere else stays in the content.
        if (c == '\n') return (i > 0 && buffer_[i - 1] == '\r') ? i - 1 : i;
        *bare = c == kEof && i == 0;
        return i;
    }
    // A full line ending in CR LF has its LF at index 528, beyond the limit above. Without this
    // case the line would be cut at 527 and its CR LF read as one more, empty line.
    if (n > kMaxLine + 1 && buffer_[kMaxLine] == '\r' && buffer_[kMaxLine + 1] == '\n') {
        *consumed = kMaxLine + 2;
        return kMaxLine;
    }
    // No end in reach: cut at 527 bytes, or the rest of the file.
    *consumed = std::min(n, kMaxLine);
    return *consumed;
}

// A NUL takes every NUL directly after it along; the count taken.
std::size_t LineReader::skip_nul_run() {
    std::size_t taken = 0;
    char c = 0;
    while (left_ > 0) {
        cache_.read(file_, &c, 1);
        if (c != '\0') {
            // The byte that ended the run belongs to the next line, so it is given back and left_
            // does not count it.
            cache_.seek(file_, -1, Whence::kCurrent);
            break;
        }
        --left_;
        ++taken;
    }
    return taken;
}

void LineReader::terminate(Terminator terminator) {
    length_ = content_;
    // Starts from content_ and not from the old length, so that a line handed out again can get
    // another terminator. The added byte goes to index 527 at most, which the 529-byte buffer has
    // room for.
    if (bare_ || terminator == Terminator::kNone) return;
    buffer_[content_] = terminator == Terminator::kLineFeed ? '\n' : kNoteLineEnd;
    length_ = content_ + 1;
}

std::string_view LineReader::read_line(Terminator terminator) {
    // A line handed out again costs no file access: the buffer still holds it, and the line number
    // and left_ already include it.
    if (pending_) {
        pending_ = false;
        terminate(terminator);
        return line();
    }
    status_.stage(stage::kLineRead);
    if (left_ == 0) status_.fail(terr::kEndOfFile);
    // Small pieces, so that most lines come out of the cache's window; the
    // buffer fills only as far as the piece holding the line's end.
    const std::size_t reach =
        static_cast<std::size_t>(std::min<std::uint64_t>(kLineBufferSize, left_));
    std::size_t n = 0;
    std::size_t first_end = reach;
    std::size_t held = 0;
    bool moved = false;  // the file's position is already past the line
    if (const char* rest = cache_.held_rest(file_, &held); rest != nullptr && held >= reach) {
        // A held input: the pieces as they would have been read, in one look.
        first_end = first_line_end(rest, reach);
        // Rounds up to the end of the piece holding the line end, so n comes out as in the loop
        // below: an end at index 130 gives (130 / 128 + 1) * 128 = 256, never more than reach.
        n = first_end < reach
                ? std::min<std::size_t>((first_end / kReadPiece + 1) * kReadPiece, reach)
                : reach;
        std::memcpy(buffer_, rest, n);
    } else {
        while (n < reach) {
            std::size_t want = std::min<std::size_t>(kReadPiece, reach - n);
            cache_.read(file_, buffer_ + n, want);
            const std::size_t end = first_line_end(buffer_ + n, want);
            n += want;
            if (end < want) {
                // Turns the index within the piece into one within the buffer: an end at 2 in the
                // second piece is 256 - 128 + 2 = 130.
                first_end = n - want + end;
                break;
            }
        }
        moved = true;
    }
    std::size_t consumed = 0;
    content_ = scan_line_end(n, std::min(first_end, n), &consumed, &bare_);
    status_.stage(stage::kLineReposition);
    // Both ways leave the file directly after the line. Held bytes were copied without moving the
    // position, so it goes forward by consumed; pieces were read past the line, so it goes back:
    // 128 read and 40 consumed means back 88.
    if (!moved)
        cache_.seek(file_, static_cast<std::int64_t>(consumed), Whence::kCurrent);
    else if (consumed < n)
        cache_.seek(file_, -static_cast<std::int64_t>(n - consumed), Whence::kCurrent);
    // Must come before skip_nul_run, which uses left_ to tell whether another byte follows and
    // lowers it itself for each NUL taken.
    left_ -= consumed;
    // The last consumed byte is NUL just when a NUL ended the line. It has to be looked at before
    // terminate() writes over it.
    if (buffer_[consumed - 1] == '\0') consumed += skip_nul_run();
    last_consumed_ = consumed;
    ++line_number_;
    terminate(terminator);
    return line();
}

void LineReader::remember(Position& position) {
    status_.stage(stage::kRememberPosition);
    position.file_position = cache_.position(file_);
    position.left = left_;
    position.line_number = line_number_;
    position.content = content_;
    position.length = length_;
    position.consumed = last_consumed_;
    position.bare = bare_;
    position.pending = pending_;
    // The buffer goes along because reads after this overwrite it, while line() and a pending line
    // need its bytes after restore().
    std::memcpy(position.buffer, buffer_, kLineBufferSize);
}

void LineReader::restore(const Position& position) {
    status_.stage(stage::kRestorePosition);
    cache_.seek(file_, static_cast<std::int64_t>(position.file_position), Whence::kStart);
    left_ = position.left;
    line_number_ = position.line_number;
    content_ = position.content;
    length_ = position.length;
    last_consumed_ = position.consumed;
    bare_ = position.bare;
    pending_ = position.pending;
    std::memcpy(buffer_, position.buffer, kLineBufferSize);
}

void LineReader::mark_text_start() {
    std::uint64_t pos = cache_.position(file_);
    if (pending_) {
        // The line handed out again is the first text line.
        text_line_ = line_number_;
        // The position is already past the pending line, so go back by all it took, including its
        // end and any run of NULs.
        text_position_ = pos - last_consumed_;
        text_left_ = left_ + last_consumed_;
    } else {
        text_line_ = line_number_ + 1;
        text_position_ = pos;
        text_left_ = left_;
    }
}

bool LineReader::seek_text_row(int row) {
    if (text_line_ == 0) mark_text_start();
    if (row < 1) row = 1;
    int next_row = line_number_ + (pending_ ? 0 : 1) - text_line_ + 1;
    if (row < next_row) {
        // Lines differ in length, so an earlier row can only be reached by going back to the text
        // start and reading forward again.
        status_.stage(stage::kRestorePosition);
        cache_.seek(file_, static_cast<std::int64_t>(text_position_), Whence::kStart);
        left_ = text_left_;
        // One less than the first text line, since read_line adds one before it hands a line over.
        line_number_ = text_line_ - 1;
        pending_ = false;
        next_row = 1;
    }
    for (; next_row < row; ++next_row) {
        // The pending line is itself the next row, so dropping it passes one row without reading.
        if (pending_) {
            pending_ = false;
            continue;
        }
        // Asked before reading, because read_line raises an error when nothing is left.
        if (left_ == 0) return false;
        read_line(Terminator::kNone);
    }
    return !at_end();
}

namespace {

struct HeaderText {
    char bytes[kMaxHeaderBytes];
    std::size_t size = 0;
    void append(std::string_view s) {
        // What does not fit in the 2048 bytes is dropped without a sign; parse_header does its own
        // counting for kHdrCut.
        std::size_t n = std::min(s.size(), sizeof bytes - size);
        std::memcpy(bytes + size, s.data(), n);
        size += n;
    }
};

std::string_view take_while(std::string_view& s, bool (*pred)(char)) {
    std::size_t n = 0;
    while (n < s.size() && pred(s[n])) ++n;
    std::string_view taken = s.substr(0, n);
    s.remove_prefix(n);
    return taken;
}

}  // namespace

ParsedHeader* parse_header(LineReader& reader, Pool& pool) {
    std::string_view line = reader.read_line(Terminator::kLineFeed);
    // Taken now, as the continuation lines raise the reader's line number.
    const int first_line = reader.line_number();
    // Counts whole lines with their LF against the limit, not just the bytes that end up in the
    // value.
    std::size_t used = line.size();
    std::string_view rest =
        line.substr(0, line.size() - (line.empty() || line.back() != '\n' ? 0 : 1));

    // Code, name and separator come from the first line; keep copies, as
    // reading the continuation lines reuses the line buffer.
    HeaderText parts;
    // "58From: Joe" splits into code "58", name "From", separator ": " and value "Joe". Digits at
    // the start go to the code, though a name may hold digits too.
    std::string_view code = take_while(rest, is_digit);
    std::string_view name = take_while(rest, is_name_char);
    // Blanks, at most one colon, and the blanks after it. Without a colon the blanks alone are the
    // separator.
    std::size_t sep_len = 0;
    while (sep_len < rest.size() && is_blank_or_tab(rest[sep_len])) ++sep_len;
    if (sep_len < rest.size() && rest[sep_len] == ':') {
        ++sep_len;
        while (sep_len < rest.size() && is_blank_or_tab(rest[sep_len])) ++sep_len;
    }
    std::string_view separator = rest.substr(0, sep_len);
    rest.remove_prefix(sep_len);
    // Stored back to back in this order, because make_header below is given slices found by adding
    // up the sizes. One line always fits, being at most 528 bytes.
    parts.append(code);
    parts.append(name);
    parts.append(separator);
    HeaderText value;
    value.append(rest);

    std::uint8_t flags = 0;
    unsigned line_count = 1;
    while (!reader.at_end()) {
        std::string_view next = reader.read_line(Terminator::kLineFeed);
        // Comes before the continuation test, since a line of blanks also begins with white space.
        // A lone 0x1A is handed over as an empty line and so ends the block too.
        if (is_blank_line(next)) {
            flags |= kHdrLastInBlock;
            reader.mark_text_start();
            break;
        }
        if (!is_white(next[0])) {
            reader.unread();
            break;
        }
        ++line_count;
        // Drops the one leading white character and the LF, and joins with nothing between: "Hi"
        // followed by "\tthere" gives "Hithere".
        std::string_view more = next.substr(1, next.size() - (next.back() == '\n' ? 2 : 1));
        // With 2000 bytes used, a 60-byte continuation still adds its first 48 bytes. Setting used
        // to the limit then makes every later continuation land here and be dropped, while the
        // loop reads on to find the end of the header.
        if (used + next.size() > kMaxHeaderBytes) {
            if ((flags & kHdrCut) == 0 && used < kMaxHeaderBytes) {
                value.append(more.substr(0, kMaxHeaderBytes - used));
            }
            flags |= kHdrCut;
            used = kMaxHeaderBytes;
            continue;
        }
        used += next.size();
        value.append(more);
    }

    auto* h = make_header(
        pool, {parts.bytes, code.size()}, {parts.bytes + code.size(), name.size()},
        {parts.bytes + code.size() + name.size(), separator.size()}, {value.bytes, value.size});
    h->flags = flags;
    // The record keeps the count in one byte, so larger counts stay at 255.
    h->line_count = static_cast<std::uint8_t>(std::min(line_count, 255u));
    h->first_line = static_cast<std::uint16_t>(first_line);
    return h;
}

namespace {

bool is_copied_white(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// The byte a text byte becomes in a note.
char note_byte(char c) {
    // One byte always becomes one byte, which keeps the lengths of field_extent valid for the
    // copied text.
    if (c == '\t') return kNoteTab;
    if (c == '\r') return ' ';
    return c;
}

// Hands the text from (row, column) on to put(bytes, n) one line at a time,
// as it is copied into notes; stops after length bytes or at the end.
template <class Put>
std::size_t walk_text(LineReader& reader, int row, int column, std::size_t length, Put put) {
    if (!reader.seek_text_row(row)) return 0;
    const std::size_t skip = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
    std::size_t done = 0;
    char piece[kLineBufferSize];
    for (bool first = true; done < length && !reader.at_end(); first = false) {
        std::string_view l = reader.read_line(Terminator::kNoteLineEnd);
        std::size_t content = reader.content_length();
        // A column past the end of the line is held to the content, so the line end is still
        // copied: column 5 of "AB" yields just 0xD4.
        std::size_t i = first ? std::min(skip, content) : 0;
        std::size_t n = 0;
        // Bytes from content on are the terminator and pass unchanged. If length runs out within a
        // line, the reader has still consumed the whole line.
        for (; i < l.size() && done + n < length; ++i)
            piece[n++] = i < content ? note_byte(l[i]) : l[i];
        put(piece, n);
        done += n;
    }
    return done;
}

}  // namespace

std::size_t copy_text(LineReader& reader, int row, int column, std::size_t length, char* out) {
    // The pointer is captured by reference so that each line is put directly behind the one
    // before.
    return walk_text(reader, row, column, length, [&out](const char* p, std::size_t n) {
        std::memcpy(out, p, n);
        out += n;
    });
}

std::size_t stream_text(LineReader& reader, int row, int column, std::size_t length,
                        ReadCache& cache, File& note) {
    MessageStatus& status = reader.status();
    std::size_t n = walk_text(reader, row, column, length, [&](const char* p, std::size_t count) {
        status.stage(stage::kStreamText);
        cache.write(note, p, count);
    });
    status.stage(stage::kStreamNul);
    // Written even when the row does not exist, in which case the function returns 1.
    const char nul = '\0';
    cache.write(note, &nul, 1);
    return n + 1;
}

std::size_t field_extent(LineReader& reader, int row, int column, int next_row, int next_column,
                         int line_for_errors) {
    if (next_row < row) reader.status().fail(terr::kFieldRowOrder, line_for_errors);
    if (next_row == row && next_column < column)
        reader.status().fail(terr::kFieldColumnOrder, line_for_errors);
    LineReader::Position saved;
    reader.remember(saved);
    const std::size_t skip = column > 1 ? static_cast<std::size_t>(column - 1) : 0;
    // next_column itself is not part of the field: columns 1 to 4 on one row cover three
    // characters.
    const std::size_t stop = next_column > 1 ? static_cast<std::size_t>(next_column - 1) : 0;
    std::size_t total = 0;
    // White space counts only once something else follows it: "A  B" gives 4, while "Joe " and its
    // line end raise total to 5 and leave kept at 3.
    std::size_t kept = 0;  // total up to the last byte that is not white space
    if (reader.seek_text_row(row)) {
        // With kEndOfText as next_row the row limit is never passed, and at_end() ends the loop.
        for (int r = row; r <= next_row && !reader.at_end(); ++r) {
            std::string_view l = reader.read_line(Terminator::kNoteLineEnd);
            std::size_t content = reader.content_length();
            std::size_t begin = r == row ? std::min(skip, content) : 0;
            // The last row stops within its content, so its line end is not counted; the rows
            // before it include theirs.
            std::size_t end = r == next_row ? std::min(stop, content) : l.size();
            for (std::size_t i = begin; i < end; ++i) {
                ++total;
                if (i < content && !is_copied_white(l[i])) kept = total;
            }
        }
    }
    reader.restore(saved);
    return kept;
}

}  // namespace qb::core
