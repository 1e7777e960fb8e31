// The message reader in process: header codes, the tokenizer, addresses,
// list order, and the header index over messages held in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "router/address.h"
#include "router/reader.h"
#include "router/tests/tree.h"

namespace qb::router {
namespace {

using test::crlf;
using test::unstamped;

// Tests the parts of the message reader from the smallest up: the code of a header line, the
// splitting of its value, the parsing of an address, the sorted list, and last a whole message
// loaded from memory. Loaded joins a MessageReader to a captured event log, so a case can check
// the result, the lists and the reported event together. In the cases here a load fails when no
// blank line ends the header, when no valid recipient or sender is found, or when a size limit is
// passed. Headers indexed before a failure can still be examined.
TEST(HeaderCode, NamesDigitsAndBlanks) {
    const std::pair<const char*, HeaderCode> cases[] = {
        {"  12 To :x\r\n", kHeaderTo},
        {"242Send-to: a @ b\r\n", kHeaderSendTo},
        {"22MCB-Type: 1\r\n", kHeaderOther},
        {"send-TO: a\n", kHeaderSendTo},
        {"\x03\n", kHeaderControl},
        {"SMF-70\r\n", kHeaderSmf70},
        {"smf-64\n", kHeaderSmf64},
        {"SMF-71", kHeaderSmf71},
        {"230Sender: JS @ WG\r\n", kHeaderSender},
        {"Re-Sent-By: a;b\r\n", kHeaderResentBy},
        {"Attachment\t: x\r\n", kHeaderAttachment},
        {"MCB-Options: x\r\n", kHeaderMcbOptions},
        {"Copies-to:", kHeaderCopiesTo},
        {"Bcc:", kHeaderBcc},
        {"From:", kHeaderFrom},
        {": nothing\r\n", kHeaderOther},
        {"X-Unknown: a\r\n", kHeaderOther},
        {"123\r\n", kHeaderOther},
    };
    for (const auto& [line, code] : cases) EXPECT_EQ(header_code(line), code) << line;
    EXPECT_EQ(header_code(std::string(63, 'A') + ":"), kHeaderOther);
    EXPECT_EQ(header_code(std::string(64, 'A') + ":"), kHeaderOther);
}

// The loop ends when next() returns no token, which differs from an empty one: "a,,b" gives three
// entries.
std::vector<std::string> tokens(const std::string& value) {
    std::vector<std::string> out;
    Tokenizer t(value);
    while (auto token = t.next()) out.push_back(*token);
    return out;
}

TEST(Tokenizer, SplitsAtCommasOutsideBrackets) {
    using V = std::vector<std::string>;
    // A token that opens with a double quote is only the text inside the quotes; the " @ y" behind
    // them is dropped. Parentheses protect their comma but stay in the token.
    EXPECT_EQ(tokens(" a @ x, \"b, c\" @ y, (d, e) f @ z\r\n"),
              (V{"a @ x", "b, c", "(d, e) f @ z"}));
    // Angle brackets, braces, square brackets and single quotes also hide commas, and unlike
    // double quotes they are kept.
    EXPECT_EQ(tokens("a <b, c> d, {e, f}, [g, h], 'i, j'"),
              (V{"a <b, c> d", "{e, f}", "[g, h]", "'i, j'"}));
    EXPECT_EQ(tokens("a (b, c"), (V{"a (b, c"}));  // no partner: the rest is one token
    EXPECT_EQ(tokens("a,,b"), (V{"a", "", "b"}));  // an empty token still counts
    // A comma followed only by blanks and the line end opens no further token, in contrast to the
    // empty one between two commas.
    EXPECT_EQ(tokens(" x @ y ,  \t\r\n"), (V{"x @ y"}));
    EXPECT_EQ(tokens(""), V{});
    EXPECT_EQ(tokens("  \t "), V{});
}

TEST(Tokenizer, ContinuationLosesOneLeadingBlank) {
    using V = std::vector<std::string>;
    // The line end and one of the two blanks go, so one blank is left between x and y.
    EXPECT_EQ(tokens(" \"x\r\n  y\" @ g"), (V{"x y"}));
    EXPECT_EQ(tokens(" a,\r\n b"), (V{"a", "b"}));
    // The tab is the one blank that is lost, so the two parts join without a gap.
    EXPECT_EQ(tokens(" a\n\tb @ c"), (V{"ab @ c"}));
}

TEST(ParseAddress, UserAndWorkgroupRules) {
    struct Case {
        const char* token;
        bool valid;
        const char* user;
        const char* group;
    };
    // Both parts hold at most eight characters: ABCDEFGH passes, ABCDEFGHI doesn't. The workgroup
    // ends at the first character it can't contain, so "a.b" gives "a", while # $ and - are
    // allowed. A remark in parentheses or braces is ignored but can't take the place of the
    // workgroup.
    const Case cases[] = {
        {"JSMITH @ SALES", true, "JSMITH", "SALES"},
        {"JSMITH @ SALES (John Smith)", true, "JSMITH", "SALES"},
        {"JS @ WG {note}", true, "JS", "WG"},
        {"js@a.b", true, "js", "a"},
        {"A#$-9@W#$-9", true, "A#$-9", "W#$-9"},
        {"JSMITH", false, "", ""},
        {"@SALES", false, "", ""},
        {"LONGUSERNAME @ SALES", false, "", ""},
        {"JS @ ", false, "", ""},
        {"JS @ (x)", false, "", ""},
        {"JS @ ABCDEFGHI", false, "", ""},
        {"ABCDEFGH@ABCDEFGH", true, "ABCDEFGH", "ABCDEFGH"},
    };
    for (const Case& c : cases) {
        const MailAddress a = parse_address(c.token);
        // The text is kept as written even for an invalid address, since a failure notice has to
        // quote it.
        EXPECT_EQ(a.text, c.token);
        EXPECT_EQ(!a.invalid, c.valid) << c.token;
        EXPECT_EQ(a.user, c.user) << c.token;
        EXPECT_EQ(a.workgroup, c.group) << c.token;
    }
}

TEST(AddressOrder, ByWorkgroupLaterEqualsFirst) {
    std::vector<MailAddress> list;
    for (const char* t : {"JS @ SALES", "AB @ hub", "CD @ SALES", "EF @ Hub", "GH @ alpha"}) {
        // EF @ Hub equals AB @ hub, as case is ignored, and goes in front of it; CD likewise goes
        // in front of JS. Reading order is therefore reversed within a workgroup.
        insert_by_workgroup(list, parse_address(t));
    }
    std::vector<std::string> texts;
    for (const auto& a : list) texts.push_back(a.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"GH @ alpha", "EF @ Hub", "AB @ hub", "CD @ SALES",
                                               "JS @ SALES"}));
}

// A reader over bytes in memory, its events captured.
class Loaded {
  public:
    // Loads at once, so a case needs only ok() and the lists. The file name must be set before
    // loading because events mention it. The log's callback holds this object's address, so a
    // Loaded must stay where it was built.
    explicit Loaded(const std::string& bytes) : bytes_(bytes) {
        log_ = std::make_unique<EventLog>([this](std::string_view text) { events_ += text; });
        reader_ = std::make_unique<MessageReader>(*log_, "snd", "c:\\m\\snd", "c:\\m\\parcel");
        reader_->set_current_file("msg1");
        ok_ = reader_->load_from(std::make_unique<MemorySource>(bytes_));
    }
    bool ok() const { return ok_; }
    MessageReader& r() { return *reader_; }
    std::string events() const { return unstamped(events_); }
    std::vector<std::string> texts(const std::vector<MailAddress>& list) {
        std::vector<std::string> out;
        for (const auto& a : list) out.push_back(a.text);
        return out;
    }

  private:
    // Members are destroyed in reverse order, so the reader goes first, while the log, the event
    // text and the bytes still exist. Keep this order.
    std::string bytes_;
    std::string events_;
    std::unique_ptr<EventLog> log_;
    std::unique_ptr<MessageReader> reader_;
    bool ok_ = false;
};

using Texts = std::vector<std::string>;

TEST(Load, IndexesHeadersInFileOrderWithContinuations) {
    const std::string msg = crlf("SMF-70\nTo: a @ b,\n  c @ d\nFrom: s @ w\n\nbody\n");
    Loaded m(msg);
    ASSERT_TRUE(m.ok()) << m.events();
    const auto& h = m.r().headers();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0].code, kHeaderSmf70);
    EXPECT_EQ(h[0].offset, 0u);
    // "SMF-70" and its CR LF make 8 bytes, which is also the offset of the next header.
    EXPECT_EQ(h[0].length, 8u);
    EXPECT_EQ(h[1].code, kHeaderTo);
    EXPECT_EQ(h[1].offset, 8u);
    // The length takes in the continuation and both line ends: 12 + 9 = 21 bytes, so From starts
    // at 29.
    EXPECT_EQ(h[1].length, std::string("To: a @ b,\r\n  c @ d\r\n").size());
    EXPECT_EQ(h[2].code, kHeaderFrom);
    // The offset lies behind the blank line, on the first byte of the body.
    EXPECT_EQ(m.r().body_offset(), msg.find("body"));
    EXPECT_EQ(m.texts(m.r().recipients()), (Texts{"a @ b", "c @ d"}));
    EXPECT_EQ(m.r().sender()->text, "s @ w");
}

TEST(Load, RecipientSources) {
    // Send-to wins over To, and only the first Send-to is read.
    Loaded both(crlf("To: t @ x\nSend-to: s1 @ x\nSend-to: s2 @ x\nFrom: f @ w\n\n"));
    ASSERT_TRUE(both.ok());
    EXPECT_EQ(both.texts(both.r().recipients()), (Texts{"s1 @ x"}));
    // Without Send-to: the first To, Copies-to and Bcc, in workgroup order.
    Loaded three(crlf("Bcc: b @ z\nTo: t @ x\nTo: t2 @ x\nCopies-to: c @ y\nFrom: f @ w\n\n"));
    ASSERT_TRUE(three.ok());
    // The file order is z, x, x, y; the list is sorted and t2 is absent, since a second To isn't
    // read.
    EXPECT_EQ(three.texts(three.r().recipients()), (Texts{"t @ x", "c @ y", "b @ z"}));
    // Invalid tokens go to the failed list, in the same order (no workgroup:
    // all equal, so the later one stands first).
    Loaded mixed(crlf("To: ok @ g, nobody, LONGUSERNAME @ g\nFrom: f @ w\n\n"));
    // One valid recipient is enough for the load to succeed; the bad tokens don't reject the
    // message.
    ASSERT_TRUE(mixed.ok());
    EXPECT_EQ(mixed.texts(mixed.r().recipients()), (Texts{"ok @ g"}));
    EXPECT_EQ(mixed.texts(mixed.r().failed()), (Texts{"LONGUSERNAME @ g", "nobody"}));
}

TEST(Load, SenderSources) {
    Loaded sender(crlf("From: f @ w\n230Sender: s @ v\nTo: a @ b\n\n"));
    ASSERT_TRUE(sender.ok());
    // Sender wins over From, though From stands first in the file.
    EXPECT_EQ(sender.r().sender()->text, "s @ v");
    Loaded resent(crlf("To: a @ b\nRe-sent-by: r @ q (R) ; 1 Jan\n\n"));
    ASSERT_TRUE(resent.ok());
    // The address is the part before the semicolon, without the blank in front of it.
    EXPECT_EQ(resent.r().sender()->text, "r @ q (R)");
    // Without a semicolon Re-sent-by yields no address, even though JS @ WG would parse by itself.
    Loaded no_semicolon(crlf("To: a @ b\nRe-sent-by: JS @ WG\n\n"));
    EXPECT_FALSE(no_semicolon.ok());
    EXPECT_EQ(no_semicolon.events(), "T - Message 'c:\\m\\snd\\msg1' has no sender!\n");
    // A From that doesn't parse counts as no sender at all.
    Loaded invalid(crlf("To: a @ b\nFrom: nobody\n\n"));
    EXPECT_FALSE(invalid.ok());
    EXPECT_NE(invalid.events().find("has no sender!"), std::string::npos);
}

TEST(Load, ResentByEndsTheIndex) {
    // The To behind Re-sent-by is not indexed, so there is no recipient.
    Loaded m(crlf("From: f @ w\nRe-sent-by: r @ q; x\n to be continued\nTo: a @ b\n\nbody"));
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.events(), "T - Message 'c:\\m\\snd\\msg1' has no recipients!\n");
    const auto& h = m.r().headers();
    // The line behind Re-sent-by starts with a blank and so still belongs to it; the index closes
    // after that.
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[1].code, kHeaderResentBy);
    EXPECT_EQ(h[1].length, std::string("Re-sent-by: r @ q; x\r\n to be continued\r\n").size());
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    while (n-- > 0) out += s;
    return out;
}

TEST(Load, Rejections) {
    // Recipients are checked before the sender, so a message with neither reports the recipients.
    // The long header is 11000 continuations of 7 bytes, 77000 in all and above 65535. The 9000
    // short headers make only 54000 bytes, so there it is the number of lines that is too great.
    const std::pair<std::string, std::string> cases[] = {
        {crlf("To: a @ b\nFrom: f @ w\n"), "T - Unable to read from file 'c:\\m\\snd\\msg1'.\n"},
        {"", "T - Unable to read from file 'c:\\m\\snd\\msg1'.\n"},
        {crlf("From: f @ w\nRe-sent-by: r @ q; x\nTo: a @ b\n"),
         "T - Unable to read from file 'c:\\m\\snd\\msg1'.\n"},
        {crlf("To: nobody\nFrom: f @ w\n\n"),
         "T - Message 'c:\\m\\snd\\msg1' has no recipients!\n"},
        {crlf("Subject: none\n\n"), "T - Message 'c:\\m\\snd\\msg1' has no recipients!\n"},
        {crlf("To: a @ b\n\n"), "T - Message 'c:\\m\\snd\\msg1' has no sender!\n"},
        // A header beyond the 16-bit length.
        {crlf("To: a @ b\nFrom: f @ w\nX: y\n") + repeat(" yyyy\r\n", 11000) + "\r\n",
         "T - Unable to read from file 'c:\\m\\snd\\msg1'.\n"},
        // More header lines than the index takes.
        {crlf("To: a @ b\nFrom: f @ w\n") + repeat("X: y\r\n", 9000) + "\r\n",
         "** Unable to allocate memory.\n"},
    };
    for (const auto& [bytes, events] : cases) {
        Loaded m(bytes);
        EXPECT_FALSE(m.ok());
        // Exact equality: each rejection reports one event and no second one after it.
        EXPECT_EQ(m.events(), events) << bytes.substr(0, 60);
    }
}

TEST(Load, LongLinesAreReadInPiecesOf527) {
    // The piece after 527 bytes starts a header of its own.
    const std::string subject = "Subject: " + std::string(518, 'x');
    // "Subject: " has 9 characters and 518 follow, which fills one piece exactly; the To behind it
    // has no line end before it.
    ASSERT_EQ(subject.size(), 527u);
    Loaded split(crlf("From: f @ w\n" + subject + "To: a @ b\n\n"));
    ASSERT_TRUE(split.ok()) << split.events();
    EXPECT_EQ(split.texts(split.r().recipients()), (Texts{"a @ b"}));
    // One byte less and the To stays inside the Subject line.
    Loaded whole(crlf("From: f @ w\n" + subject.substr(1) + "To: a @ b\n\n"));
    // With 526 bytes the first piece also takes the T, and the next one begins with "o: a @ b",
    // which is no recipient header.
    EXPECT_FALSE(whole.ok());
}

TEST(Load, BlankLineMayHoldBlanksAndAttachmentsAreNumbered) {
    // The line of a blank and a tab ends the header just as an empty one does. P2 loses the blanks
    // around it.
    Loaded m(crlf("To: a @ b\nFrom: f @ w\nAttachment: P1, P2 ,P3\nAttachment: P4\n \t\nbody"));
    ASSERT_TRUE(m.ok());
    const auto& a = m.r().attachments();
    // P4 is missing because only the first Attachment line is read. Numbers start at 1, one above
    // the position in the list.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0].number, 1);
    EXPECT_EQ(a[0].parcel_name, "P1");
    EXPECT_EQ(a[1].parcel_name, "P2");
    EXPECT_EQ(a[2].number, 3);
    EXPECT_EQ(a[2].parcel_name, "P3");
}

}  // namespace
}  // namespace qb::router
