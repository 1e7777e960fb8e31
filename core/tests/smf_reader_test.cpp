/*
 * Checks the path from a message file to its parts: lines, the header block, and the text copied
 * by row and column. Message writes the bytes to a scratch file and puts a LineReader on it, and
 * the tests pull lines, headers or text through that one reader. Its position is shared state, so
 * the version line must be read before the headers and the headers before the text. Errors are
 * checked both as exceptions and, for some, in the message status.
 */
#include <memory>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/header_table.h"
#include "core/smf_reader.h"
#include "core/tests/scratch_dir.h"
#include "gtest/gtest.h"

namespace qb::core {
namespace {

using testing::ScratchDir;

// One-character strings, so that the note bytes can be joined to literals with +.
const std::string kD4(1, kNoteLineEnd);
const std::string kD5(1, kNoteTab);

// One message file opened for reading, with its reader.
class Message {
  public:
    explicit Message(std::string_view bytes, bool held = false) {
        file_ = open_read(dir_.put("MSG", bytes));
        // The file must be put in memory before the reader is built on it. Held and streamed
        // messages then differ in this step alone.
        if (held) hold_input(file_);
        reader_ = std::make_unique<LineReader>(pool_, cache_, file_, status_);
    }
    LineReader& reader() { return *reader_; }
    MessageStatus& status() { return status_; }
    Pool& pool() { return pool_; }
    ReadCache& cache() { return cache_; }
    ScratchDir& dir() { return dir_; }
    File& file() { return file_; }

    std::vector<std::string> lines(Terminator t) {
        std::vector<std::string> out;
        while (!reader_->at_end()) out.emplace_back(reader_->read_line(t));
        return out;
    }
    // Reads the version line and the header block; the headers.
    std::vector<ParsedHeader*> headers() {
        reader_->read_line(Terminator::kNone);
        std::vector<ParsedHeader*> out;
        // At least one header is read, and the loop ends only on the last-in-block flag. A block
        // without its blank line ends in the exception from parse_header instead.
        do out.push_back(parse_header(*reader_, pool_));
        while ((out.back()->flags & kHdrLastInBlock) == 0);
        return out;
    }

  private:
    // Members are destroyed in reverse order: the reader goes before the file, cache, pool and
    // status it was built from, and the directory is removed last.
    ScratchDir dir_;
    Pool pool_;
    ReadCache cache_;
    MessageStatus status_;
    File file_;
    std::unique_ptr<LineReader> reader_;
};

using Lines = std::vector<std::string>;

TEST(VersionLine, KnownVersionsInAnyCaseOrTheRouterMark) {
    // Text after the version is allowed, and a single 0x03 byte counts as a version line. A
    // leading blank or a missing dash does not pass.
    for (std::string_view l : {"SMF-70", "smf-71", "Smf-64 extra", "\x03"})
        EXPECT_TRUE(is_version_line(l)) << l;
    for (std::string_view l : {"SMF-72", "SMF-7", "", " SMF-70", "SMF70"})
        EXPECT_FALSE(is_version_line(l)) << l;
}

TEST(LineReader, LineEndsAndTerminators) {
    // CR LF, LF, 0x1A and a run of NULs each end a line, while a CR alone stays inside it. The
    // second 0x1A after "f" makes an empty line of its own. The literal is split before "e"
    // because e is a hex digit.
    std::string bytes =
        std::string("a\r\nb\nc\rd\x1A") + "e" + std::string("\0\0\0", 3) + "f\x1A\x1A" + "g";
    Message m(bytes);
    EXPECT_EQ(m.lines(Terminator::kLineFeed),
              (Lines{"a\n", "b\n", "c\rd\n", "e\n", "f\n", "", "g\n"}));
    // The lone 0x1A line gets no terminator; the last line without an end gets one.
    Message n(bytes);
    EXPECT_EQ(n.lines(Terminator::kNone), (Lines{"a", "b", "c\rd", "e", "f", "", "g"}));
    Message d(bytes);
    EXPECT_EQ(d.lines(Terminator::kNoteLineEnd)[0], "a" + kD4);
}

// A message held in memory is read line by line exactly as one read
// from its file: the same lines, and the file left at the same place.
TEST(LineReader, AHeldMessageReadsAsOneReadFromItsFile) {
    // Many of these lengths lie at or next to the 527-byte line limit, where the two ways of
    // reading could most easily differ.
    const std::string cases[] = {
        std::string("a\r\nb\nc\rd\x1A") + "e" + std::string("\0\0\0", 3) + "f\x1A\x1A" + "g",
        std::string(600, 'x') + "\r\n" + std::string(527, 'y') + "\r\n" + std::string(528, 'w'),
        std::string(526, 'c') + "\r\r\n" + std::string(527, 'c') + "\r" + std::string(127, 'p') +
            "\n" + std::string(127, 'q') + "\x1A" + std::string(128, 'r') + "\0",
        "a" + std::string(2000, '\0') + "b\n",
        "no end at all",
    };
    for (const std::string& bytes : cases) {
        Message streamed(bytes), held(bytes, true);
        while (!streamed.reader().at_end()) {
            // Stops the test before the held reader is asked for a line it does not have. The
            // check after the loop covers the opposite case, a held message with lines left over.
            ASSERT_FALSE(held.reader().at_end());
            EXPECT_EQ(held.reader().read_line(Terminator::kLineFeed),
                      streamed.reader().read_line(Terminator::kLineFeed));
            // The file position is compared after each line, so reading ahead in one mode would
            // show up even when the lines agree.
            EXPECT_EQ(held.cache().position(held.file()),
                      streamed.cache().position(streamed.file()));
            EXPECT_EQ(held.reader().bytes_left(), streamed.reader().bytes_left());
        }
        EXPECT_TRUE(held.reader().at_end());
    }
}

TEST(LineReader, LongLinesAreCutAt527Bytes) {
    std::string x600(600, 'x');
    // The limit does not count the line end. 600 bytes give lines of 527 and 73, 528 bytes give
    // 527 and 1, and 527 bytes with CR LF stay one line with no empty one after it.
    Message m(x600 + "\r\n" + std::string(527, 'y') + "\r\n" + std::string(527, 'z') + "\n" +
              std::string(528, 'w'));
    Lines got = m.lines(Terminator::kNone);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[0], std::string(527, 'x'));
    EXPECT_EQ(got[1], std::string(73, 'x'));
    EXPECT_EQ(got[2], std::string(527, 'y'));  // its CR LF still fits
    EXPECT_EQ(got[3], std::string(527, 'z'));
    EXPECT_EQ(got[4], std::string(527, 'w'));
    EXPECT_EQ(got[5], "w");
}

TEST(LineReader, ARunOfNulsLongerThanTheBufferIsOneLineEnd) {
    // The run must count as one line end even where it crosses a refill of the buffer; otherwise
    // empty lines would appear between "a" and "b".
    Message m("a" + std::string(2000, '\0') + "b\n");
    EXPECT_EQ(m.lines(Terminator::kNone), (Lines{"a", "b"}));
}

TEST(LineReader, ReadingPastTheEndRaises22) {
    Message m("only\r\n");
    m.reader().read_line(Terminator::kNone);
    EXPECT_EQ(m.reader().line_number(), 1);
    try {
        m.reader().read_line(Terminator::kNone);
        FAIL();
    } catch (const TranslationError& e) {
        EXPECT_EQ(e.number(), terr::kEndOfFile);
    }
    // The number is left in the shared status as well as carried by the exception.
    EXPECT_EQ(m.status().status, terr::kEndOfFile);
    Message empty("");
    EXPECT_TRUE(empty.reader().at_end());
    EXPECT_THROW(empty.reader().read_line(Terminator::kNone), TranslationError);
}

TEST(LineReader, RememberAndRestoreReturnToTheSameLine) {
    Message m("one\ntwo\nthree\nfour\n");
    m.reader().read_line(Terminator::kNone);
    LineReader::Position pos;
    // The position covers the current line too: after restore, line() is "one" again and the next
    // read gives "two".
    m.reader().remember(pos);
    EXPECT_EQ(m.status().status, stage::kRememberPosition);
    m.reader().read_line(Terminator::kNone);
    m.reader().read_line(Terminator::kNone);
    m.reader().restore(pos);
    EXPECT_EQ(m.reader().line(), "one");
    EXPECT_EQ(m.reader().line_number(), 1);
    EXPECT_EQ(m.reader().read_line(Terminator::kNone), "two");
    m.reader().unread();
    // An unread line is handed out again with the terminator of the new call, not the one it was
    // first read with.
    EXPECT_EQ(m.reader().read_line(Terminator::kLineFeed), "two\n");
}

TEST(LineReader, TextStartCanBeALineHandedOutAgain) {
    Message m("first\r\nsecond\r\nthird\r\n");
    m.reader().read_line(Terminator::kNone);
    m.reader().read_line(Terminator::kNone);
    m.reader().unread();
    // The mark is taken while "second" is waiting to be read again, which makes it row 1. Without
    // the unread before it, "third" would be row 1.
    m.reader().mark_text_start();  // "second" is text row 1
    char out[64];
    std::size_t n = copy_text(m.reader(), 2, 1, sizeof out, out);
    EXPECT_EQ(std::string(out, n), "third" + kD4);
    // Row 1 lies behind the reader after the copy of row 2, so this call has to go back in the
    // file. The limit of 6 leaves out the line end.
    n = copy_text(m.reader(), 1, 1, 6, out);  // back to the start of the text
    EXPECT_EQ(std::string(out, n), "second");
}

TEST(Headers, CodeNameSeparatorAndValue) {
    Message m(
        "SMF-70\r\n"
        "Subject:Hello\r\n"
        "Subject : Hello\r\n"
        "001Keywords:\tx, y \r\n"
        "To: a,\r\n"
        "  b\r\n"
        "\tc\r\n"
        "Date: 12-Jan-93 14:05\r\n"
        " \t \r\n"
        "text\r\n");
    std::vector<ParsedHeader*> h = m.headers();
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0]->separator, ":");
    EXPECT_EQ(h[0]->value, "Hello");
    EXPECT_EQ(h[0]->id, hid::kSubject);
    // The class is a set of bits, and the comparison is exact.
    EXPECT_EQ(h[0]->cls, kClassKnown | kClassCarry);
    EXPECT_EQ(h[1]->separator, " : ");
    EXPECT_EQ(h[1]->first_line, 3);
    // Leading digits are split off as the code and are not part of the name.
    EXPECT_EQ(h[2]->code, "001");
    EXPECT_EQ(h[2]->name, "Keywords");
    EXPECT_EQ(h[2]->separator, ":\t");
    // White space after the colon belongs to the separator, while a blank at the end of the value
    // is kept.
    EXPECT_EQ(h[2]->value, "x, y ");
    EXPECT_EQ(h[2]->cls, kClassMcbType | kClassCarry);
    EXPECT_EQ(h[3]->value,
              "a, b"
              "c");  // each continuation loses its first character
    // Continuation lines count towards the header's lines, and first_line counts from the version
    // line as 1.
    EXPECT_EQ(h[3]->line_count, 3);
    EXPECT_EQ(h[3]->first_line, 5);
    EXPECT_EQ(h[3]->flags, 0);
    // The line of blanks and tabs ends the block. It is consumed with the last header, so the next
    // line read is the first of the text.
    EXPECT_EQ(h[4]->flags, kHdrLastInBlock);
    EXPECT_EQ(m.reader().read_line(Terminator::kNone), "text");
}

TEST(Headers, MalformedLinesParseWithoutColonOrName) {
    Message m("SMF-70\n: x\nSubject\nNo colon here\n123\n\n");
    std::vector<ParsedHeader*> h = m.headers();
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0]->name, "");
    EXPECT_TRUE(h[0]->has_colon());
    EXPECT_EQ(h[1]->value, "");
    EXPECT_FALSE(h[1]->has_colon());
    // Without a colon the first word is still taken as the name: "No", a blank, then "colon here".
    EXPECT_EQ(h[2]->separator, " ");
    EXPECT_EQ(h[2]->value, "colon here");
    EXPECT_EQ(h[3]->code, "123");
    EXPECT_EQ(h[3]->name, "");
}

TEST(Headers, ACutLongLineContinuesOnlyWhenItsRestBeginsWithWhiteSpace) {
    std::string name = "Subject: ";
    // The name and the letters fill exactly 527 bytes, so the reader cuts right before " rest" or
    // "X-rest: v", and the parser sees that rest as a line of its own.
    std::string cut_at_blank = name + std::string(527 - name.size(), 'a') + " rest";
    std::string cut_at_letter = name + std::string(527 - name.size(), 'a') + "X-rest: v";
    Message m("SMF-70\n" + cut_at_blank + "\n" + cut_at_letter + "\n\n");
    std::vector<ParsedHeader*> h = m.headers();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0]->line_count, 2);
    // The continuation loses its first character, the blank, so "a" and "rest" meet.
    EXPECT_EQ(h[0]->value.substr(h[0]->value.size() - 5), "arest");
    EXPECT_EQ(h[2]->name, "X-rest");  // the rest of the cut line is a header of its own
}

TEST(Headers, AHeaderOver2048BytesIsCutAndItsFurtherLinesDropped) {
    std::string bytes = "SMF-70\nTo: start\n";
    for (int i = 0; i < 30; ++i)
        bytes += " " + std::string(99, static_cast<char>('a' + i % 26)) + "\n";
    bytes += "Subject: after\n\nbody\n";
    Message m(bytes);
    std::vector<ParsedHeader*> h = m.headers();
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0]->flags & kHdrCut, kHdrCut);
    // Dropped lines are still read and counted: the first line and 30 continuations make 31. This
    // is what lets the next header start at "Subject".
    EXPECT_EQ(h[0]->line_count, 31);
    // "To: start\n" takes 10 bytes and each continuation line 101: twenty
    // fit whole (2030 bytes), the 21st gives its first 18 characters.
    EXPECT_EQ(h[0]->value.size(), 5u + 20u * 99u + 18u);
    EXPECT_LE(h[0]->value.size(), kMaxHeaderBytes);
    EXPECT_EQ(h[1]->value, "after");
    EXPECT_EQ(m.reader().read_line(Terminator::kNone), "body");
}

TEST(Headers, TheFileEndingInTheHeaderBlockRaises22AtTheNextHeader) {
    Message m("SMF-70\nTo: x\nSubject: y");
    m.reader().read_line(Terminator::kNone);
    parse_header(m.reader(), m.pool());
    ParsedHeader* last = parse_header(m.reader(), m.pool());
    EXPECT_EQ(last->value, "y");
    // A last line without a line end still parses, but the flag stays clear because no blank line
    // followed. A caller looping on the flag therefore meets the error and not a quiet end.
    EXPECT_EQ(last->flags & kHdrLastInBlock, 0);
    EXPECT_THROW(parse_header(m.reader(), m.pool()), TranslationError);
    EXPECT_EQ(m.status().status, terr::kEndOfFile);
}

TEST(Headers, PoolExhaustionRaises900) {
    Message m("SMF-70\nTo: x\n\n");
    m.reader().read_line(Terminator::kNone);
    // Uses up the pool except for about ten bytes, too few for a parsed header.
    m.pool().allocate(m.pool().free_bytes() - 10);
    try {
        parse_header(m.reader(), m.pool());
        FAIL();
    } catch (const RunTimeError& e) {
        // Running out of pool memory is a RunTimeError, whereas faults in the message raise
        // TranslationError.
        EXPECT_EQ(e.number(), kErrPoolExhausted);
    }
}

// Leaves the reader just behind the header block, so that row 1 is the first line after the blank
// one. Rows and columns both count from 1.
class TextTest : public ::testing::Test {
  protected:
    // Text rows: 1 "Dear\tJoe,", 2 "  line two  ", 3 "", 4 "x\ry  ", 5 "last"
    TextTest() : m_("SMF-70\r\nTo: j\r\n\r\nDear\tJoe,\r\n  line two  \r\n\r\nx\ry  \r\nlast") {
        m_.headers();
    }
    // len must not exceed the 4096-byte buffer. The string is built from the returned count, as
    // the copy may stop earlier at the end of the text.
    std::string copy(int row, int col, std::size_t len) {
        char out[4096];
        return {out, copy_text(m_.reader(), row, col, len, out)};
    }
    std::size_t extent(int row, int col, int next_row, int next_col) {
        return field_extent(m_.reader(), row, col, next_row, next_col);
    }
    Message m_;
};

TEST_F(TextTest, CopyTurnsLineEndsTabsAndCarriageReturns) {
    // The CR inside row 4 becomes a blank, and the last line gets a line end although the file has
    // none. Asking for 1000 bytes simply stops at the end of the text.
    EXPECT_EQ(copy(1, 1, 1000), "Dear" + kD5 + "Joe," + kD4 + "  line two  " + kD4 + kD4 + "x y  " +
                                    kD4 + "last" + kD4);
    EXPECT_EQ(copy(2, 3, 4), "line");
    EXPECT_EQ(copy(1, 6, 3), "Joe");  // rows may be read again after a later one
    EXPECT_EQ(copy(5, 99, 10), kD4);  // a column past the line's end starts at its end
    EXPECT_EQ(copy(9, 1, 10), "");    // past the text
}

TEST_F(TextTest, FieldExtentsStopBeforeTheNextFieldWithoutTrailingWhiteSpace) {
    EXPECT_EQ(extent(1, 1, 1, 6), 4u);  // "Dear" + tab, less the tab
    EXPECT_EQ(extent(1, 6, 2, 3), 4u);  // "Joe," + line end + two blanks
    // The two blanks, the line end and the empty row before row 4 are trailing white space and do
    // not count.
    EXPECT_EQ(extent(2, 3, 4, 1), 8u);  // "line two"
    // Taking in the "x" of row 4 makes that white space inner, so it now counts: 8 + 2 blanks + 2
    // line ends + 1 = 13.
    EXPECT_EQ(extent(2, 3, 4, 2), 8u + 2u + 2u + 1u);
    // Five characters of row 4, its line end and "last"; the final line end is trimmed.
    EXPECT_EQ(extent(4, 1, kEndOfText, 0), 5u + 1u + 4u);
    EXPECT_EQ(extent(5, 2, 5, 2), 0u);
    // The reading position is kept.
    std::size_t n = extent(1, 6, 4, 2);
    // The headers left the reader here, and the extents above have read far past this line, so
    // each must put the position back.
    EXPECT_EQ(m_.reader().read_line(Terminator::kNone), "Dear\tJoe,");
    // The extent counts what the copy copies.
    EXPECT_EQ(copy(1, 6, n), "Joe," + kD4 + "  line two  " + kD4 + kD4 + "x");
}

TEST_F(TextTest, FieldsOutOfOrderRaise28And29) {
    struct Case {
        int row, col, next_row, next_col, error;
    };
    // Rows are compared first, so column 9 does not save a next field on an earlier row. Columns
    // matter when both fields are on the same row.
    for (const Case& c :
         {Case{3, 1, 2, 9, terr::kFieldRowOrder}, Case{3, 5, 3, 4, terr::kFieldColumnOrder}}) {
        try {
            // The last argument is the line number that the exception must report.
            field_extent(m_.reader(), c.row, c.col, c.next_row, c.next_col, 12);
            ADD_FAILURE();
        } catch (const TranslationError& e) {
            EXPECT_EQ(e.number(), c.error);
            EXPECT_EQ(e.line(), 12);
        }
    }
}

TEST_F(TextTest, StreamingWritesTheTextAndANul) {
    File note = create_file(m_.dir().dos("NOTE"));
    std::size_t n = stream_text(m_.reader(), 2, 3, 8, m_.cache(), note);
    // Eight bytes of text and the closing NUL, which is included in the count.
    EXPECT_EQ(n, 9u);
    EXPECT_EQ(m_.status().status, stage::kStreamNul);
    // Closes the note before it is read back through a separate stream, so that its bytes have
    // reached the file. The length of 9 in the comparison keeps the NUL in the wanted string.
    close_file(note);
    EXPECT_EQ(m_.dir().read("NOTE"), std::string("line two\0", 9));
}

}  // namespace
}  // namespace qb::core
