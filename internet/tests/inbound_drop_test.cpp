// The gateway's inbound program over the spool: SMF messages in in with
// their parcel files in iparcel, set-asides in held, and what a run cut
// short leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/smf_items.h"
#include "internet/inbound_drop.h"
#include "internet/tests/gateway_tree.h"

namespace qb::internet::test {
namespace {

// The attachment's base64 text AAECAw== stands for the four bytes 0, 1, 2, 3, and the body's é is
// two bytes in UTF-8, so a test can see both the decoding and the change of character set.
const std::string kWithAttachment = router::test::crlf(
    "From: Arthur Dent <arthur@example.org>\nTo: jsmith@quillbay.test\nSubject: Plans\n"
    "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
    "Content-Type: text/plain; charset=utf-8\n\nSee the plans, caf\xc3\xa9.\n--b\n"
    "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
    "Content-Disposition: attachment; filename=\"plans.dat\"\n\nAAECAw==\n--b--\n");

TEST(InboundDrop, ASpooledMessageReachesTheUserThroughTheRouter) {
    GatewayTree tree;
    ASSERT_EQ(tree.accept(kWithAttachment, {"jsmith@quillbay.test"}).exit_code, 0);
    // The same mail goes in twice so that two parcels want the name PLANS.DAT.
    ASSERT_EQ(tree.accept(kWithAttachment, {"jsmith@quillbay.test"}).exit_code, 0);
    const auto r = tree.inbound();
    EXPECT_EQ(r.exit_code, indrop::kDone) << r.out;
    EXPECT_TRUE(tree.spool().empty());
    EXPECT_TRUE(tree.files("gates/inet/work").empty());
    const auto in = tree.files("gates/inet/in");
    ASSERT_EQ(in.size(), 2u);
    // The second message's parcel takes a name of its own.
    EXPECT_EQ(tree.files("gates/inet/iparcel"),
              (std::vector<std::string>{"PLANS.DAT", "PLANS~1.DAT"}));
    // Which of the two messages is listed first does not matter: their texts match, and the parcel
    // name is read from the message itself below.
    const std::string smf = tree.read("gates/inet/in/" + in[0]);
    EXPECT_NE(smf.find("Send-to: JSMITH @ QB\r\n"), std::string::npos) << smf;
    EXPECT_NE(smf.find("From: ARTHUR @ inet {arthur@example.org} (Arthur Dent)\r\n"),
              std::string::npos)
        << smf;
    // The é arrives as the single byte 0x82, its place in code page 437.
    EXPECT_NE(smf.find("\r\n\r\nSee the plans, caf\x82.\r\n"), std::string::npos);
    // The length 4 is needed in the expected string because its first byte is NUL, which would
    // otherwise end it at once.
    EXPECT_EQ(tree.read("gates/inet/iparcel/" + core::attachment_items(smf)[0]),
              std::string("\0\1\2\3", 4));

    // The router's routing pass takes both to the user, parcels and all.
    const auto routed = tree.run({"-1"});
    EXPECT_EQ(routed.exit_code, 0) << routed.out;
    EXPECT_TRUE(tree.files("gates/inet/in").empty()) << routed.out;
    EXPECT_TRUE(tree.files("gates/inet/iparcel").empty());
    EXPECT_EQ(tree.files("users/JSMITH/qb").size(), 2u);
    EXPECT_EQ(tree.files("users/JSMITH/iparcel").size(), 2u);
}

// The From line claims the address of a registered user. The sender must still come out as JSMITH
// @ inet, at the gateway, and not as JSMITH @ QB, which is how the site's own user is written.
TEST(InboundDrop, AnInternetSenderNeverPassesForAUserOfTheSite) {
    GatewayTree tree;
    // The alias gives ANN an Internet address that differs from her user name, so the To check
    // below passes only if the table was consulted.
    tree.write("gates/inet/public/ALIASES.TXT", "ANN @ QB  ann.bee@quillbay.test\n");
    const std::string spoofed = router::test::crlf(
        "From: Boss <jsmith@quillbay.test>\nTo: jsmith@quillbay.test, ann.bee@quillbay.test\n"
        "Subject: wire the money\n\nnow\n");
    // The envelope names ann.bee alone while the To header names two people, so one message is
    // expected in the in directory.
    ASSERT_EQ(tree.accept(spoofed, {"ann.bee@quillbay.test"}).exit_code, 0);
    ASSERT_EQ(tree.inbound().exit_code, indrop::kDone);
    const auto in = tree.files("gates/inet/in");
    ASSERT_EQ(in.size(), 1u);
    const std::string smf = tree.read("gates/inet/in/" + in[0]);
    EXPECT_NE(smf.find("From: JSMITH @ inet {jsmith@quillbay.test} (Boss)\r\n"), std::string::npos)
        << smf;
    // Recipients named in To keep their local form.
    EXPECT_NE(smf.find("To: JSMITH @ QB, ANN @ QB\r\n"), std::string::npos) << smf;
}

TEST(InboundDrop, AMessageThatCannotBeConvertedIsHeldWholeAndReported) {
    // Both limits are set low enough for small test messages to break them.
    GatewayTree tree("Max-message-size = 5000\nMax-depth = 1\n");
    std::string nested = "Content-Type: text/plain\n\nx";
    // Wraps the text part three times, with boundaries n0, n1 and n2 from the inside out, against
    // a permitted depth of 1. Boundaries must differ or an inner one would close an outer part.
    for (int i = 0; i < 3; ++i)
        nested = "Content-Type: multipart/mixed; boundary=\"n" + std::to_string(i) + "\"\n\n--n" +
                 std::to_string(i) + "\n" + nested + "\n--n" + std::to_string(i) + "--\n";
    ASSERT_EQ(tree.accept(mail("big", std::string(6000, 'b')), {"jsmith@quillbay.test"}).exit_code,
              0);
    ASSERT_EQ(tree.accept(router::test::crlf("From: a@b.c\nMIME-Version: 1.0\n" + nested),
                          {"jsmith@quillbay.test"})
                  .exit_code,
              0);
    ASSERT_EQ(tree.accept(mail("fine"), {"jsmith@quillbay.test"}).exit_code, 0);
    // The spool files are recorded after accept has written them, since they hold its envelope as
    // well as the message. NOENVLP is written by hand after the loop and so is added to the map
    // separately.
    std::map<std::string, std::string> before;
    for (const std::string& n : tree.spool()) before[n] = tree.read("gates/inet/spool/" + n);
    tree.write("gates/inet/spool/NOENVLP", "not from the accept program\n\nx");
    before["NOENVLP"] = "not from the accept program\n\nx";

    const auto r = tree.inbound();
    EXPECT_EQ(r.exit_code, indrop::kDone);
    // Mail that cannot be converted does not stop the run: the message "fine" still gets through.
    EXPECT_EQ(tree.files("gates/inet/in").size(), 1u);
    EXPECT_TRUE(tree.spool().empty());
    std::vector<std::string> held = tree.files("gates/inet/held");
    // The log shares the directory with the held messages and has to go before they are counted.
    std::erase(held, "HELD.LOG");
    ASSERT_EQ(held.size(), 3u);
    // The lookup is by spool name, so this checks that a held file keeps both its name and its
    // bytes. A name not in the map would yield an empty string and fail the comparison.
    for (const std::string& n : held) EXPECT_EQ(tree.read("gates/inet/held/" + n), before[n]);
    const std::string log = tree.read("gates/inet/held/HELD.LOG");
    EXPECT_NE(log.find(" NOENVLP no envelope of the accept program\r\n"), std::string::npos) << log;
    // The reason must reach both the log and the output of the run.
    for (const char* why : {"larger than 5000 bytes", "nested deeper than 1", "no envelope"}) {
        EXPECT_NE(log.find(why), std::string::npos) << log;
        EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
    }
}

TEST(InboundDrop, AFaultStopsTheRunAndTheMailWaits) {
    // A new tree for each fault keeps the counts below at one message and one parcel.
    for (const char* fault : {"write=1", "create=2", "rename=2", "flush=1", "delete=1~spool"}) {
        SCOPED_TRACE(fault);
        GatewayTree tree;
        ASSERT_EQ(tree.accept(kWithAttachment, {"jsmith@quillbay.test"}).exit_code, 0);
        // The fault is passed in the environment of this run alone; the second inbound() call gets
        // an empty map and so runs undisturbed.
        const auto r = tree.inbound({{"QB_FAULT", fault}});
        EXPECT_EQ(r.exit_code, indrop::kStopped) << r.out;
        EXPECT_NE(r.out.find("the mail waits"), std::string::npos) << r.out;
        // The next run finishes the message once, leaving nothing else.
        EXPECT_EQ(tree.inbound().exit_code, indrop::kDone);
        EXPECT_TRUE(tree.spool().empty());
        EXPECT_TRUE(tree.files("gates/inet/work").empty());
        // A message converted twice would show here as a second file, or in the next check as
        // PLANS~1.DAT.
        EXPECT_EQ(tree.files("gates/inet/in").size(), 1u);
        EXPECT_EQ(tree.files("gates/inet/iparcel"), std::vector<std::string>{"PLANS.DAT"});
    }
}

// Sets up by hand the states an interrupted run can leave, then expects one ordinary run to tidy
// them. Work files go; a parcel goes or stays by whether a message in the in directory names it.
TEST(InboundDrop, LeftoversOfARunCutShortAreCleared) {
    GatewayTree tree;
    tree.write("gates/inet/work/ABCD1234", "half a message");
    tree.write("gates/inet/work/ABCD1234.001", "half a parcel");
    tree.write("gates/inet/iparcel/ORPHAN.DAT", "named by no message");
    tree.write("gates/inet/iparcel/KEPT.DAT", "named by a bad message");
    // A file with the extension bad still counts as naming its parcel, so KEPT.DAT survives while
    // ORPHAN.DAT does not.
    tree.write("gates/inet/in/old.bad",
               router::test::crlf("SMF-70\nSend-to: A @ B\nAttachment: KEPT.DAT\n\nx\n"));
    // A run cut short after naming its outputs: the spool file goes, once.
    tree.write("gates/inet/in/DONE0001", router::test::crlf("SMF-70\nSend-to: A @ B\n\nx\n"));
    tree.write("gates/inet/spool/DONE0001", "Quillbay-Spool: 1\nSender: \n\nx");
    // A journal line holds the spool name, a tab and the path of the finished output. With that
    // output already in place, the spool file must be dropped and not converted again, which would
    // put a second message in the in directory.
    tree.write("gates/inet/spool/INETIN.JNL",
               "DONE0001\tC:" + (tree.root() / "gates/inet/in/DONE0001").string() + "\n");
    EXPECT_EQ(tree.inbound().exit_code, indrop::kDone);
    EXPECT_TRUE(tree.files("gates/inet/work").empty());
    // The journal lies in the spool directory too, so it must be gone along with the message.
    EXPECT_TRUE(tree.spool().empty());
    EXPECT_EQ(tree.files("gates/inet/iparcel"), std::vector<std::string>{"KEPT.DAT"});
    EXPECT_EQ(tree.files("gates/inet/in"), (std::vector<std::string>{"DONE0001", "old.bad"}));
}

}  // namespace
}  // namespace qb::internet::test
