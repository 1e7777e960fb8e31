// The accept program as the mail server's pipe transport runs it.
#include <gtest/gtest.h>

#include "internet/accept.h"
#include "internet/spool.h"
#include "internet/tests/gateway_tree.h"

namespace qb::internet::test {
namespace {

// Checks that an accepted message comes back byte for byte, with its recipients already turned
// into Quillbay form. The body of 200000 bytes is well beyond the envelope limit, so parse_spool
// must find the envelope without regard to the size of what follows.
TEST(Accept, StoresTheMessageWholeWithItsEnvelope) {
    GatewayTree tree;
    tree.write("gates/inet/public/ALIASES.TXT", "ANN @ QB  ann.bee@quillbay.test\n");
    const std::string message = mail("Tea", std::string(200000, 'x') + "\n");
    // One recipient is a plain user name with the domain in mixed case, the other is known only
    // through the alias written above.
    const auto r = tree.accept(message, {"JSMITH@Quillbay.Test", "ann.bee@quillbay.test"});
    EXPECT_EQ(r.exit_code, accept::kAccepted) << r.out;
    ASSERT_EQ(tree.spool().size(), 1u);
    // Nothing may remain in tmp once the message is in the spool.
    EXPECT_TRUE(tree.files("gates/inet/spool/tmp").empty());
    const std::string stored = tree.read("gates/inet/spool/" + tree.spool()[0]);
    const auto spooled = parse_spool(stored);
    ASSERT_TRUE(spooled);
    EXPECT_EQ(spooled->envelope.sender, "arthur@example.org");
    EXPECT_EQ(spooled->envelope.recipients, (std::vector<std::string>{"JSMITH @ QB", "ANN @ QB"}));
    EXPECT_EQ(stored.substr(spooled->message_offset), message);
}

TEST(Accept, TheGatewayMayBeNamedThroughASymlink) {
    GatewayTree tree;
    std::filesystem::create_directory_symlink(tree.root() / "gates/inet", tree.base() / "gw");
    // The link stands outside gates, so its own path does not show a gates directory as parent.
    // The message can reach the spool only if the link is followed to the real directory.
    const auto r = tree.run_program(
        std::string(QB_BIN) + "/qbaccept",
        {"C:" + (tree.base() / "gw").string(), "a@b.c", "jsmith@quillbay.test"}, {}, mail("s"));
    EXPECT_EQ(r.exit_code, accept::kAccepted) << r.out;
    EXPECT_EQ(tree.spool().size(), 1u);
}

// Separates the two kinds of failure: a recipient that does not exist gives kNoUser, while missing
// settings or a failing disk give kTempFail. In both, the message must leave no trace in the
// spool. One unknown recipient among several is enough to refuse the whole message, as the fourth
// case shows.
TEST(Accept, UnknownRecipientsBounceAndFaultsWait) {
    struct Case {
        const char* what;
        std::vector<std::string> rcpt;
        std::string sender;
        std::map<std::string, std::string> env;
        bool no_settings;
        int code;
        // A piece of the expected output, not all of it.
        const char* says;
    };
    const Case cases[] = {
        {"nobody of that name",
         {"zaphod@quillbay.test"},
         "a@b.c",
         {},
         false,
         accept::kNoUser,
         "<zaphod@quillbay.test>: no such Quillbay user"},
        {"a name with no mailbox",
         {"ford@quillbay.test"},
         "a@b.c",
         {},
         false,
         accept::kNoUser,
         "<ford@quillbay.test>"},
        {"another domain",
         {"jsmith@example.org"},
         "a@b.c",
         {},
         false,
         accept::kNoUser,
         "<jsmith@example.org>"},
        {"one of two unknown",
         {"jsmith@quillbay.test", "zaphod@quillbay.test"},
         "a@b.c",
         {},
         false,
         accept::kNoUser,
         "zaphod"},
        {"a path for a name",
         {"../../etc@quillbay.test"},
         "a@b.c",
         {},
         false,
         accept::kNoUser,
         "no such Quillbay user"},
        {"no settings",
         {"jsmith@quillbay.test"},
         "a@b.c",
         {},
         true,
         accept::kTempFail,
         "INTERNET.INI"},
        {"disk full",
         {"jsmith@quillbay.test"},
         "a@b.c",
         {{"QB_FAULT", "write=2+"}},
         false,
         accept::kTempFail,
         "DOS error 39"},
        {"no spool file",
         {"jsmith@quillbay.test"},
         "a@b.c",
         {{"QB_FAULT", "create=1+"}},
         false,
         accept::kTempFail,
         "cannot create"},
        {"flush fails",
         {"jsmith@quillbay.test"},
         "a@b.c",
         {{"QB_FAULT", "flush=1+"}},
         false,
         accept::kTempFail,
         "cannot name the message"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tree for each case, so that files or faults of one cannot affect the next.
        GatewayTree tree;
        tree.add_user("FORD");
        // FORD stays a user but loses the qb directory, which is what the case of a name with no
        // mailbox relies on.
        std::filesystem::remove_all(tree.root() / "users/FORD/qb");
        if (c.no_settings) std::filesystem::remove(tree.root() / "gates/inet/public/INTERNET.INI");
        const auto r = tree.accept(mail("Tea", std::string(100000, 'y')), c.rcpt, c.sender, c.env);
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        // The caller is told that the message was not taken, so a copy left in spool or tmp would
        // be wrong, even where the failure came after data had been written.
        EXPECT_TRUE(tree.spool().empty());
        EXPECT_TRUE(tree.files("gates/inet/spool/tmp").empty());
    }
}

// A bad sender does not cost the recipient the message: it is accepted, but with an empty envelope
// sender. The samples are an empty sender, one that starts like a switch, one with a blank and one
// with a line break.
TEST(Accept, ASenderThatIsNoPlainAddressIsNotKept) {
    for (const std::string sender : {"", "-oQ/tmp/x@y", "a b@c.d", "x@y\nRecipient: ANN @ QB"}) {
        SCOPED_TRACE(sender);
        GatewayTree tree;
        ASSERT_EQ(tree.accept(mail("s"), {"jsmith@quillbay.test"}, sender).exit_code, 0);
        ASSERT_EQ(tree.spool().size(), 1u);
        const auto spooled = parse_spool(tree.read("gates/inet/spool/" + tree.spool()[0]));
        ASSERT_TRUE(spooled);
        EXPECT_EQ(spooled->envelope.sender, "");
        // If the line break in the last sample were kept, it would begin a Recipient line of its
        // own, and ANN @ QB would appear here as a second recipient.
        EXPECT_EQ(spooled->envelope.recipients, std::vector<std::string>{"JSMITH @ QB"});
    }
}

}  // namespace
}  // namespace qb::internet::test
