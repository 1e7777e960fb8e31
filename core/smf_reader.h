// Reading SMF message files: lines, headers, text copies and field extents.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/files.h"
#include "core/message.h"
#include "core/pool.h"
#include "core/read_cache.h"

namespace qb::core {

// Stages of the reader.
namespace stage {
inline constexpr int kReaderSetUp = 19;
inline constexpr int kLineReposition = 23;
inline constexpr int kRememberPosition = 24;
inline constexpr int kRestorePosition = 25;
inline constexpr int kStreamText = 26;
inline constexpr int kStreamNul = 27;
inline constexpr int kLineRead = 83;
}  // namespace stage

// Longest line handed over; a longer one is cut and read on as the next line.
inline constexpr std::size_t kMaxLine = 527;
inline constexpr std::size_t kLineBufferSize = 529;

// What replaces a line's end.
enum class Terminator : std::uint8_t { kNone, kLineFeed, kNoteLineEnd };
inline constexpr char kNoteLineEnd = static_cast<char>(0xD4);
inline constexpr char kNoteTab = static_cast<char>(0xD5);

// Whether a first line names an SMF version (SMF-64/70/71, any case), or
// holds 0x03 first as in the copies a router delivers.
bool is_version_line(std::string_view line);
// Whether a line is blank: empty or only blanks, tabs, CR and LF.
bool is_blank_line(std::string_view line);

// The line reader of one message file. Reads go through the read cache.
class LineReader {
  public:
    // Prepares the reader (stage 19): a 529-byte line buffer from the pool,
    // line number 1 for the first line, the file's size as the bytes left.
    LineReader(Pool& pool, ReadCache& cache, File& file, MessageStatus& status);

    // Reads the next line (stage 83, then 23 for the repositioning after
    // it). Raises translation error 22 when no bytes are left. The line
    // keeps its terminator; its length counts it.
    std::string_view read_line(Terminator terminator);
    // The line last read, and its number (first line = 1).
    std::string_view line() const { return {buffer_, length_}; }
    int line_number() const { return line_number_; }
    // Bytes of the line last read without its terminator.
    std::size_t content_length() const { return content_; }
    std::uint64_t bytes_left() const { return left_; }
    // No line is left to read (none handed out again, no bytes left).
    bool at_end() const { return !pending_ && left_ == 0; }

    // Hands the line last read out again on the next read_line, with the
    // terminator that read asks for (one line of look-ahead).
    void unread() { pending_ = true; }

    // A remembered reading position (stages 24 and 25).
    struct Position {
        std::uint64_t file_position = 0;
        std::uint64_t left = 0;
        int line_number = 0;
        std::size_t content = 0;
        std::size_t length = 0;
        std::size_t consumed = 0;
        bool bare = false;
        bool pending = false;
        char buffer[kLineBufferSize] = {};
    };
    void remember(Position& position);
    void restore(const Position& position);

    // The first line of the message text: set by parse_header() when the
    // blank line is read, or by hand.
    void mark_text_start();
    bool has_text_start() const { return text_line_ != 0; }
    // Moves the reader so that the next line read is text line row
    // (1 = the line after the blank line). false when the text ends before.
    bool seek_text_row(int row);

    MessageStatus& status() { return status_; }

  private:
    // first_end: where first_line_end finds the first end in the buffer.
    std::size_t scan_line_end(std::size_t n, std::size_t first_end, std::size_t* consumed,
                              bool* bare) const;
    std::size_t skip_nul_run();
    void terminate(Terminator terminator);

    ReadCache& cache_;
    File& file_;
    MessageStatus& status_;
    char* buffer_;
    std::size_t content_ = 0;  // bytes of the line without its end
    std::size_t length_ = 0;   // bytes handed over, terminator included
    bool bare_ = false;        // a lone 0x1A: never terminated
    std::uint64_t left_ = 0;
    std::size_t last_consumed_ = 0;  // file bytes the last line took
    int line_number_ = 0;
    bool pending_ = false;
    // Where the message text starts (text line 1), when known.
    int text_line_ = 0;
    std::uint64_t text_position_ = 0;
    std::uint64_t text_left_ = 0;
};

// Parses the header that begins with the next line, with its continuation
// lines, into a record in the pool. A header longer than 2048 bytes keeps
// what fits (flag kHdrCut); its further continuations are read and dropped.
// When the line after it is blank, the blank line is read, flag
// kHdrLastInBlock is set and the text start is marked. A header that ends
// with the file has neither; reading the next one then raises translation
// error 22, as does a call with no line left.
ParsedHeader* parse_header(LineReader& reader, Pool& pool);

// Copies message text from (row, column) on, at most length bytes: lines
// end in 0xD4, tabs become 0xD5, CR becomes a blank; on the first line the
// first column - 1 characters are skipped. Returns the bytes copied. Stops
// early at the end of the file.
std::size_t copy_text(LineReader& reader, int row, int column, std::size_t length, char* out);
// The same, streamed into the note: the bytes (stage 26), then one NUL
// (stage 27). Returns the bytes written, the NUL included.
std::size_t stream_text(LineReader& reader, int row, int column, std::size_t length,
                        ReadCache& cache, File& note);

// A field's next position; kEndOfText stands for "up to the end of the text".
inline constexpr int kEndOfText = 0x7FFFFFFF;
// Length of the text from (row, column) up to (next_row, next_column),
// without the white space at its end, counted as copy_text copies it.
// Raises translation error 28 when next_row < row, 29 when on the same row
// next_column < column. The reading position is kept.
std::size_t field_extent(LineReader& reader, int row, int column, int next_row, int next_column,
                         int line_for_errors = 0);

}  // namespace qb::core
