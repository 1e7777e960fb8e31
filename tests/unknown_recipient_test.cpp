// A note to a name the address book cannot find goes out through INDROP1
// and the router, and its sender gets the failure notice that names it.
#include <gtest/gtest.h>

#include "outbound/tests/fixture.h"
#include "router/tests/tree.h"

namespace qb {
namespace {

TEST(UnknownRecipient, TheSenderIsToldOfANameTheBookCannotFind) {
    outbound::testing::Installation inst(true);  // the sample book
    router::test::MailTree tree;
    tree.add_user("joe");
    tree.add_user("bob");
    outbound::testing::NoteSpec note = outbound::testing::plain_note("see you");
    note.records[0] = outbound::testing::text(1, "Joe Smith");
    note.records[1] = outbound::testing::text(3, "Bob Able, Nobody Here");
    note.records[4] = outbound::testing::text(8, "Memo");
    inst.put_note("DAAAAAAA.QBI", note);
    auto sent = inst.run_words({inst.outbound_dir(), tree.mail_variable() + "/snd"});
    ASSERT_EQ(sent.exit_code, 0) << sent.output;
    auto routed = tree.run({"-1", "-q"}, {{"MAIL", tree.mail_variable()}});
    ASSERT_EQ(routed.exit_code, 0) << routed.out;

    // Bob has his copy; Joe has the notice naming the one nobody could find.
    ASSERT_EQ(tree.files("users/bob/qb").size(), 1u);
    std::vector<std::string> joe = tree.files("users/joe/qb");
    ASSERT_EQ(joe.size(), 1u);
    std::string notice = tree.read("users/joe/qb/" + joe[0]);
    EXPECT_NE(notice.find("Message routing failure"), std::string::npos) << notice;
    EXPECT_NE(notice.find("\n   UNKNOWN @ SALES (Nobody Here)"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("\n   BOB"), std::string::npos) << notice;
}

}  // namespace
}  // namespace qb
