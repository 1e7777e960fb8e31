/*
 * Runs the gateway's outbound pass over a mail tree in a temporary directory and checks what
 * reaches the mail server, what comes back to the sender and what stays queued. A typical test
 * puts router copies in out and attachments in oparcel, calls run, then looks at the files left
 * behind. A shell script in sendmail's place records each call, and its exit code, read from a
 * file that has to be written before run, decides how the server seems to answer. Parsed reads the
 * sent message back through GMime, so that names and text can be compared decoded.
 */
#include "internet/outbound.h"

#include <gmime/gmime.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "internet/tests/part_content.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::internet::outbound {
namespace {

namespace fs = std::filesystem;

// A gateway directory and a stand-in for sendmail that keeps its
// arguments and standard input and ends with the code in "code".
class Gateway {
  public:
    Gateway() {
        setenv("TZ", "UTC", 1);  // dates are read in the host's zone
        for (const char* d : {"in", "iparcel", "out", "oparcel", "public"})
            fs::create_directories(t / ("mail/gates/inet/" + std::string(d)));
        // The script finds its own directory from $0, so its files land beside it in the temporary
        // directory. Arguments are appended, one line for each call, while stdin is overwritten
        // and holds the last message alone. With no code file it exits 0, which is success.
        t.write("sendmail",
                "#!/bin/sh\nd=$(dirname \"$0\")\necho \"$@\" >> \"$d/args\"\n"
                "cat > \"$d/stdin\"\nexit $(cat \"$d/code\" 2>/dev/null || echo 0)\n");
        chmod((t / "sendmail").c_str(), 0755);
        settings("");
    }
    // Writes the whole INI file again, so extra replaces what an earlier call added instead of
    // joining it.
    void settings(const std::string& extra) {
        t.write("mail/gates/inet/public/INTERNET.INI",
                "Domain = qb.example\nLocal-workgroup = HUB\nSendmail = " + t.path() +
                    "/sendmail\n" + extra);
    }
    // Reads the settings and the address map afresh on each call, so a test may change the INI
    // file between runs. The "C:" in front turns the host path into the DOS path that the mail
    // tree functions take.
    OutboundCounts run() {
        const std::string pub = "C:" + t.path() + "/mail/gates/inet/public";
        const AddressMap map = AddressMap::load(load_settings(pub));
        return run_outbound(mailtree::gateway("C:" + t.path() + "/mail", "inet"), map);
    }
    void out(const std::string& name, const std::string& smf) {
        t.write("mail/gates/inet/out/" + name, smf);
    }
    std::vector<std::string> files(const std::string& dir) const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(t / ("mail/gates/inet/" + dir)))
            names.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted to let tests compare
        // whole lists.
        std::sort(names.begin(), names.end());
        return names;
    }
    // Gives the notice's text only when in holds exactly one file. None or several give "", so a
    // search for expected text then fails.
    std::string in_notice() const {
        auto names = files("in");
        return names.size() == 1 ? t.read("mail/gates/inet/in/" + names[0]) : "";
    }
    test::TempDir t;
};

// A router copy as it reaches out: 0x03 line, bare LF headers, CR LF body.
std::string copy(const std::string& headers, const std::string& body = "Hello\r\n") {
    return "\x03\n230Sender: JS @ SALES (Jo Smith)\nFrom: JS @ SALES (Jo Smith)\n" + headers +
           "\n\n" + body;
}

// Owns one reference to the parsed message and drops it in the destructor, so a Parsed must not be
// copied. The message is null when the text can't be parsed.
struct Parsed {
    GMimeMessage* message = nullptr;
    explicit Parsed(const std::string& text) {
        g_mime_init();
        // The memory stream takes a copy of the text, so the string passed in may be a temporary.
        GMimeStream* s = g_mime_stream_mem_new_with_buffer(text.data(), text.size());
        GMimeParser* p = g_mime_parser_new_with_stream(s);
        message = g_mime_parser_construct_message(p, nullptr);
        g_object_unref(p);
        g_object_unref(s);
    }
    ~Parsed() {
        if (message) g_object_unref(message);
    }
    // A header that is absent reads as "", the same as an empty one.
    std::string header(const char* name) const {
        const char* v = g_mime_object_get_header(GMIME_OBJECT(message), name);
        return v ? v : "";
    }
    // FALSE asks for the names unencoded, so they compare as plain UTF-8. The list belongs to the
    // message, but the string is the caller's to free.
    std::string addresses(GMimeAddressType type) const {
        char* s = internet_address_list_to_string(g_mime_message_get_addresses(message, type),
                                                  nullptr, FALSE);
        std::string r = s ? s : "";
        g_free(s);
        return r;
    }
};

TEST(Outbound, AMessageWithAttachmentsLeavesWhole) {
    Gateway g;
    // The high bytes are in the DOS code page: \x84, \x81, \xE1 and \x82 must come out as the
    // UTF-8 for ä, ü, ß and é. The subject literal is broken before its last "e" because a hex
    // escape would otherwise take that letter as another digit. BCC stands in Send-to but in
    // neither To nor Copies-to, which makes it a blind copy.
    g.out("hb000001",
          copy("To: JD @ INET {jd@example.com} (J\x84 Doe), AB @ HUB\nCopies-to: CC @ HUB (Cee)\n"
               "Date: 30-Dec-26 11:20:00 -0300\nSubject: Gr\x81\xE1"
               "e\nImportance: high\n"
               "Attachment-name: REPORT.TXT,DATA.BIN\n"
               "Attachment-date: 01-Dec-2026 09:30:00 -0300,02-Dec-2026 10:00:00 -0300\n"
               "242Send-to: JD @ INET {jd@example.com} (J\x84 Doe), BCC @ INET {b@example.org}\n"
               "Attachment: hb000002, hb000003",
               "Caf\x82 line one\r\nline two\r\n"));
    // The length is given because the first byte is zero and would end the string at once. The
    // other bytes are ones that a text conversion could change.
    const std::string binary("\x00\x01\xFF\r\n\x1A end", 10);
    g.t.write("mail/gates/inet/oparcel/hb000002", "report text\r\n");
    g.t.write("mail/gates/inet/oparcel/hb000003", binary);

    const OutboundCounts c = g.run();
    EXPECT_EQ(c.sent, 1);
    EXPECT_FALSE(c.waiting);
    EXPECT_EQ(g.t.read("args"), "-i -f js@qb.example -- jd@example.com b@example.org\n");
    EXPECT_TRUE(g.files("out").empty());
    EXPECT_TRUE(g.files("oparcel").empty());
    EXPECT_TRUE(g.files("in").empty());

    Parsed m(g.t.read("stdin"));
    ASSERT_NE(m.message, nullptr);
    EXPECT_EQ(m.addresses(GMIME_ADDRESS_TYPE_FROM), "Jo Smith <js@qb.example>");
    // An address in braces is used as it stands. AB @ HUB has none, so it gets its lower-case name
    // at the configured domain.
    EXPECT_EQ(m.addresses(GMIME_ADDRESS_TYPE_TO), "J\xC3\xA4 Doe <jd@example.com>, ab@qb.example");
    EXPECT_EQ(m.addresses(GMIME_ADDRESS_TYPE_CC), "Cee <cc@qb.example>");
    EXPECT_EQ(m.header("Bcc"), "");  // blind copies stay blind
    EXPECT_STREQ(g_mime_message_get_subject(m.message),
                 "Gr\xC3\xBC\xC3\x9F"
                 "e");
    // The wall clock of this site, in its own zone: the zone text is the translators' fixed one.
    EXPECT_EQ(m.header("Date").substr(0, 25), "Wed, 30 Dec 2026 11:20:00");
    EXPECT_EQ(m.header("Date").substr(25), " +0000");
    EXPECT_NE(m.header("Message-Id").find("@qb.example"), std::string::npos);
    EXPECT_EQ(m.header("Importance"), "high");

    GMimeObject* top = g_mime_message_get_mime_part(m.message);
    ASSERT_TRUE(GMIME_IS_MULTIPART(top));
    GMimeMultipart* mixed = GMIME_MULTIPART(top);
    // The body and two attachments. These are ASSERTs because the casts and the part indexes below
    // depend on them.
    ASSERT_EQ(g_mime_multipart_get_count(mixed), 3);
    char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(g_mime_multipart_get_part(mixed, 0)));
    EXPECT_STREQ(text, "Caf\xC3\xA9 line one\nline two\n");
    g_free(text);
    GMimeObject* body = g_mime_multipart_get_part(mixed, 0);
    EXPECT_STREQ(g_mime_object_get_content_type_parameter(body, "charset"), "utf-8");
    EXPECT_EQ(g_mime_part_get_content_encoding(GMIME_PART(body)),
              GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE);
    GMimeObject* report = g_mime_multipart_get_part(mixed, 1);
    EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(report)), "REPORT.TXT");
    EXPECT_EQ(internet::testing::part_content(report), "report text\r\n");
    // As with the Date header, the clock time is kept and the zone replaced: 09:30 -0300 goes out
    // as 09:30 +0000.
    EXPECT_STREQ(g_mime_object_get_content_disposition_parameter(report, "modification-date"),
                 "Tue, 01 Dec 2026 09:30:00 +0000");
    GMimeObject* data = g_mime_multipart_get_part(mixed, 2);
    EXPECT_STREQ(g_mime_part_get_filename(GMIME_PART(data)), "DATA.BIN");
    EXPECT_EQ(internet::testing::part_content(data), binary);
}

TEST(Outbound, NothingInAHeaderCanStartAnotherHeader) {
    Gateway g;
    // A lone CR is put in the subject and inside a braced address, each followed by text that
    // would read as a Bcc header if the CR were taken for a line end.
    g.out("hb000001",
          copy("To: JD @ INET {jd@example.com}\nSubject: hi\rBcc: evil@example.com\n"
               "242Send-to: JD @ INET {jd@example.com}, X @ INET {x@e.com\rBcc: y@e.com}"));
    g.run();
    const std::string sent = g.t.read("stdin");
    const std::string headers = sent.substr(0, sent.find("\n\n") + 1);
    EXPECT_EQ(headers.find("\nBcc:"), std::string::npos) << headers;
    EXPECT_EQ(headers.find('\r'), std::string::npos);
    // Only the valid recipient is passed on; one bad address doesn't hold up the rest of the
    // message.
    EXPECT_EQ(g.t.read("args"), "-i -f js@qb.example -- jd@example.com\n");
    // The address that was no address comes back to the sender.
    EXPECT_NE(g.in_notice().find("   X @ INET {x@e.comBcc: y@e.com}: no Internet address\r\n"),
              std::string::npos)
        << g.in_notice();
}

TEST(Outbound, WhatTheServerRefusesComesBackWhatFailsForNowWaits) {
    struct Case {
        const char* code;
        bool notice;
        bool waits;
    } cases[] = {
        {"67", true, false}, {"65", true, false}, {"75", false, true}, {"69", false, true}};
    for (const Case& k : cases) {
        // A new tree for each case, since a waiting message stays in out and would be sent again
        // by the next run.
        Gateway g;
        g.t.write("code", k.code);
        const std::string message = copy(
            "To: JD @ INET {jd@example.com}\nSubject: s\n242Send-to: JD @ INET {jd@example.com}\n"
            "Attachment: hb000002");
        g.out("hb000001", message);
        g.t.write("mail/gates/inet/oparcel/hb000002", "x");
        const OutboundCounts c = g.run();
        EXPECT_EQ(c.waiting, k.waits) << k.code;
        EXPECT_EQ(c.sent, 0);
        if (k.waits) {
            // A message that waits keeps its name and its attachment file, so that a later run can
            // send it whole.
            EXPECT_EQ(g.files("out"), std::vector<std::string>{"hb000001"}) << k.code;
            EXPECT_EQ(g.files("oparcel"), std::vector<std::string>{"hb000002"});
            EXPECT_TRUE(g.files("in").empty());
            continue;
        }
        EXPECT_TRUE(g.files("out").empty()) << k.code;
        EXPECT_TRUE(g.files("oparcel").empty());
        const std::string n = g.in_notice();
        // rfind with position 0 tests for a prefix. The prefix stops at "Date: " because the time
        // after it changes from run to run.
        EXPECT_EQ(n.rfind("SMF-71\r\nFrom: POSTMAST @ inet (Internet mail gateway)\r\n"
                          "To: JS @ SALES (Jo Smith)\r\n22MCB-Type: 1\r\n"
                          "Subject: Message routing failure\r\nDate: ",
                          0),
                  0u);
        EXPECT_NE(n.find("\r\n\r\nThe message below could not be routed to the following users:\r\n"
                         "   jd@example.com: refused by the mail server (exit code " +
                         std::string(k.code) +
                         ")\r\n\r\n======== Original Message ========\r\n\r\n" + message),
                  std::string::npos)
            << n;
    }
}

TEST(Outbound, LimitsAndUnreadableMessages) {
    Gateway g;
    g.settings("Max-parts = 2\nMax-message-size = 400\n");
    // Two attachments are already too many with Max-parts = 2. This message is well under 400
    // bytes, so the size limit plays no part; the next one has a body of 500 bytes and no
    // attachments.
    g.out("hb000001",
          copy("To: JD @ INET {jd@example.com}\n242Send-to: JD @ INET {jd@example.com}\n"
               "Attachment: hb000011, hb000012"));
    g.t.write("mail/gates/inet/oparcel/hb000011", "a");
    g.t.write("mail/gates/inet/oparcel/hb000012", "b");
    g.out("hb000002", copy("To: JD @ INET {jd@example.com}\n242Send-to: JD @ INET {jd@example.com}",
                           std::string(500, 'x')));
    // Neither of these two can be routed: one has no end to its headers, the other no Send-to
    // line. They are counted as bad and renamed to .bad, without a notice to the sender.
    g.out("hb000003", "\x03\nTo: JD @ INET {jd@example.com}\nno blank line");
    g.out("hb000004", copy("Subject: to nobody"));
    const OutboundCounts c = g.run();
    EXPECT_EQ(c.sent, 0);
    EXPECT_EQ(c.notices, 2);
    EXPECT_EQ(c.bad, 2);
    // The script creates args whenever it is called, so its absence shows that sendmail was not
    // even started.
    EXPECT_FALSE(fs::exists(g.t / "args"));  // nothing reached the server
    EXPECT_EQ(g.files("out"), (std::vector<std::string>{"hb000003.bad", "hb000004.bad"}));
    std::string notices;
    // Two notices are expected, so they are read as one text and their order doesn't matter.
    for (auto& n : g.files("in")) notices += g.t.read("mail/gates/inet/in/" + n);
    EXPECT_NE(notices.find("jd@example.com}: more attachments than the gateway takes"),
              std::string::npos);
    EXPECT_NE(notices.find("jd@example.com}: larger than the gateway's limit"), std::string::npos);
}

TEST(Outbound, ARouterNoticeLeavesAsABounceAndIsNeverAnsweredByANotice) {
    Gateway g;
    g.out("hb000001",
          "\x03\nTo: AL @ INET {al@example.com}\nFrom: -HUBRELAY-\n22MCB-Type: 1\n"
          "Subject: Message routing failure\n242Send-to: AL @ INET {al@example.com}\n\nbody\n");
    EXPECT_EQ(g.run().sent, 1);
    // The empty envelope sender <> marks a bounce, so that other mail servers don't answer it with
    // a bounce of their own.
    EXPECT_EQ(g.t.read("args"), "-i -f <> -- al@example.com\n");
    Parsed m(g.t.read("stdin"));
    EXPECT_EQ(m.addresses(GMIME_ADDRESS_TYPE_FROM), "Quillbay mail <postmaster@qb.example>");

    g.t.write("code", "67");
    // Neither message has an MCB-Type line, so the From name alone must be enough to hold back the
    // notice. One is refused by the server and the other has no Internet address; both are set
    // aside as .bad, since a notice about a notice could go round without end.
    g.out("hb000002",
          "\x03\nTo: AL @ INET {al@example.com}\nFrom: -HUBRELAY-\n"
          "242Send-to: AL @ INET {al@example.com}\n\nbody\n");
    g.out("hb000003", "\x03\nTo: X @ INET\nFrom: POSTMAST @ inet\n242Send-to: X @ INET\n\nbody\n");
    const OutboundCounts c = g.run();
    EXPECT_EQ(c.notices, 0);
    EXPECT_EQ(g.files("out"), (std::vector<std::string>{"hb000002.bad", "hb000003.bad"}));
    EXPECT_TRUE(g.files("in").empty());
}

TEST(Outbound, BadSettingsTouchNothing) {
    Gateway g;
    g.t.write("mail/gates/inet/public/INTERNET.INI", "Domain = qb.example\n");
    EXPECT_THROW(load_settings("C:" + g.t.path() + "/mail/gates/inet/public"), ConfigError);
    // A valid INI file is put back first, so that the alias line is what makes the second load
    // throw.
    g.settings("");
    g.t.write("mail/gates/inet/public/ALIASES.TXT", "JS @ SALES not-an-address\n");
    EXPECT_THROW(AddressMap::load(load_settings("C:" + g.t.path() + "/mail/gates/inet/public")),
                 ConfigError);
}

}  // namespace
}  // namespace qb::internet::outbound
