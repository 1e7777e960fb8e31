/*
 * Converts Internet mail held in strings to SMF text and parcels, in process, and checks the
 * result from two sides. convert() adds CR LF, calls convert_message with the default limits and
 * envelope, and passes the result to expect_routable, which has the router's own reader load it.
 * split() then takes the SMF text apart, checking its shape on the way, and value() picks out
 * single headers. Tests of limits, of many recipients and of refusals call convert_message
 * themselves, because they need another envelope or limits or expect no message.
 */
#include "internet/inbound.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "router/reader.h"

namespace qb::internet {
namespace {

// Internet mailboxes as the tests' gateway names them: ARTHUR @ SMTP
// (arthur@example.org), the user being the local part cut to 8.
std::string smf_address_of(const Mailbox& m) {
    // An empty result means that the mailbox cannot be named; the test for a missing sender relies
    // on this.
    if (m.address.empty()) return {};
    std::string user = m.address.substr(0, std::min<std::size_t>(8, m.address.find('@')));
    return user + " @ SMTP (" + m.address + ")";
}

InboundEnvelope envelope(std::vector<std::string> rcpt = {"JSMITH @ QB"}) {
    return {std::move(rcpt), {"", "bounce@example.org"}, smf_address_of, {}};
}

// Expects bare LF line ends: text that already has CR LF would come out with CR CR LF.
std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

struct Smf {
    std::vector<std::string> headers;  // header lines, continuations joined
    std::string body;
};

// Splits an SMF text and checks its shape: version line, header lines no
// longer than the reader's lines, only the headers the gateway writes.
Smf split(const std::string& smf) {
    Smf out;
    std::size_t at = 0;
    bool in_body = false;
    bool first = true;
    while (at < smf.size()) {
        std::size_t end = smf.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "unterminated line";
        // EXPECT_NE does not leave the function. Without the break, end + 2 would wrap round to 1
        // and the loop would start again near the top of the text.
        if (end == std::string::npos) break;
        const std::string line = smf.substr(at, end - at);
        at = end + 2;
        if (in_body) {
            // Body lines are joined with plain LF, so the expected bodies in the tests are written
            // without CR.
            out.body += line + "\n";
            continue;
        }
        // The 2 stands for the CR LF, so a header line may have at most 524 characters.
        EXPECT_LT(line.size() + 2, 527u) << line;
        // Lines are cut at CR LF pairs, so a lone CR or LF from the mail would still be inside the
        // line and is caught here.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);
        if (first) {
            EXPECT_EQ(line, "SMF-70");
            first = false;
        } else if (line.empty()) {
            in_body = true;
        } else if (line[0] == ' ') {
            // A continuation line keeps its leading space when it is joined, so a folded list
            // reads as if it had been written on one line. One that comes before any header has
            // nothing to continue.
            EXPECT_FALSE(out.headers.empty());
            if (!out.headers.empty()) out.headers.back() += line;
        } else {
            static const std::set<std::string> kWritten = {
                "Send-to",        "From", "To",         "Copies-to",
                "Subject",        "Date", "Attachment", "Attachment-name",
                "Attachment-date"};
            // A line without a colon is taken whole as the name and fails the lookup in the set.
            const std::string name = line.substr(0, line.find(':'));
            EXPECT_TRUE(kWritten.count(name)) << line;
            // A value must follow the colon and space: "Subject: " has 9 characters and a name of
            // 7, and 9 > 9 fails.
            EXPECT_GT(line.size(), name.size() + 2) << "empty header " << line;
            out.headers.push_back(line);
        }
    }
    // The empty line that ends the headers is required even when the message has no body text.
    EXPECT_TRUE(in_body);
    return out;
}

std::string value(const Smf& smf, const std::string& name) {
    for (const std::string& h : smf.headers)
        if (h.starts_with(name + ": ")) return h.substr(name.size() + 2);
    return "<none>";
}

// The router reads what the gateway wrote: its recipients, its sender and
// its attachment names.
void expect_routable(const InboundMessage& m, std::size_t recipients) {
    router::EventLog log(router::EventLog::Console{});
    router::MessageReader reader(log, "smtp", "c:\\m\\in", "c:\\m\\iparcel");
    reader.set_current_file("msg");
    // A failed ASSERT leaves this helper but not the test that called it. It stops the comparisons
    // below from running on a message that did not load.
    ASSERT_TRUE(reader.load_from(std::make_unique<router::MemorySource>(m.text))) << m.text;
    EXPECT_EQ(reader.recipients().size(), recipients);
    // The counts must agree before the loop, which uses one index for both lists. The order of the
    // parcels must agree as well.
    ASSERT_EQ(reader.attachments().size(), m.parcels.size());
    for (std::size_t i = 0; i < m.parcels.size(); ++i)
        EXPECT_EQ(reader.attachments()[i].parcel_name, m.parcels[i].parcel_name);
}

// The argument taken tells the conversion which parcel names are in use already; by default it is
// empty.
InboundMessage convert(const std::string& mail, const NameTaken& taken = {}) {
    InboundResult c = convert_message(crlf(mail), envelope(), Limits{}, taken);
    EXPECT_TRUE(c.message) << c.set_aside;
    // ASSERT cannot be used in a function that returns a value, so a failed conversion is recorded
    // above and an empty message is returned instead of reading an absent one.
    if (!c.message) return {};
    expect_routable(*c.message, 1);
    return *c.message;
}

// Ends after a header line with no blank line, so that a test can add MIME headers. A test without
// any must add the line break that ends the block.
const char* kHead =
    "From: Arthur Dent <arthur@example.org>\nTo: jsmith@quillbay.test\n"
    "Subject: Tea\nDate: Tue, 29 Dec 2026 10:15:00 +0000\nMIME-Version: 1.0\n";

TEST(InboundConversion, HeadersOfASimpleReply) {
    // The expected date is written with +0000, so the zone is pinned and the machine's own setting
    // cannot change the result.
    setenv("TZ", "UTC", 1);
    const Smf smf = split(convert(std::string(kHead) + "\nMore tea.\n").text);
    EXPECT_EQ(value(smf, "Send-to"), "JSMITH @ QB");
    EXPECT_EQ(value(smf, "From"), "arthur @ SMTP (arthur@example.org)");
    // With this envelope the To address is shown in its Internet form, while Send-to holds the
    // local recipient.
    EXPECT_EQ(value(smf, "To"), "jsmith @ SMTP (jsmith@quillbay.test)");
    EXPECT_EQ(value(smf, "Subject"), "Tea");
    EXPECT_EQ(value(smf, "Date"), "29-Dec-2026 10:15:00 +0000");
    EXPECT_EQ(value(smf, "Attachment"), "<none>");
    EXPECT_EQ(smf.body, "More tea.\n");
}

// Text has to come out in code page 437. A character with no place there becomes one question
// mark, however many bytes it took in the mail, and control characters become question marks too.
TEST(InboundConversion, CharsetsAndEncodingsToCodePage437) {
    struct Case {
        const char* charset;
        const char* encoding;
        std::string content;
        std::string body;
    };
    // The emoji takes four bytes and gives one question mark, while the two invalid bytes FF FE
    // give one each. The base64 case is "éclair € 10", where the euro sign is lost. In
    // windows-1252 the byte 85 is an ellipsis and grows to three dots. The soft line break in the
    // second case vanishes, and the lone CR in the last one becomes a line end. An unknown charset
    // still lets plain ASCII through.
    const Case cases[] = {
        {"utf-8", "8bit", "caf\xc3\xa9 na\xc3\xafve\n", "caf\x82 na\x8bve\n"},
        {"iso-8859-1", "quoted-printable", "caf=E9 =\n50=A3\n", "caf\x82 50\x9c\n"},
        {"windows-1252", "8bit", "\x93quoted\x94 \x96 \x85\n", "\"quoted\" - ...\n"},
        {"utf-8", "base64", "w6ljbGFpciDigqwgMTAK\n",
         "\x82"
         "clair ? 10\n"},
        {"utf-8", "8bit", "smile \xf0\x9f\x98\x80 \xe4\xb8\xad\n", "smile ? ?\n"},
        {"utf-8", "8bit", "e\xcc\x81t\xc3\xa9\n", "\x82t\x82\n"},  // combining accent composed
        {"utf-8", "8bit", "bad \xff\xfe bytes\n", "bad ?? bytes\n"},
        {"koi8-r", "8bit", "\xf0\xd2\xc9\n", "???\n"},
        {"x-no-such-set", "7bit", "plain words\n", "plain words\n"},
        {"us-ascii", "7bit", "nul\x01 and eof\x1a!\n", "nul? and eof?!\n"},
        {"utf-8", "quoted-printable", "line one=0D=0Aline two=0Dthree\n",
         "line one\nline two\nthree\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + c.encoding);
        const std::string mail = std::string(kHead) +
                                 "Content-Type: text/plain; charset=" + c.charset +
                                 "\nContent-Transfer-Encoding: " + c.encoding + "\n\n" + c.content;
        EXPECT_EQ(split(convert(mail).text).body, c.body);
    }
}

std::string multipart(const std::string& type, const std::vector<std::string>& parts,
                      const std::string& boundary) {
    // The result starts with its own Content-Type header, so it can follow kHead or serve as a
    // part of another multipart. Nested calls need different boundaries.
    std::string out = "Content-Type: multipart/" + type + "; boundary=\"" + boundary + "\"\n\n";
    for (const std::string& p : parts) out += "--" + boundary + "\n" + p + "\n";
    return out + "--" + boundary + "--\n";
}

const std::string kPlain = "Content-Type: text/plain\n\nplain text";
// The title, style and script contents must not show in the rendered text; the entity, the list
// items and the line break each test a rule of the rendering.
const std::string kHtml =
    "Content-Type: text/html\n\n<html><head><title>T</title><style>p{}</style></head><body>"
    "<p>Hello &amp; <b>welcome</b></p><script>alert('x')</script><ul><li>one</li>"
    "<li>two</li></ul>bye<br>now</body></html>";
// The disposition header is folded over two lines, so the date is found only if the lines are
// joined first. The content decodes to "%PDF-1.4" and a line break.
const std::string kPdf =
    "Content-Type: application/pdf\nContent-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"report.pdf\";\n"
    " modification-date=\"Mon, 21 Dec 2026 08:30:00 +0000\"\n\nJVBERi0xLjQK";
// Has no file name, so the gateway must make one up from the type: PART1.PNG.
const std::string kPng = "Content-Type: image/png\nContent-Transfer-Encoding: base64\n\niVBORw0K";

TEST(InboundConversion, StructuresGiveABodyAndParcels) {
    setenv("TZ", "UTC", 1);
    struct Case {
        const char* what;
        std::string mime;
        std::string body;
        std::vector<std::string> parcels;  // parcel name = shown name here
    };
    // The first plain text becomes the body and the rest become parcels. Among alternatives the
    // plain one wins in either order, as the nested case lists the HTML first. A made-up name does
    // not follow the position in the mail: the image and the second text are both second in their
    // multipart and are called PART1.
    const Case cases[] = {
        {"text and an attachment",
         multipart("mixed", {kPlain, kPdf}, "b1"),
         "plain text\n",
         {"REPORT.PDF"}},
        {"alternatives: the plain one",
         multipart("alternative", {kPlain, kHtml}, "b1"),
         "plain text\n",
         {}},
        {"HTML only, rendered", kHtml, "Hello & welcome\n\n* one\n* two\nbye\nnow\n", {}},
        {"alternative inside mixed",
         multipart("mixed", {multipart("alternative", {kHtml, kPlain}, "b2"), kPdf}, "b1"),
         "plain text\n",
         {"REPORT.PDF"}},
        {"related HTML with an image",
         multipart("related", {kHtml, kPng}, "b1"),
         "Hello & welcome\n\n* one\n* two\nbye\nnow\n",
         {"PART1.PNG"}},
        {"a forwarded message",
         multipart("mixed",
                   {kPlain, "Content-Type: message/rfc822\n\nFrom: x@y\nSubject: old\n\nold text"},
                   "b1"),
         "plain text\n",
         {"MESSAGE.EML"}},
        {"no text at all", multipart("mixed", {kPdf}, "b1"), "", {"REPORT.PDF"}},
        {"a second text part is a file",
         multipart("mixed", {kPlain, kPlain}, "b1"),
         "plain text\n",
         {"PART1.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const InboundMessage m = convert(std::string(kHead) + c.mime);
        EXPECT_EQ(split(m.text).body, c.body);
        std::vector<std::string> names;
        for (const ParcelFile& p : m.parcels) names.push_back(p.parcel_name);
        EXPECT_EQ(names, c.parcels);
    }
    // The loop compares names only; here one parcel's bytes, date and shown name are checked as
    // well.
    const InboundMessage m = convert(std::string(kHead) + multipart("mixed", {kPlain, kPdf}, "b"));
    ASSERT_EQ(m.parcels.size(), 1u);
    EXPECT_EQ(m.parcels[0].bytes, "%PDF-1.4\n");
    const Smf smf = split(m.text);
    EXPECT_EQ(value(smf, "Attachment-date"), "21-Dec-2026 08:30:00 +0000");
    EXPECT_EQ(value(smf, "Attachment-name"), "REPORT.PDF");
}

TEST(InboundConversion, AttachmentNamesAreSafeAndUnique) {
    auto part = [](const std::string& disposition) {
        return "Content-Type: application/octet-stream\nContent-Disposition: attachment; " +
               disposition + "\n\nx";
    };
    // Directories and drive are dropped, and so is the text before a colon. CON is a DOS device
    // name and gets an underscore in front. Letters outside ASCII, spaces and some punctuation are
    // left out before the cut to eight: "résumé final.pdf" becomes RSUMFINAL and then
    // RSUMFINA.PDF. The sixth name holds backslashes followed by letters, not real line breaks.
    const std::vector<std::string> parts = {
        part("filename=\"../../etc/passwd\""),
        part("filename=\"C:\\\\AUTOEXEC.BAT\""),
        part("filename=\"con.txt\""),
        part("filename*=utf-8''r%C3%A9sum%C3%A9%20final.pdf"),
        part("filename=\"=?utf-8?q?Gr=C3=BC=C3=9Fe.doc?=\""),
        part("filename=\"a\\r\\nSend-to: EVIL @ X\""),
        part("filename=\"Budget.xls\""),
        part("filename=\"budget.XLS\""),
        part("filename=\"BUDGET.xls\""),
        part("filename=\"it's (1) {x}.txt\""),
    };
    // BUDGET.XLS is in the parcel directory already.
    const InboundMessage m =
        convert(std::string(kHead) + multipart("mixed", parts, "b"),
                [](std::string_view n) { return n == "BUDGET.XLS" || n == "BUDGET~1.XLS"; });
    std::vector<std::string> parcel, shown;
    for (const ParcelFile& p : m.parcels) {
        parcel.push_back(p.parcel_name);
        shown.push_back(p.shown_name);
    }
    // BUDGET.XLS and BUDGET~1.XLS are reported as taken, so the first budget file gets ~2. The
    // next two get ~3 and ~4 because names given earlier in the same message count as taken,
    // whatever their case.
    const std::vector<std::string> want_parcel = {
        "PASSWD", "AUTOEXEC.BAT", "_CON.TXT",     "RSUMFINA.PDF", "GRE.DOC",
        "EVIL@X", "BUDGET~2.XLS", "BUDGET~3.XLS", "BUDGET~4.XLS", "ITS1X.TXT"};
    EXPECT_EQ(parcel, want_parcel);
    // The shown name stays free of the ~4 that its parcel file had to take.
    EXPECT_EQ(shown[8], "BUDGET.XLS");
    EXPECT_EQ(value(split(m.text), "Attachment"),
              "PASSWD, AUTOEXEC.BAT, _CON.TXT, RSUMFINA.PDF, GRE.DOC, EVIL@X, BUDGET~2.XLS, "
              "BUDGET~3.XLS, BUDGET~4.XLS, ITS1X.TXT");
}

TEST(InboundConversion, NoLineBreakFromAHeaderReachesTheSmf) {
    // Far over the 200 characters that are kept of a subject.
    const std::string long_subject(700, 'x');
    struct Case {
        const char* what;
        std::string headers;
        std::string subject, from;
    };
    // The encoded subject decodes to "hi", CR LF, "Send-to: EVIL @ X", and the pair must turn into
    // one space. The last case has no From header, so the envelope sender takes its place.
    const Case cases[] = {
        {"encoded CR LF in the subject",
         "From: a@example.org\nSubject: =?utf-8?b?aGkNClNlbmQtdG86IEVWSUwgQCBY?=\n",
         "hi Send-to: EVIL @ X", "a @ SMTP (a@example.org)"},
        {"folded subject", "From: a@example.org\nSubject: one\n two\n\tthree\n", "one two three",
         "a @ SMTP (a@example.org)"},
        {"long subject cut", "From: a@example.org\nSubject: " + long_subject + "\n",
         std::string(200, 'x'), "a @ SMTP (a@example.org)"},
        {"encoded LF in a display name",
         "From: =?utf-8?q?Eve=0ASend-to=3A_X_=40_Y?= <eve@example.org>\nSubject: s\n", "s",
         "eve @ SMTP (eve@example.org)"},
        {"no From: the envelope sender", "Subject: s\n", "s", "bounce @ SMTP (bounce@example.org)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Smf smf = split(convert(c.headers + "\nbody\n").text);
        // Had the break survived, the value would end at "hi" and the rest would stand as a header
        // of its own.
        EXPECT_EQ(value(smf, "Subject"), c.subject);
        EXPECT_EQ(value(smf, "From"), c.from);
        EXPECT_EQ(value(smf, "Send-to"), "JSMITH @ QB");
    }
}

TEST(InboundConversion, ManyRecipientsAreFoldedForTheRouter) {
    std::vector<std::string> rcpt;
    // Sixty names with their separators come to 768 characters, more than a header line may hold,
    // so Send-to has to be folded.
    for (int i = 0; i < 60; ++i) rcpt.push_back("USER" + std::to_string(i) + " @ QB");
    InboundResult c =
        convert_message(crlf(std::string(kHead) + "\nx\n"), envelope(rcpt), Limits{}, {});
    ASSERT_TRUE(c.message);
    // Called for the checks it makes on the way; its result is not needed.
    split(c.message->text);
    expect_routable(*c.message, 60);

    // Two thousand addresses in To: the shown list is cut, the message still routes.
    std::string to = "To: ";
    // One shown entry takes about 40 characters, so the whole list would run to some 80,000.
    for (int i = 0; i < 2000; ++i) to += "someone" + std::to_string(i) + "@example.org, ";
    c = convert_message(crlf("From: a@example.org\n" + to + "last@example.org\n\nx\n"), envelope(),
                        Limits{}, {});
    ASSERT_TRUE(c.message);
    const std::string shown = value(split(c.message->text), "To");
    // The limit applies to the joined value, after the continuation lines have been put together.
    EXPECT_LE(shown.size(), 2048u);
    EXPECT_TRUE(shown.starts_with("someone0 @ SMTP (someone0@example.org), someone1 @ SMTP"));
    // Delivery follows the envelope, so there is still one recipient however many the To header
    // names.
    expect_routable(*c.message, 1);
}

TEST(InboundConversion, OverALimitTheMessageIsSetAside) {
    // Limits small enough to be broken one at a time, yet wide enough for the first case, two
    // levels of nesting, to pass.
    Limits small;
    small.message_size = 4000;
    small.parts = 4;
    small.header_size = 600;
    small.depth = 2;
    // Wraps the plain text in the given number of multiparts: nested(2) just fits a depth of 2 and
    // nested(3) does not.
    auto nested = [](int levels) {
        std::string inner = kPlain;
        for (int i = 0; i < levels; ++i)
            inner = multipart("mixed", {inner}, "n" + std::to_string(i));
        return inner;
    };
    struct Case {
        const char* what;
        std::string mail;
        const char* reason;  // "" = converted
    };
    // The multipart itself counts as a part: with its four children it makes 5, over the limit of
    // 4. A forwarded message does not start a new count of depth, so nested(2) inside one goes too
    // deep.
    const Case cases[] = {
        {"within every limit", std::string(kHead) + nested(2), ""},
        {"too large", std::string(kHead) + "\n" + std::string(5000, 'a'), "larger than 4000"},
        {"too many parts", std::string(kHead) + multipart("mixed", {kPlain, kPng, kPng, kPng}, "b"),
         "more than 4 MIME parts"},
        {"nested too deep", std::string(kHead) + nested(3), "nested deeper than 2"},
        {"top header block too large",
         std::string(kHead) + "X-Long: " + std::string(700, 'h') + "\n\nx",
         "header block over 600"},
        {"part header block too large",
         std::string(kHead) +
             multipart("mixed", {"X-Long: " + std::string(700, 'h') + "\n" + kPlain}, "b"),
         "header block over 600"},
        {"forwarded message nested too deep",
         std::string(kHead) + multipart("mixed",
                                        {"Content-Type: message/rfc822\n\n" +
                                         std::string("From: x@y\n") + nested(2)},
                                        "b"),
         "nested deeper than 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InboundResult conv = convert_message(crlf(c.mail), envelope(), small, {});
        if (*c.reason == '\0') {
            EXPECT_TRUE(conv.message) << conv.set_aside;
        } else {
            EXPECT_FALSE(conv.message);
            // Only a piece of the reason is compared, which leaves the rest of its wording free.
            EXPECT_NE(conv.set_aside.find(c.reason), std::string::npos) << conv.set_aside;
        }
    }
}

TEST(InboundConversion, MessagesWithoutSenderOrRecipientAreSetAside) {
    // The mail has no From header and the envelope sender is empty as well, so neither source
    // gives a name.
    InboundEnvelope no_sender{{"JSMITH @ QB"}, {}, smf_address_of, {}};
    EXPECT_EQ(convert_message(crlf("Subject: s\n\nx\n"), no_sender, {}, {}).set_aside,
              "no sender the gateway can name");
    // The To header still names jsmith, but recipients come from the envelope, which is empty
    // here.
    EXPECT_EQ(convert_message(crlf(std::string(kHead) + "\nx\n"), envelope({}), {}, {}).set_aside,
              "no recipient");
}

}  // namespace
}  // namespace qb::internet
