// Mail between Quillbay users and the Internet through the real mail
// server on loopback: notes leave through INDROP1, the router and the
// Internet gateway's OUTDROP, and arrive in local Internet mailboxes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/mail_server.h"
#include "tests/sample.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

// The sample installation with the Internet gateway INET: Quillbay domain
// qb.test, the local mailboxes of ext.test as correspondents in the book.
class InternetSample {
  public:
    explicit InternetSample(MailServer& server) : server_(server) {
        server.take_gateway();
        const Ran r =
            s.sh("hub", std::string(QB_SOURCE) + "/scripts/install-internet.sh " +
                            Sample::quote(s.root) + " " + Sample::quote(server.dir()) + " $B");
        EXPECT_EQ(r.code, 0) << r.out;
    }

    std::string gateway() const { return s.host("FS1/SYS/MHS/MAIL/GATES/INET"); }
    // Routing cycles until check holds, the mail server flushed between them.
    bool cycles_until(const std::function<bool()>& check, int cycles = 10) {
        for (int i = 0; i < cycles; ++i) {
            Ran r = s.cycle();
            EXPECT_EQ(r.code, 0) << r.out;
            log += r.out;
            server_.flush();
            if (eventually(check, 3)) return true;
        }
        return false;
    }

    Sample s;
    std::string log;

  private:
    MailServer& server_;
};

std::string marker(const std::string& what) {
    return what + " " + std::to_string(getpid()) + "-" + std::to_string(std::rand() % 100000);
}

TEST(InternetMail, ANoteReachesAnInternetMailboxWithItsTextAndAttachment) {
    auto server = MailServer::running();
    if (!server) GTEST_SKIP() << MailServer::absent_reason();
    InternetSample inet(*server);
    const std::string subject = marker("Figures");
    const std::string csv = "region,total\r\nnorth,42\r\n\x01\xFE binary tail";
    inet.s.dir.write("FIGURES.CSV", csv);
    inet.s.note("JOE", "Joe Smith", "Anne Ext", subject,
                "Anne,\r\nthe figures, gr\x81\xE1t.\r\nJoe\r\n", inet.s.dir / "FIGURES.CSV");

    std::vector<std::string> got;
    ASSERT_TRUE(inet.cycles_until([&] {
        return !(got = server->mailbox("anne", subject)).empty();
    })) << inet.log;
    ASSERT_EQ(got.size(), 1u);
    auto m = read_back(got[0]);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->subject, subject);
    EXPECT_EQ(m->from, "Joe Smith <joe@qb.test>");
    EXPECT_EQ(m->to, "Anne Ext <anne@ext.test>");
    EXPECT_NE(m->text.find("Anne,\nthe figures, gr\xC3\xBC\xC3\x9Ft.\nJoe\n"), std::string::npos)
        << m->text;
    ASSERT_EQ(m->attachments.size(), 1u);
    EXPECT_EQ(m->attachments[0].name, "FIGURES.CSV");
    EXPECT_EQ(m->attachments[0].data, csv);
    EXPECT_FALSE(m->attachments[0].modified.empty());
    // Nothing is left behind in the gateway.
    EXPECT_TRUE(fs::is_empty(inet.gateway() + "/OUT"));
    EXPECT_TRUE(fs::is_empty(inet.gateway() + "/OPARCEL"));
}

TEST(InternetMail, AnAddressWithoutAnInternetFormComesBackAsANotice) {
    auto server = MailServer::running();
    if (!server) GTEST_SKIP() << MailServer::absent_reason();
    InternetSample inet(*server);
    const std::string subject = marker("Nowhere");
    inet.s.note("JOE", "Joe Smith", "Nemo Nowhere, Anne Ext", subject, "Hello?\r\n");
    ASSERT_TRUE(inet.cycles_until([&] {
        return inet.s.subjects("JOE").count("Message routing failure") == 1;
    })) << inet.log;
    const std::string notice = inet.s.show("JOE", inet.s.notes("JOE").front());
    EXPECT_NE(notice.find("NEMO @ INET (Nemo Nowhere): no Internet address"), std::string::npos)
        << notice;
    EXPECT_NE(notice.find(subject), std::string::npos) << notice;  // the original, quoted
    // Anne, who has an address, has her copy.
    EXPECT_TRUE(eventually([&] { return server->mailbox("anne", subject).size() == 1; }, 10));
}

TEST(InternetMail, AMailboxTheServerDoesNotKnowComesBackAsANote) {
    auto server = MailServer::running();
    if (!server) GTEST_SKIP() << MailServer::absent_reason();
    if (!fs::exists(std::string(QB_BIN) + "/inetin") ||
        !fs::exists(std::string(QB_BIN) + "/qbaccept"))
        GTEST_SKIP() << "the gateway's inbound programs (inetin, qbaccept) are not built";
    InternetSample inet(*server);
    const std::string subject = marker("Ghost");
    inet.s.note("JOE", "Joe Smith", "Ghost Mail", subject, "Anyone there?\r\n");
    // The server bounces it to joe@qb.test; the bounce comes in as a note
    // that names the mailbox, the returned message (this one) attached.
    std::string shown;
    ASSERT_TRUE(inet.cycles_until([&] {
        for (const std::string& n : inet.s.notes("JOE")) {
            std::ifstream in(n, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), {}};
            if (bytes.find(subject) == std::string::npos) continue;
            shown = inet.s.show("JOE", n);
            return true;
        }
        return false;
    })) << inet.log;
    EXPECT_NE(shown.find("ghost@ext.test"), std::string::npos) << shown;
}

// A reply as an Internet correspondent writes it: text with an accent and
// an attachment, lines ending in LF as a Unix mail program leaves them.
// The files under a gateway's directory d (none when it does not exist).
std::vector<std::string> left_in(const InternetSample& inet, const std::string& d) {
    const std::string dir = inet.gateway() + "/" + d;
    return fs::exists(dir) ? files_under(dir) : std::vector<std::string>{};
}

std::string reply(const std::string& to, const std::string& subject) {
    return "From: Anne Ext <anne@ext.test>\nTo: " + to + "\nSubject: " + subject +
           "\nMIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"r\"\n\n--r\n"
           "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
           "Joe,\nthe figures are fine, merci \xc3\xa0 toi.\nAnne\n--r\n"
           "Content-Type: text/csv\nContent-Transfer-Encoding: base64\n"
           "Content-Disposition: attachment; filename=\"answer.csv\"\n\n"
           "cmVnaW9uLHRvdGFsCnNvdXRoLDcK\n--r--\n";
}

TEST(InternetMail, AReplyFromTheInternetReachesTheUserAsANote) {
    auto server = MailServer::running();
    if (!server) GTEST_SKIP() << MailServer::absent_reason();
    InternetSample inet(*server);
    const std::string subject = marker("Re: Figures");
    ASSERT_TRUE(server->submit("anne@ext.test", "joe@qb.test", reply("joe@qb.test", subject)));
    std::string shown;
    ASSERT_TRUE(inet.cycles_until([&] {
        for (const std::string& n : inet.s.notes("JOE")) {
            shown = inet.s.show("JOE", n);
            if (shown.find(subject) != std::string::npos) return true;
        }
        return false;
    })) << inet.log;
    EXPECT_NE(shown.find("ANNE @ INET (Anne Ext)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("the figures are fine, merci \x85 toi."), std::string::npos) << shown;
    EXPECT_NE(shown.find("ANSWER.CSV"), std::string::npos) << shown;
    // The gateway keeps nothing of it.
    for (const char* d : {"IN", "IPARCEL", "spool", "work", "held"})
        EXPECT_EQ(left_in(inet, d), std::vector<std::string>{}) << d;
}

TEST(InternetMail, MailForAnUnknownQuillbayUserBouncesToItsSender) {
    auto server = MailServer::running();
    if (!server) GTEST_SKIP() << MailServer::absent_reason();
    InternetSample inet(*server);
    const std::string subject = marker("Anyone");
    ASSERT_TRUE(server->submit("bob@ext.test", "zaphod@qb.test", reply("zaphod@qb.test", subject)));
    server->flush();
    std::vector<std::string> got;
    ASSERT_TRUE(eventually([&] {
        server->flush();
        return !(got = server->mailbox("bob", subject)).empty();
    })) << "no bounce in bob's mailbox";
    EXPECT_NE(got[0].find("zaphod@qb.test"), std::string::npos);
    EXPECT_NE(got[0].find("no such Quillbay user"), std::string::npos) << got[0];
    // Nothing reached the gateway.
    EXPECT_EQ(left_in(inet, "spool"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qb::test
