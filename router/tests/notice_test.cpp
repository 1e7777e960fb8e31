// Failure notices, messages set aside as bad, unsafe names and the failure
// rows of delivery, run as a program over temporary mail trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "router/tests/tree.h"

namespace qb::router::test {
namespace {

namespace fs = std::filesystem;

// Follows messages that can't be delivered in full, by running the router over a small tree and
// looking at what is left in it. Normally the sender gets a notice that lists the failed
// recipients and quotes the original, and the message is then deleted. If the message is rejected,
// or the sender can't be reached either, it stays in place under a .bad name with its attachments
// untouched. QB_FAULT makes chosen file operations fail, and a second run on the same tree shows
// what a later pass does with the leftovers.
const std::string kNoticeHead =
    "From: -HUBRELAY-\n22MCB-Type: 1\nSubject: Message routing failure\n\n"
    "The message below could not be routed to the following users:\n";
const std::string kQuote = "\n======== Original Message ========\n\n";

// Each case gets its own fixture object and so its own tree; state carries over only between runs
// inside one case.
class Notices : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.add_user("js");
        tree.add_user("ab");
        tree.add_gateway("gw");
    }
    // Gives a path below the mail root in the form the router prints: "snd/n3.bad" becomes
    // dos_root followed by "\snd\n3.bad".
    std::string path(const std::string& rel) const {
        std::string p = tree.dos_root() + "\\" + rel;
        std::replace(p.begin(), p.end(), '/', '\\');
        return p;
    }
    MailTree tree;
};

TEST_F(Notices, UnparsableRecipientIsQuotedBackToTheSender) {
    // Kept with plain line feeds because the notice quotes the header in that form; crlf makes the
    // version that goes into the file.
    const std::string header = "SMF-70\n242Send-to: ab @ wg, nobody\nFrom: JS @ WG (John Smith)\n";
    const std::string msg = crlf(header) + "\r\nbody\r\nend";
    tree.write("snd/n1", msg);
    const Outcome r = tree.run({"-1"});
    // The event shows the sender as bare user and workgroup, "JS@WG", while the notice's To line
    // repeats the address as written, with the name in parentheses.
    EXPECT_EQ(after_routing(r),
              "T - Routing message 'n1' from 'snd'.\nT - Routing to 'ab @ wg'.\n"
              "T - Message 'n1' from 'JS@WG' can't be routed to:\n         nobody\n");
    EXPECT_EQ(tree.files("users/ab/qb").size(), 1u);
    // The quotation keeps the version and Send-to lines; only CRs go from its header.
    EXPECT_EQ(tree.only_file("users/js/qb"), "\x03\nTo: JS @ WG (John Smith)\n" + kNoticeHead +
                                                 "   nobody\n" + kQuote + header + "\nbody\r\nend");
    EXPECT_FALSE(tree.exists("snd/n1"));
}

TEST_F(Notices, FailedListInWorkgroupOrderAndSenderAtAGateway) {
    // Routed in workgroup order (x2, x3, x1); each failure is inserted in
    // front of its equals again, so x1 and x3 end up in reading order.
    tree.write("gates/gw/in/n2", crlf("From: far @ gw\nTo: x1 @ b, x2 @ a, x3 @ b, ab @ c\n\n"));
    tree.run({"-1"});
    // Workgroup a sorts before b, so x2 comes first although it was read second. ab @ c isn't
    // listed: no gateway is called c, but a user ab exists, and that is enough for delivery.
    EXPECT_EQ(tree.only_file("gates/gw/out"),
              "\x03\nTo: far @ gw\n" + kNoticeHead + "   x2 @ a\n   x1 @ b\n   x3 @ b\n" + kQuote +
                  "From: far @ gw\nTo: x1 @ b, x2 @ a, x3 @ b, ab @ c\n\n");
}

TEST_F(Notices, NoDestinationForTheSenderSetsTheMessageAside) {
    tree.write("parcel/keep1", "attachment");
    // ghost has no user directory, so the notice about nobody @ wg can't be delivered.
    tree.write("snd/n3", crlf("From: ghost @ wg\nAttachment: keep1\nTo: nobody @ wg\n\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(after_routing(r),
              "T - Routing message 'n3' from 'snd'.\nT - Routing to 'nobody @ wg'.\n"
              "T - Message 'n3' from 'ghost@wg' can't be routed to:\n"
              "         nobody @ wg\nT - Renamed to '" +
                  path("snd/n3.bad") + "'.\n");
    EXPECT_EQ(tree.files("snd"), (std::vector<std::string>{"n3.bad"}));
    // The message set aside still refers to keep1, so the attachment must stay.
    EXPECT_EQ(tree.files("parcel"), (std::vector<std::string>{"keep1"}));
    // The copy that failed left nothing behind.
    for (const char* d : {"users/js/qb", "users/ab/qb", "gates/gw/out"})
        EXPECT_TRUE(tree.files(d).empty());
}

TEST_F(Notices, RejectedMessagesAreSetAsideAndReplaceAnEarlierBadFile) {
    tree.write("parcel/p", "kept");
    tree.write("snd/n4.bad", "the earlier one");
    tree.write("snd/n4", crlf("Attachment: p\nTo: ab @ wg\n\n"));  // no sender
    // The file ends right after the To line. Without the blank line the header is incomplete,
    // which is reported as a read failure and not as a missing recipient or sender.
    tree.write("snd/n5", crlf("From: ab @ wg\nTo: ab @ wg\n"));    // no blank line
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(after_routing(r), "T - Message '" + path("snd/n4") +
                                    "' has no sender!\nT - Renamed to '" + path("snd/n4.bad") +
                                    "'.\nT - Unable to read from file '" + path("snd/n5") +
                                    "'.\nT - Renamed to '" + path("snd/n5.bad") + "'.\n");
    // The rename replaces the earlier n4.bad; its old contents are gone.
    EXPECT_EQ(tree.read("snd/n4.bad"), crlf("Attachment: p\nTo: ab @ wg\n\n"));
    EXPECT_TRUE(tree.exists("parcel/p"));
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
    // Set aside means never looked at again.
    EXPECT_EQ(after_routing(tree.run({"-1"})), "");
}

TEST_F(Notices, UserPartsThatAreNoPlainNameAreNeverPaths) {
    // Places the unsafe names would reach: root\qb (users\..) and users\qb (users\.).
    fs::create_directories(tree.root() / "qb");
    fs::create_directories(tree.root() / "users" / "qb");
    // con is a DOS device name. It is refused even though this user has a directory, so the name
    // itself decides, not the lookup.
    tree.add_user("con");
    // One row for each way to be no plain name: parent and current directory, backslash, slash,
    // drive colon, device name, blank, wildcard and extension.
    const std::vector<std::string> bad = {"..",  ".",   "..\\ab", "a/b", "c:x",
                                          "con", "a b", "*",      "ab.c"};
    std::string to;
    // All nine go into one message, so a single notice must name every one of them.
    for (const auto& u : bad) to += (to.empty() ? "" : ", ") + u + " @ wg";
    tree.write("snd/n6", crlf("From: js @ wg\nTo: " + to + "\n\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string notice = tree.only_file("users/js/qb");
    // The names come back as written: they are refused as paths but are still fit to be quoted as
    // text.
    for (const auto& u : bad)
        EXPECT_NE(notice.find("\n   " + u + " @ wg\n"), std::string::npos) << u;
    EXPECT_TRUE(fs::is_empty(tree.root() / "qb"));
    EXPECT_TRUE(fs::is_empty(tree.root() / "users" / "qb"));
    EXPECT_TRUE(tree.files("users/con/qb").empty());
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
}

TEST_F(Notices, AttachmentTokensThatReachOutsideAreNotOpenedNorDeleted) {
    // This lies in the mail root, one level above parcel, exactly where parcel\..\victim would
    // lead.
    tree.write("victim", "outside the parcel directory");
    tree.write("snd/n7", crlf("From: js @ wg\nAttachment: ..\\victim\nTo: ab @ wg\n\n"));
    const Outcome r = tree.run({"-1"});
    // The event shows the joined path unresolved, so the ".." can be seen in it.
    EXPECT_NE(r.out.find("Unable to copy file from '" + path("parcel") + "\\..\\victim' to '" +
                         path("users/ab/iparcel") + "'."),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
    EXPECT_NE(tree.only_file("users/js/qb").find("\n   ab @ wg\n"), std::string::npos);
    EXPECT_EQ(tree.read("victim"), "outside the parcel directory");
    // The sender has been told, so the message counts as finished and is deleted like any other.
    EXPECT_FALSE(tree.exists("snd/n7"));
}

TEST_F(Notices, MissingAttachmentFailsTheCopyAndRemovesWhatItMade) {
    tree.write("parcel/have", "here");
    tree.write("snd/n8", crlf("From: js @ wg\nAttachment: have, lost\nTo: ab @ wg\n\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_NE(after_routing(r).find("T - Unable to copy file from '" + path("parcel/lost") +
                                    "' to '" + path("users/ab/iparcel") + "'.\n"),
              std::string::npos);
    // "have" is listed before "lost", so its copy is made before the failure and must be taken out
    // of iparcel again. Otherwise ab would keep an attachment without a message.
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
    EXPECT_TRUE(tree.files("users/ab/iparcel").empty());
    // Nobody got the message: the notice takes back what could be read.
    const std::string notice = tree.only_file("users/js/qb");
    const auto back = tree.files("users/js/iparcel");
    // Must stop the case here if it fails, because back[0] is used below.
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(tree.read("users/js/iparcel/" + back[0]), "here");
    // The notice's Attachment line carries the new name of the copy in js's iparcel, not the old
    // name "have".
    EXPECT_NE(notice.find("Subject: Message routing failure\nAttachment: " + back[0] + "\n\n"),
              std::string::npos)
        << notice;
    // Once the notice has its own copy, the original in parcel is deleted along with the message.
    EXPECT_EQ(tree.files("parcel"), std::vector<std::string>{});
}

TEST_F(Notices, ANoticeToNobodyServedCarriesTheAttachmentsBack) {
    tree.write("parcel/a1", "first");
    tree.write("parcel/a2", "second");
    // Neither recipient can be reached: u9 has no directory, and nogate is no gateway while x is
    // no user.
    tree.write("snd/na", crlf("From: js @ wg\nAttachment: a1, a2\nTo: u9 @ wg, x @ nogate\n\n"));
    tree.write("parcel/b1", "third");
    tree.write("snd/nb", crlf("From: js @ wg\nAttachment: b1\nTo: ab @ wg, u9 @ wg\n\n"));
    tree.run({"-1"});
    std::map<std::string, std::string> notices;  // message -> notice
    for (const auto& name : tree.files("users/js/qb")) {
        const std::string text = tree.read("users/js/qb/" + name);
        // The notices have generated names, so they are told apart by the original header quoted
        // inside them.
        notices[text.find("Attachment: a1, a2") != std::string::npos ? "na" : "nb"] = text;
    }
    // Two notices of the same kind would share a key and leave one entry, so a size of 2 proves
    // there is one for each message.
    ASSERT_EQ(notices.size(), 2u);
    // na reached nobody: both files go back, in order; nb reached ab: its file went there.
    std::set<std::string> back;
    for (const auto& name : tree.files("users/js/iparcel"))
        back.insert(tree.read("users/js/iparcel/" + name));
    EXPECT_EQ(back, (std::set<std::string>{"first", "second"}));
    // Only the part before the first blank line is the notice's own header; the quoted original
    // below has an Attachment line too.
    const std::string head = notices["na"].substr(0, notices["na"].find("\n\n"));
    // Expects two new names of "hb" and six digits, on the last line of the header.
    EXPECT_TRUE(std::regex_search(head, std::regex("\nAttachment: hb[0-9]{6}, hb[0-9]{6}$")))
        << head;
    // The quoted "Attachment: b1" doesn't match; only a newly named attachment would.
    EXPECT_EQ(notices["nb"].find("\nAttachment: hb"), std::string::npos);
    EXPECT_EQ(tree.files("users/ab/iparcel").size(), 1u);
    EXPECT_TRUE(tree.files("parcel").empty());
    EXPECT_TRUE(tree.files("snd").empty());
}

// Faults of a destination, not of the disk: the recipient fails and is told
// of; for the sender's own destination the message is set aside.
TEST_F(Notices, DestinationFaults) {
    struct Case {
        // Row one refuses new files below users/ab, so one recipient fails and the sender can be
        // told. Row two refuses them below users/js, where the notice about ghost would have to
        // go.
        const char* fault;
        const char* to;
        bool set_aside;
    };
    const Case cases[] = {
        {"create=1+~/users/ab/", "ab @ wg, js @ wg", false},
        {"create=1+~/users/js/", "ghost @ wg", true},
    };
    for (const Case& c : cases) {
        // A tree for each row, so that files from the first can't satisfy the counts of the
        // second; the fixture's own tree isn't used.
        MailTree t;
        t.add_user("js");
        t.add_user("ab");
        t.write("snd/n9", crlf("From: js @ wg\nTo: " + std::string(c.to) + "\n\nbody\n"));
        const Outcome r = t.run({"-1"}, {{"QB_FAULT", c.fault}});
        EXPECT_EQ(r.exit_code, 0) << c.fault;
        const std::string out = after_routing(r);
        EXPECT_NE(out.find("T - Unable to open file '"), std::string::npos) << c.fault << out;
        EXPECT_NE(out.find("can't be routed to:\n"), std::string::npos) << c.fault;
        EXPECT_TRUE(t.files("users/ab/qb").empty()) << c.fault;
        if (c.set_aside) {
            EXPECT_EQ(t.files("snd"), (std::vector<std::string>{"n9.bad"})) << c.fault;
            EXPECT_TRUE(t.files("users/js/qb").empty()) << c.fault;
        } else {
            // js has his copy and the notice naming ab.
            EXPECT_TRUE(t.files("snd").empty()) << c.fault;
            // Both files are in js's box because he is sender and recipient at once.
            ASSERT_EQ(t.files("users/js/qb").size(), 2u) << c.fault;
        }
    }
}

TEST_F(Notices, UndeletableMessageIsRoutedAgainWithItsAttachments) {
    tree.write("snd/nb", crlf("From: js @ wg\nTo: ab @ wg\n\n"));
    tree.write("parcel/p", "x");
    tree.write("snd/nc", crlf("From: js @ wg\nAttachment: p\nTo: ab @ wg\n\n"));
    // nc cannot take its finishing name either.
    const Outcome r = tree.run({"-1"}, {{"QB_FAULT", "delete=1+~/snd/n,rename=1+~/snd/nc"}});
    const std::string out = after_routing(r);
    EXPECT_NE(out.find("T - Unable to delete file '" + path("snd/nb") + "'.\n"), std::string::npos);
    EXPECT_NE(out.find("T - Unable to delete file '" + path("snd/nc") + "'.\n"), std::string::npos);
    // Both messages are back under their own names, which is what lets the next run find them.
    EXPECT_EQ(tree.files("snd"), (std::vector<std::string>{"nb", "nc"}));
    // The attachment may not go before its message: the second routing of nc has to copy it again.
    EXPECT_TRUE(tree.exists("parcel/p"));
    // The next cycle routes both again: duplicates, never a loss.
    tree.run({"-1"});
    // Two messages routed twice give four copies, and the single attachment of nc gives two.
    EXPECT_EQ(tree.files("users/ab/qb").size(), 4u);
    EXPECT_EQ(tree.files("users/ab/iparcel").size(), 2u);
    EXPECT_TRUE(tree.files("snd").empty());
    EXPECT_TRUE(tree.files("parcel").empty());
}

TEST_F(Notices, InterruptedDeletionsAreFinishedByTheNextPass) {
    // What a run stopped between the deletions of a delivered message leaves.
    tree.write("parcel/p1", "x");
    tree.write("parcel/keep", "y");
    // The second token leads out of parcel, so finishing the job must delete p1 and pass over the
    // other.
    tree.write("snd/nd.del", crlf("From: js @ wg\nAttachment: p1, ..\\users\\x\nTo: ab @ wg\n\n"));
    const Outcome r = tree.run({"-1"});
    // No event at all, and ab gets nothing: a .del file is cleaned up, not routed a second time.
    EXPECT_EQ(after_routing(r), "");
    EXPECT_TRUE(tree.files("snd").empty());
    EXPECT_EQ(tree.files("parcel"), (std::vector<std::string>{"keep"}));
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
}

TEST_F(Notices, FailedBadRenameKeepsTheMessageApartInLaterRuns) {
    tree.write("snd/nc", crlf("To: ab @ wg\n\n"));  // no sender
    const Outcome r = tree.run({"-1"}, {{"QB_FAULT", "rename=1+~/snd/nc"}});
    EXPECT_EQ(after_routing(r), "T - Message '" + path("snd/nc") + "' has no sender!\n" +
                                    "T - Unable to rename file from '" + path("snd/nc") + "' to '" +
                                    path("snd/nc.bad") + "'.\nT - Renamed to '" +
                                    path("snd/nc.bad") + "'.\n");
    // Later runs, now able to rename, neither route nor delete nor rename it.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(after_routing(tree.run({"-1"})), "");
    EXPECT_EQ(tree.files("snd"), (std::vector<std::string>{"nc"}));
    // A new message that takes the same name later is a message like any other.
    tree.write("snd/nc", crlf("From: js @ wg\nTo: ab @ wg\n\nnew one, new size\n"));
    tree.run({"-1"});
    EXPECT_EQ(tree.files("users/ab/qb").size(), 1u);
    EXPECT_TRUE(tree.files("snd").empty());
}

}  // namespace
}  // namespace qb::router::test
