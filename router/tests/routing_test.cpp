// Routing and delivery, run as a program over temporary mail trees: the
// copy layout byte for byte, destinations, attachments, unique names.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "router/tests/tree.h"

namespace qb::router::test {
namespace {

namespace fs = std::filesystem;

// Every file under the root, relative, sorted, with hb names made generic.
std::vector<std::string> all_files(const MailTree& tree) {
    // Static, so the pattern is compiled once. The replacement runs before the sort, which keeps
    // the order independent of the drawn digits: "users/ab/qb/hb000123" becomes "users/ab/qb/HB"
    // whatever the number was.
    static const std::regex hb("hb[0-9]{6}");
    std::vector<std::string> out;
    for (const auto& f : tree.all_files()) out.push_back(std::regex_replace(f, hb, "HB"));
    std::sort(out.begin(), out.end());
    return out;
}

bool is_unique_name(const std::string& name) {
    // regex_match has to consume the whole string, so "hb000123" passes while "hb000123.OUT" or a
    // name with five digits fails.
    return std::regex_match(name, std::regex("hb[0-9]{6}"));
}

// gtest builds a new fixture object for each test, so each one starts from its own tree with users
// ab and js and one gateway, gate. Tests add further users, gateways and files before calling run.
class Routing : public ::testing::Test {
  protected:
    void SetUp() override {
        tree.add_user("ab");
        tree.add_user("js");
        tree.add_gateway("gate");
    }
    MailTree tree;
};

TEST_F(Routing, CopyLayoutOfTheSendQueueExample) {
    // Send-to overrides To here: CD @ GATE appears only in Send-to and still gets a copy. The
    // SMF-70 line has no counterpart in the copies, which open with the 0x03 line instead.
    tree.write("snd/abcdefgh", crlf("SMF-70\n230Sender: JS @ WG\nFrom: JS @ WG\nTo: AB @ WG\n"
                                    "242Send-to: AB @ WG, CD @ GATE\nSubject: hi\n\nbody line\n"
                                    "second line\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(after_routing(r),
              "T - Routing message 'abcdefgh' from 'snd'.\n"
              "T - Routing to 'CD @ GATE'.\nT - Routing to 'AB @ WG'.\n");
    // Both copies share this header block. Its lines end in a bare LF, as does the blank line that
    // closes it, while the body keeps CRLF. Only the Send-to line between the two differs, naming
    // the one destination that copy serves.
    const std::string head = "\x03\n230Sender: JS @ WG\nFrom: JS @ WG\nTo: AB @ WG\nSubject: hi\n";
    const std::string body = "\nbody line\r\nsecond line\r\n";
    EXPECT_EQ(tree.only_file("users/ab/qb"), head + "242Send-to: AB @ WG\n" + body);
    EXPECT_EQ(tree.only_file("gates/gate/out"), head + "242Send-to: CD @ GATE\n" + body);
    EXPECT_TRUE(is_unique_name(tree.files("users/ab/qb")[0]));
    // Comparing the whole tree also proves that the source has left snd and that no temporary file
    // stays behind.
    EXPECT_EQ(all_files(tree), (std::vector<std::string>{"gates/gate/out/HB", "users/ab/qb/HB"}));
}

TEST_F(Routing, LeftOutKeptAndTheRestOfTheHeaderBlock) {
    // Bcc, Send-to, version and 0x03 lines go; everything else stays in
    // place; Re-sent-by and whatever follows it come after the envelope.
    tree.add_user("cc");
    // Recipients are gathered from Bcc and To together, including the folded continuation line,
    // which gives cc, js and ab. The Send-to after Re-sent-by adds nobody. The line holding only a
    // space and a tab ends the header, so "body" is the first line to keep its CRLF.
    tree.write("snd/m1", crlf("\x03\nSMF-64\nX-First: 1\nBcc: cc @ z\nTo: js @ x,\n  ab @ y\n"
                              "MCB-Options: keep\nSMF-71\nFrom: js @ x\nRe-sent-by: js @ x; today\n"
                              "Send-to: never @ read\n \t\nbody\n"));
    EXPECT_EQ(tree.run({"-1"}).exit_code, 0);
    const std::string copy =
        "\x03\nX-First: 1\nTo: js @ x,\n  ab @ y\nMCB-Options: keep\nFrom: js @ x\n";
    const std::string rest = "Re-sent-by: js @ x; today\nSend-to: never @ read\n \t\nbody\r\n";
    EXPECT_EQ(tree.only_file("users/js/qb"), copy + "242Send-to: js @ x\n" + rest);
    EXPECT_EQ(tree.only_file("users/ab/qb"), copy + "242Send-to: ab @ y\n" + rest);
    EXPECT_EQ(tree.only_file("users/cc/qb"), copy + "242Send-to: cc @ z\n" + rest);
    EXPECT_FALSE(tree.exists("snd/m1"));
}

TEST_F(Routing, LocalCopiesEachAndOneSharedGatewayCopy) {
    tree.add_user("a");
    tree.add_user("b");
    // Gateway names match without regard to case, so C @ GATE and D @ gate share one file and one
    // log line. Local users each get a file whose Send-to names them alone, so no local copy shows
    // the other addresses.
    tree.write("snd/m2", crlf("From: js @ wg\nSend-to: A @ WG, B @ WG, C @ GATE, D @ gate\n\nx\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(after_routing(r),
              "T - Routing message 'm2' from 'snd'.\nT - Routing to '<multiple users> @ gate'.\n"
              "T - Routing to 'B @ WG'.\nT - Routing to 'A @ WG'.\n");
    EXPECT_EQ(tree.only_file("gates/gate/out"),
              "\x03\nFrom: js @ wg\n242Send-to: D @ gate, C @ GATE\n\nx\r\n");
    EXPECT_EQ(tree.only_file("users/a/qb"), "\x03\nFrom: js @ wg\n242Send-to: A @ WG\n\nx\r\n");
    EXPECT_EQ(tree.only_file("users/b/qb"), "\x03\nFrom: js @ wg\n242Send-to: B @ WG\n\nx\r\n");
}

TEST_F(Routing, OneLocalUserUnderTwoWorkgroupsGetsTwoCopies) {
    // Duplicates are judged by the full address and not by the inbox it ends in: JS @ A and js @ B
    // both land in users/js and count as two destinations.
    tree.write("snd/m3", crlf("From: ab @ wg\nTo: JS @ A, js @ B\n\n"));
    tree.run({"-1"});
    EXPECT_EQ(tree.files("users/js/qb").size(), 2u);
}

TEST_F(Routing, EnvelopeWrapsBeforeColumn78) {
    // Items of 30 characters: 12+32 = 44, 76, then 108 wraps (33), 65, 97 wraps.
    std::vector<std::string> items;
    for (int i = 1; i <= 5; ++i) {
        std::string item = "u" + std::to_string(i) + " @ gate (" +
                           std::string(18, static_cast<char>('a' + i)) + ")";
        // "u1 @ gate (" is 11 characters, plus 18 filler letters and the closing bracket makes 30.
        // The column sums above hold only for that width, so a different one ends the test here.
        ASSERT_EQ(item.size(), 30u);
        items.push_back(item);
    }
    // The To line is 162 characters long and is copied unbroken; wrapping applies only to the
    // Send-to line the router writes. A wrapped line keeps its trailing ", " and the next one
    // starts with a single space.
    tree.write("snd/m4", crlf("From: js @ wg\nTo: " + items[4] + ", " + items[3] + ", " + items[2] +
                              ", " + items[1] + ", " + items[0] + "\n\n"));
    tree.run({"-1"});
    // Equal workgroups read back in reverse: u1 first.
    EXPECT_EQ(tree.only_file("gates/gate/out"),
              "\x03\nFrom: js @ wg\nTo: " + items[4] + ", " + items[3] + ", " + items[2] + ", " +
                  items[1] + ", " + items[0] + "\n242Send-to: " + items[0] + ", " + items[1] +
                  ", \n " + items[2] + ", " + items[3] + ", \n " + items[4] + "\n\n");
    // A single item never wraps, however long.
    const std::string longest = "u9 @ gate (" + std::string(80, 'z') + ")";
    // This item is 92 characters, so with the 12 of "242Send-to: " the line reaches 104 and still
    // stays whole.
    tree.write("snd/m5", crlf("From: js @ wg\nTo: " + longest + "\n\n"));
    tree.run({"-1"});
    const auto names = tree.files("gates/gate/out");
    ASSERT_EQ(names.size(), 2u);
    // The outbox still holds the copy of m4, and the drawn names don't tell which file belongs to
    // m5, so both are read.
    bool found = false;
    for (const auto& n : names)
        found |= tree.read("gates/gate/out/" + n).find("242Send-to: " + longest + "\n") !=
                 std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(Routing, AttachmentsAreCopiedPerDestinationAndListedInPlace) {
    tree.write("parcel/p1", "first attachment\r\n");
    tree.write("parcel/P2", std::string(70000, 'q'));  // more than one block; case differs
    tree.write("parcel/p3", "not named by the message");
    tree.write("snd/m6",
               crlf("From: js @ wg\nAttachment: p1,p2\nTo: ab @ wg, x @ gate\nSubject: s\n\nb\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(r.exit_code, 0);
    for (const std::string dest : {"users/ab", "gates/gate"}) {
        // A user receives into qb and iparcel, a gateway's mail leaves through out and oparcel, so
        // the same checks run on different directories.
        const std::string box = dest == "users/ab" ? dest + "/qb" : dest + "/out";
        const std::string parcels = dest == "users/ab" ? dest + "/iparcel" : dest + "/oparcel";
        const auto names = tree.files(parcels);
        ASSERT_EQ(names.size(), 2u) << dest;
        const std::string copy = tree.only_file(box);
        // The match holds iterators into copy, which outlives it within this loop pass. If nothing
        // matched, m is empty and the size check below stops the test before m[1] is used; a hit
        // gives three entries, the whole match and two names.
        const std::smatch m = [&] {
            std::smatch match;
            std::regex_search(copy, match, std::regex("Attachment: (hb[0-9]{6}), (hb[0-9]{6})\n"));
            return match;
        }();
        ASSERT_EQ(m.size(), 3u) << copy;
        // The new names stand in the order of the originals, so the first must hold p1 and the
        // second P2.
        EXPECT_EQ(tree.read(parcels + "/" + m[1].str()), "first attachment\r\n");
        EXPECT_EQ(tree.read(parcels + "/" + m[2].str()), std::string(70000, 'q'));
        EXPECT_EQ(copy.substr(0, 16), "\x03\nFrom: js @ wg\n");
        // The 0x03 line takes 2 characters and "From: js @ wg" with its LF takes 14, so the header
        // starts at offset 16.
        EXPECT_EQ(copy.find("Attachment:"), 16u);  // replaced where it stood
        EXPECT_NE(copy.find("\nTo: ab @ wg, x @ gate\nSubject: s\n242Send-to:"), std::string::npos);
    }
    // The originals go once both destinations have their copies; p3, which no message named,
    // stays.
    EXPECT_EQ(tree.files("parcel"), (std::vector<std::string>{"p3"}));
    EXPECT_FALSE(tree.exists("snd/m6"));
}

TEST_F(Routing, OnlyTheFirstAttachmentHeaderCarriesFiles) {
    tree.write("parcel/p1", "one");
    tree.write("snd/m7", crlf("From: js @ wg\nAttachment: p1\nTo: ab @ wg\nAttachment: p1\n\n"));
    tree.run({"-1"});
    EXPECT_EQ(tree.files("users/ab/iparcel").size(), 1u);
    const std::string copy = tree.only_file("users/ab/qb");
    // A second Attachment line in the copy would make the first and last positions differ.
    EXPECT_EQ(copy.find("Attachment:"), copy.rfind("Attachment:"));
}

TEST_F(Routing, OnlyNamesWithoutExtensionAreTaken) {
    const std::string msg = crlf("From: js @ wg\nTo: ab @ wg\n\n");
    for (const char* name : {"x.tmp", "hubrelay.out", "old.bad"})
        tree.write(std::string("snd/") + name, msg);
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(after_routing(r), "");
    EXPECT_EQ(tree.files("snd"), (std::vector<std::string>{"hubrelay.out", "old.bad", "x.tmp"}));
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
}

TEST_F(Routing, HostNamesThatReadAsPathsArePassedOver) {
    // Names no DOS directory holds: read as paths they would reach into
    // snd\sub, into parcel, and into gates\a\b.
    const std::string msg = crlf("From: js @ wg\nTo: ab @ wg\n\n");
    tree.write("snd/sub/m", msg);
    // On a POSIX file system the backslash is an ordinary character, so this is one file in snd.
    // Turning it into a separator would open snd/sub/m instead.
    tree.write("snd/sub\\m", msg);
    tree.write("parcel/p", "kept");
    tree.write("parcel/x.del", crlf("From: js @ wg\nAttachment: p\nTo: ab @ wg\n\n"));
    tree.write("snd/..\\parcel\\x.del", "any");
    fs::create_directories(tree.root() / "gates" / "a\\b");
    tree.add_gateway("a/b");
    tree.add_program("a/b", "indrop.exe");
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(after_routing(r), "");
    EXPECT_FALSE(tree.exists("../runs.txt"));
    EXPECT_EQ(tree.read("snd/sub/m"), msg);
    EXPECT_EQ(tree.files("parcel"), (std::vector<std::string>{"p", "x.del"}));
    EXPECT_TRUE(tree.files("users/ab/qb").empty());
}

TEST_F(Routing, GatewayInboxesAndGatewayMode) {
    tree.add_gateway("fax");
    tree.write("gates/fax/iparcel/f1", "fax page");
    // A message from a gateway's inbox finds its attachment in that gateway's own iparcel, not in
    // parcel.
    tree.write("gates/fax/in/in1", crlf("From: s @ fax\nAttachment: f1\nTo: ab @ wg\n\n"));
    tree.write("snd/s1", crlf("From: ab @ wg\nTo: n @ fax\n\n"));
    const Outcome r = tree.run({"-1"});
    // Send queue first, then the gateways in reverse directory order.
    EXPECT_EQ(after_routing(r),
              "T - Routing message 's1' from 'snd'.\nT - Routing to 'n @ fax'.\n"
              "T - Routing message 'in1' from 'fax'.\nT - Routing to 'ab @ wg'.\n");
    EXPECT_EQ(tree.files("users/ab/iparcel").size(), 1u);
    EXPECT_FALSE(tree.exists("gates/fax/iparcel/f1"));
    // -g: the send queue is gates\hubrelay\out, and "snd" is left alone.
    tree.write("snd/s2", crlf("From: ab @ wg\nTo: n @ fax\n\n"));
    tree.write("gates/hubrelay/out/g1", crlf("From: ab @ wg\nTo: n2 @ fax\n\n"));
    const Outcome g = tree.run({"-1", "-g"});
    // The log calls the send queue 'snd' in gateway mode too, although g1 came from
    // gates/hubrelay/out.
    EXPECT_EQ(after_routing(g),
              "T - Routing message 'g1' from 'snd'.\nT - Routing to 'n2 @ fax'.\n");
    EXPECT_TRUE(tree.exists("snd/s2"));
    // One copy is from s1 in the first run, the other from g1 in the second.
    EXPECT_EQ(tree.files("gates/fax/out").size(), 2u);
}

// The router's own queue in gateway mode and a directory named like the
// send queue are never gateways: mail for them would come back for ever.
TEST_F(Routing, HubrelayAndSndAreNeverGateways) {
    for (const char* mode : {"", "-g"}) {
        MailTree t;
        t.add_user("js");
        t.add_user("x");
        t.add_gateway("hubrelay");
        t.add_gateway("SND");
        const std::string queue = *mode ? "gates/hubrelay/out" : "snd";
        t.write(queue + "/m1", crlf("From: js @ wg\nTo: x @ hubrelay, x @ snd, y @ Snd\n\n"));
        std::vector<std::string> args = {"-1"};
        if (*mode) args.push_back(mode);
        const Outcome r = t.run(args);
        EXPECT_EQ(r.exit_code, 0) << mode;
        EXPECT_EQ(after_routing(r).find("from 'hubrelay'"), std::string::npos) << mode;
        // Equal first and last positions mean the queue was not read again for mail the router had
        // put back into it.
        EXPECT_EQ(after_routing(r).find("from 'snd'"), after_routing(r).rfind("from 'snd'"))
            << mode;
        // Local users: x gets two copies, y has no inbox and is named in the notice.
        EXPECT_EQ(t.files("users/x/qb").size(), 2u) << mode;
        EXPECT_NE(t.only_file("users/js/qb").find("\n   y @ Snd\n"), std::string::npos) << mode;
        EXPECT_TRUE(t.files(queue).empty()) << mode;
        EXPECT_TRUE(t.files("gates/SND/out").empty()) << mode;
        // With -g this directory is the queue itself, already checked above.
        if (!*mode) {
            EXPECT_TRUE(t.files("gates/hubrelay/out").empty());
        }
    }
}

TEST_F(Routing, AGatewayLackingPublicIsALocalUser) {
    // Without its public entry gates/gate no longer counts as a gateway, so only the user part of
    // CD @ GATE decides and the copy goes to users/cd.
    fs::remove(tree.root() / "gates/gate/public");
    tree.add_user("cd");
    tree.write("snd/m8", crlf("From: js @ wg\nTo: CD @ GATE\n\n"));
    tree.run({"-1"});
    EXPECT_EQ(tree.files("users/cd/qb").size(), 1u);
    EXPECT_TRUE(tree.files("gates/gate/out").empty());
}

}  // namespace
}  // namespace qb::router::test
