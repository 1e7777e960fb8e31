// The line writer, the forwarded-parts buffer and the body layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/header_table.h"
#include "outbound/body_buffer.h"
#include "outbound/carried_headers.h"
#include "outbound/smf_writer.h"

namespace qb::outbound {
namespace {

// Cuts at each CR LF and returns the lines without it. A last piece with no CR LF is not returned;
// it leaves start short of the size, which the check after the loop reports.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i; (i = s.find("\r\n", start)) != std::string::npos; start = i + 2) {
        out.push_back(s.substr(start, i - start));
    }
    EXPECT_EQ(start, s.size()) << "output must end with CR LF";
    return out;
}

// A reader joins a continuation without its first byte.
std::string unfold(const std::vector<std::string>& lines) {
    // Needs at least one line, and no continuation may be empty, since substr(1) throws on an
    // empty string.
    std::string v = lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) v += lines[i].substr(1);
    return v;
}

// "Subject: " takes 9 of the 39 columns, so 30 are left for the value. The thirtieth character
// falls inside "northern", so the break goes back to the space behind "the". That space is not
// lost: the continuation carries it behind its own leading blank, which is why unfold gives the
// value back exactly.
TEST(SmfWriter, BreaksANarrowSubjectAtTheLastSpaceAndKeepsTheValue) {
    ByteSink sink;
    SmfWriter w(sink, 39);
    std::string subject = "Quarterly figures for the northern region are in the reports";
    ASSERT_EQ(subject.size(), 60u);
    w.header(core::hid::kSubject, subject);
    auto lines = lines_of(std::string(sink.bytes()));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Subject: Quarterly figures for the");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i][0], ' ');
        EXPECT_LE(lines[i].size(), 39u);
    }
    EXPECT_EQ(unfold(lines), "Subject: " + subject);
}

// At width 39 a value has 30 columns behind "Subject: ", so forty x's split into 30 and 10 while
// thirty y's stay on one line. In the third case CR and LF become one blank each, which makes the
// two blanks before Send-to, and the 0x1A makes the one at the end.
TEST(SmfWriter, BreakRules) {
    struct Case {
        std::string value;
        std::vector<std::string> lines;
    } cases[] = {
        // behind the last comma when there is no space
        {"aaaaaaaaaa,bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb",
         {"Subject: aaaaaaaaaa,", " bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb"}},
        // exactly at the width without either
        {std::string(40, 'x'), {"Subject: " + std::string(30, 'x'), " " + std::string(10, 'x')}},
        // line ends in a value cannot start a header line of their own
        {"one\r\nSend-to: EVIL @ X\x1A", {"Subject: one  Send-to: EVIL @ X "}},
        // exactly the width fits
        {std::string(30, 'y'), {"Subject: " + std::string(30, 'y')}},
    };
    for (const Case& c : cases) {
        // A fresh sink and writer for each case, so that no column or output carries over from the
        // one before.
        ByteSink sink;
        SmfWriter w(sink, 39);
        w.header(core::hid::kSubject, c.value);
        EXPECT_EQ(lines_of(std::string(sink.bytes())), c.lines) << c.value;
    }
}

// Values are scanned for line ends several bytes at a time: one at any
// place of a value of any length, beside bytes above 0x7F too, is found.
TEST(SmfWriter, ALineEndAnywhereInAValueBecomesABlank) {
    // For a scan eight bytes wide, for instance, lengths up to 25 give from no full step to three,
    // with each possible remainder.
    for (std::size_t length = 1; length <= 25; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (char end : {'\r', '\n', '\x1A'}) {
                std::string value(length, 'v');
                // Bytes with the high bit set can upset a scan that tests whole words by
                // arithmetic, so they stand at 1, 4, 7 and so on, next to the line end or under
                // it.
                for (std::size_t i = 1; i < length; i += 3) value[i] = '\xE9';
                std::string expected = value;
                value[at] = end;
                expected[at] = ' ';
                ByteSink sink;
                // The longest line here is 9 + 25 = 34 columns, so at width 76 nothing is folded
                // and the blank put in cannot turn into a break.
                SmfWriter w(sink, 76);
                w.header(core::hid::kSubject, value);
                EXPECT_EQ(sink.bytes(), "Subject: " + expected + "\r\n")
                    << "length " << length << ", at " << at;
            }
        }
    }
}

// The counterpart of the tests above: in write_text a line feed is a real line end and goes out as
// CR LF, while in a header value it becomes a blank.
TEST(SmfWriter, LineFeedsOfTheWriterItselfEndLines) {
    ByteSink sink;
    SmfWriter w(sink, 39);
    w.write_text("Keywords: a\nComments: b\n");
    EXPECT_EQ(sink.bytes(), "Keywords: a\r\nComments: b\r\n");
}

// The empty Subject leaves no trace in the output, not even its name. The second receiver goes on
// a continuation line that begins with a blank and a comma.
TEST(SmfWriter, WriteCodesAndEmptyValues) {
    ByteSink sink;
    SmfWriter w(sink, 76);
    w.version_line(1);
    w.header(core::hid::kSubject, "");
    w.header(core::hid::kMcbType, "0");
    w.list_header(core::hid::kSendTo, {"A @ B", "C @ D"});
    EXPECT_EQ(sink.bytes(), "SMF-71\r\n220MCB-type: 0\r\n242Send-to: A @ B\r\n ,C @ D\r\n");
}

// The chunks are filled in the order own, first, second and come out as second, first, own. Text
// from before begin_forwarded stays in front of them, and text after end_forwarded follows
// directly.
TEST(SmfWriter, ForwardedChunksGoOutLastFirst) {
    ByteSink sink;
    SmfWriter w(sink, 76);
    char buf[SmfWriter::kForwardedSize];
    w.header(core::hid::kFrom, "top");
    w.begin_forwarded(buf);
    w.header(core::hid::kQbText, "own");
    w.new_chunk();
    w.header(core::hid::kReSentBy, "first");
    w.new_chunk();
    w.header(core::hid::kReSentBy, "second");
    // While chunks are being collected they stay in buf, so the sink still holds only what was
    // written before.
    EXPECT_EQ(sink.bytes(), "From: top\r\n");
    w.end_forwarded();
    w.header(core::hid::kSubject, "after");
    EXPECT_EQ(sink.bytes(),
              "From: top\r\nRe-sent-by: second\r\nRe-sent-by: first\r\n200o-qb-text: own\r\n"
              "Subject: after\r\n");
}

TEST(SmfWriter, AWriteThatReachesTheEndOfTheForwardedBufferIsError79) {
    ByteSink sink;
    SmfWriter w(sink, 76);
    char buf[SmfWriter::kForwardedSize];
    w.begin_forwarded(buf);
    std::string value(60, 'v');
    try {
        // The hundred headers carry 6000 bytes of value, so the loop must grow if kForwardedSize
        // ever outgrows what they write.
        for (int i = 0; i < 100; ++i) w.header(core::hid::kQbText, value);
        FAIL() << "no error";
    } catch (const core::TranslationError& e) {
        EXPECT_EQ(e.number(), 79);
    }
    // The failed part leaves nothing behind in the sink, not even the headers that still fitted.
    EXPECT_TRUE(sink.bytes().empty());
}

// The 001 in front and the mixed case show that a name is compared behind its leading digits and
// without regard to case. Lines that may pass keep their exact text, with or without digits and
// with or without a blank after the colon.
TEST(CarriedHeaders, NoHeaderThatSpeaksForTheMessage) {
    for (const char* name :
         {"To", "FROM", "Sender", "copies-to", "Send-to", "Bcc", "o-qb-bcc", "Date", "Re-sent-by",
          "Attachment", "Attachment-name", "Attachment-date", "SMF-64", "smf-71"}) {
        EXPECT_EQ(carried_header_lines(std::string("001") + name + ": v\n"), "") << name;
    }
    EXPECT_EQ(carried_header_lines("Subject: s\n201Conversation-id: c\nX-Mailer:x\n"),
              "Subject: s\n201Conversation-id: c\nX-Mailer:x\n");
}

// The text begins with a line feed that is not counted as a line. "abcd" ends at column 4, so 15
// blanks lead to column 20; the x leaves the body at column 21, past 10, so y needs a new line and
// 9 blanks.
TEST(BodyBuffer, PadsToTheFieldColumnAndStartsANewLineWhenPast) {
    char buf[BodyBuffer::kSize];
    BodyBuffer body(buf, 76);
    EXPECT_EQ(body.place("abcd", 1).column, 1u);  // body column is now 5
    BodyPosition at = body.place("x", 20);
    EXPECT_EQ(at.line, 1u);
    EXPECT_EQ(at.column, 20u);
    at = body.place("y", 10);  // already past 10
    EXPECT_EQ(at.line, 2u);
    EXPECT_EQ(at.column, 10u);
    at = body.place("z", 0);  // where the body stands
    EXPECT_EQ(at.line, 2u);
    EXPECT_EQ(at.column, 11u);
    EXPECT_EQ(std::string(body.text()),
              "\nabcd" + std::string(15, ' ') + "x\n" + std::string(9, ' ') + "yz");
}

TEST(BodyBuffer, AFieldBeyondTheWidthStartsTheNextLineWithoutALongerLine) {
    char buf[BodyBuffer::kSize];
    BodyBuffer body(buf, 10);
    body.place("abc", 1);
    BodyPosition at = body.place("x", 30);
    EXPECT_EQ(at.line, 2u);
    EXPECT_EQ(at.column, 1u);
    // No body line may pass the width: the line writer would break it
    // again, and every later field would stand a line lower than said.
    ByteSink sink;
    SmfWriter w(sink, 10);
    w.write_text(body.finish());
    EXPECT_EQ(lines_of(std::string(sink.bytes())),
              (std::vector<std::string>{"", "abc" + std::string(7, ' '), "x"}));
}

// Unlike a folded header, a broken body line loses the space at the break, because the line feed
// takes its place.
TEST(BodyBuffer, BreaksLongLinesDroppingTheSpace) {
    char buf[BodyBuffer::kSize];
    BodyBuffer body(buf, 10);
    body.place("hello world again", 1);
    EXPECT_EQ(std::string(body.text()), "\nhello\nworld\nagain");
    EXPECT_EQ(body.position().line, 3u);
}

// The leading line feed does not count as the end of a body, so an empty one gets a second. Text
// that already ends in a line feed gets no other.
TEST(BodyBuffer, EndsWithALineFeedAndAnEmptyBodyWithTwo) {
    char a[BodyBuffer::kSize], b[BodyBuffer::kSize];
    BodyBuffer empty(a, 76);
    EXPECT_EQ(std::string(empty.finish()), "\n\n");
    BodyBuffer some(b, 76);
    some.place("text\n", 1);
    EXPECT_EQ(std::string(some.finish()), "\ntext\n");
}

TEST(BodyBuffer, PassingTheBufferIsError41) {
    char buf[BodyBuffer::kSize];
    BodyBuffer body(buf, 76);
    std::string line(70, 'q');
    line += '\n';
    try {
        // Each round adds 71 bytes, 14200 in all, which has to stay above BodyBuffer::kSize for
        // the error to come.
        for (int i = 0; i < 200; ++i) body.place(line, 1);
        FAIL() << "no error";
    } catch (const core::TranslationError& e) {
        EXPECT_EQ(e.number(), 41);
    }
}

// D0 vanishes, D1 and D3 become a blank, D2 and D5 a tab and D4 a line feed. The literal is cut
// into pieces because letters such as b or c right after \xD0 would be read as more hex digits.
TEST(BodyBuffer, ConvertsNoteControlBytes) {
    EXPECT_EQ(convert_note_text("a\xD0"
                                "b\xD1"
                                "c\xD2"
                                "d\xD3"
                                "e\xD4"
                                "f\xD5"
                                "g"),
              "ab c\td e\nf\tg");
}

}  // namespace
}  // namespace qb::outbound
