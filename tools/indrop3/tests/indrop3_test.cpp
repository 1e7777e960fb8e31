// INDROP3 run as the gateway driver starts it, over temporary mail trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>

#include "platform/netware/bindery.h"
#include "platform/netware/tests/network_fixture.h"
#include "tools/indrop3/tests/group_tree.h"

namespace qb::indrop3::test {
namespace {

namespace fs = std::filesystem;
using router::test::crlf;

// Has no Send-to and no Attachment header, so a test that uses it needs no parcel files.
const std::vector<std::string> kPlain = {"SMF-70", "From: BOB @ ADMIN", "Subject: hi", "", "body"};
// Address, then the name in brackets, in the order of the book's member list. After "242Send-to: "
// this makes 12 + 46 = 58 columns, so it stays on one line.
const std::string kMembers = "JOE @ SALES (Joe Smith), ANN @ SALES (Ann Zed)";

// The check does not stop the test, so an empty queue must give an empty string here instead of
// reading through begin(). With several messages, the one whose file name sorts first is returned.
std::string only(const std::map<std::string, std::string>& queued) {
    EXPECT_EQ(queued.size(), 1u);
    return queued.empty() ? std::string() : queued.begin()->second;
}

TEST(Indrop3, ExitCodesInTheOrderOfTheirChecks) {
    struct Case {
        const char* what;
        std::vector<std::string> args;  // "@" stands for the tree's root
        std::function<void(GroupTree&)> arrange;
        int code;
        std::string out;
    };
    // Works on its own copy of the arguments, because the tree's path is known only once the row's
    // tree exists: "@snd" becomes t.dos("snd"), while "FS1" stays as it is.
    const auto root = [](GroupTree& t, std::vector<std::string> a) {
        for (auto& s : a)
            if (s.rfind("@", 0) == 0) s = t.dos(s.substr(1));
        return a;
    };
    // Two rows differ only in how the group is named: with server FS2, "Sales Team" gives 5, but
    // "Sales Team/FS1" gives 0, because the name brings its own qualifier. Names match in either
    // case, and the message about a person or a list repeats the name as it was typed.
    const std::vector<Case> cases = {
        {"three arguments", {"@users/salestm/qb", "@snd", "FS1"}, {}, 1, ""},
        {"no mailbox", {"@users/none/qb", "@snd", "FS1", "Sales", "Team"}, {}, 2, ""},
        {"empty mailbox",
         {"@users/salestm/qb", "@snd", "FS1", "Sales", "Team"},
         [](GroupTree& t) { fs::remove(t.root() / kMailbox / "m1"); },
         2,
         ""},
        {"no send queue", {"@users/salestm/qb", "@none", "FS1", "Sales", "Team"}, {}, 3, ""},
        {"no index",
         {"@users/salestm/qb", "@snd", "FS1", "Sales", "Team"},
         [](GroupTree& t) { fs::remove(t.base() / "prog/QBBOOK.IDX"); },
         4,
         ""},
        {"book not where AP says",
         {"@users/salestm/qb", "@snd", "FS1", "Sales", "Team"},
         [](GroupTree& t) { t.write("../prog/SYS.QBC", "AP=BOOK\r\n"); },
         4,
         ""},
        {"unknown name", {"@users/salestm/qb", "@snd", "FS1", "Sales", "Club"}, {}, 5, ""},
        {"qualifier of another server",
         {"@users/salestm/qb", "@snd", "FS2", "Sales", "Team"},
         {},
         5,
         ""},
        {"a person",
         {"@users/salestm/qb", "@snd", "FS1", "Joe", "Smith"},
         {},
         6,
         "Joe Smith\r\n  is not a group!\r\n"},
        {"a list",
         {"@users/salestm/qb", "@snd", "FS1", "lunch", "club"},
         {},
         6,
         "lunch club\r\n  is not a group!\r\n"},
        {"found with the server", {"@users/salestm/qb", "@snd", "FS1", "sales", "team"}, {}, 0, ""},
        {"found by its full name",
         {"@users/salestm/qb", "@snd", "FS2", "Sales", "Team/FS1"},
         {},
         0,
         ""},
        {"book where AP says",
         {"@users/salestm/qb", "@snd", "FS1", "Sales", "Team"},
         [](GroupTree& t) {
             // AP names a directory below the program's own. The book's text and index move there
             // together; the earlier row that sets AP and moves nothing ends with 4.
             t.write("../prog/SYS.QBC", "AP=BOOK\r\n");
             fs::create_directories(t.base() / "prog/BOOK");
             for (const char* f : {"QBBOOK.TXT", "QBBOOK.IDX"})
                 fs::rename(t.base() / "prog" / f, t.base() / "prog/BOOK" / f);
         },
         0,
         ""},
    };
    // A fresh tree for each row keeps one row's changes from the next. The message is written
    // before arrange runs, since the empty mailbox row removes it again.
    for (const Case& c : cases) {
        GroupTree t;
        t.message("m1", kPlain);
        // Rows with {} hold an empty std::function, and calling that would throw.
        if (c.arrange) c.arrange(t);
        const router::test::Outcome r = t.run_program(t.program(), root(t, c.args));
        EXPECT_EQ(r.exit_code, c.code) << c.what << ": " << r.out;
        EXPECT_EQ(r.out, c.out) << c.what;
        // Only a run that ends with 0 may leave a message in the queue. The row without a send
        // queue merely passes another path, so the tree's own snd can still be counted.
        EXPECT_EQ(t.queued().size(), c.code == 0 ? 1u : 0u) << c.what;
    }
}

TEST(Indrop3, RewritesSendToForTheMembers) {
    // The first line is 60 columns wide up to the blank after Ann Zed's comma; Carol's entry needs
    // 35 more and would end at 95, so it starts the next line behind one blank. Nobody Here has no
    // address and leaves an empty place between two commas, and the second Joe Smith is kept.
    const std::string wrapped =
        "242Send-to: JOE @ SALES (Joe Smith), ANN @ SALES (Ann Zed), \n"
        " CAROL @ PARIS (Carol Jones / Paris), , JOE @ SALES (Joe Smith)\n";
    // The version line and the Send-to header are written anew and end in a bare LF, while the
    // other lines keep the line ends they came with. A Send-to header stays where it was, under
    // the name it was written with, and its continuation lines go with the old value. Without one,
    // a new header follows the version line.
    struct Case {
        const char* what;
        std::string group;
        std::string in;
        std::string out;
    } cases[] = {
        {"another recipient replaced", "Sales Team",
         "SMF-70\n242Send-to: X @ Y,\n  Z @ Y\nFrom: B @ A\n\nbody\n",
         "SMF-70\n242Send-to: " + kMembers + "\nFrom: B @ A\n\nbody\n"},
        {"no Send-to: the first header", "Sales Team", crlf("SMF-64\nFrom: B @ A\nTo: X\n\nbody\n"),
         "SMF-70\n242Send-to: " + kMembers + "\n" + crlf("From: B @ A\nTo: X\n\nbody\n")},
        {"the router's copy", "Sales Team",
         "\x03\nFrom: B @ A\n242Send-to: SALESTM @ SALES\n\nb\r\n",
         "SMF-70\nFrom: B @ A\n242Send-to: " + kMembers + "\n\nb\r\n"},
        {"the name as written", "Sales Team", crlf("smf-71\nSend-to:X\nFrom: B @ A\n\nbody\n"),
         "SMF-70\nSend-to: " + kMembers + "\n" + crlf("From: B @ A\n\nbody\n")},
        {"no members", "Quiet", "SMF-70\nFrom: B @ A\n242Send-to: X @ Y\n\nbody",
         "SMF-70\nFrom: B @ A\n242Send-to: \n\nbody"},
        {"wrapped at column 80", "Everyone", "SMF-70\n242Send-to: X @ Y\nFrom: B @ A\n\nbody",
         "SMF-70\n" + wrapped + "From: B @ A\n\nbody"},
        {"no version line", "Sales Team", "From: B @ A\n\nbody\n\n",
         "SMF-70\n242Send-to: " + kMembers + "\nFrom: B @ A\n\nbody\n\n"},
    };
    for (const Case& c : cases) {
        GroupTree t;
        // Written as raw bytes, because message() would end every line in CR LF and these rows
        // depend on their own line ends, or on having none after the last line.
        t.write(std::string(kMailbox) + "/m1", c.in);
        const router::test::Outcome r = t.distribute({}, c.group);
        EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.out;
        EXPECT_EQ(only(t.queued()), c.out) << c.what;
        // An empty mailbox also means that no working file such as m1.IN, m1.OUT or m1.END is left
        // behind.
        EXPECT_EQ(t.files(kMailbox), std::vector<std::string>{}) << c.what;
    }
}

TEST(Indrop3, MovesAttachmentsUnderNewNamesWhateverTheListLooksLike) {
    const std::regex fresh("[A-Z0-9]{8}");
    // files lists what lies in the group's parcel directory, in the order of the header's names.
    // REPORT.DOC is longer than 8 characters and is found whole; LONGNAME2 is found under its
    // first 8, LONGNAME.
    struct Case {
        const char* what;
        std::string header;
        std::vector<std::string> files;
    } cases[] = {
        {"joined by \", \"", "Attachment: P1, P2", {"P1", "P2"}},
        {"joined by \",\" as INDROP1 writes it", "Attachment: P1,P2", {"P1", "P2"}},
        {"a trailing comma", "Attachment: P1,", {"P1"}},
        {"continued on the next line", "Attachment: P1,\r\n P2", {"P1", "P2"}},
        {"a name longer than 8 that is there", "Attachment: REPORT.DOC", {"REPORT.DOC"}},
        {"a name that stands cut to 8", "Attachment: LONGNAME2", {"LONGNAME"}},
        {"before Send-to", "Attachment: P1", {"P1"}},
    };
    for (const Case& c : cases) {
        GroupTree t;
        std::vector<std::string> lines = {"SMF-70", "From: B @ A", c.header, "Subject: s",
                                          "",       "body"};
        // The row's label picks the place, so the text here and in the table must stay the same.
        // Position 1 is right behind the version line; position 3 is behind the From and
        // Attachment headers, so that the attachments come before Send-to.
        if (std::string(c.what) != "before Send-to")
            lines.insert(lines.begin() + 1, "242Send-to: SALESTM @ SALES");
        else
            lines.insert(lines.begin() + 3, "242Send-to: SALESTM @ SALES");
        t.message("m1", lines);
        // Each file holds its own old name, which lets the checks below tell which file went to
        // which new name.
        for (const auto& f : c.files) t.write(std::string(kGroupParcels) + "/" + f, "data " + f);
        ASSERT_EQ(t.distribute().exit_code, 0) << c.what;
        const std::string out = only(t.queued());
        const std::vector<std::string> names = attachment_line(out);
        // Must stop the test on a mismatch, since the loop indexes c.files by the positions in
        // names.
        ASSERT_EQ(names.size(), c.files.size()) << c.what << "\n" << out;
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_TRUE(std::regex_match(names[i], fresh)) << c.what << ": " << names[i];
            EXPECT_EQ(t.read("parcel/" + names[i]), "data " + c.files[i]) << c.what;
        }
        // The files are moved, not copied: none stays with the group, and parcel holds no more
        // than the header lists. The Subject line shows that the headers around the attachments
        // keep their CR LF.
        EXPECT_EQ(t.files(kGroupParcels), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(t.files("parcel").size(), c.files.size()) << c.what;
        EXPECT_NE(out.find("\nSubject: s\r\n"), std::string::npos) << c.what;
    }
}

TEST(Indrop3, AttachmentLineWrapsBeforeColumn80) {
    GroupTree t;
    std::string list;
    // Makes P0 to P11, joined by single blanks: a blank alone separates names in the incoming
    // header, whereas the new header joins them with a comma and a blank.
    for (int i = 0; i < 12; ++i) {
        const std::string n = "P" + std::to_string(i);
        t.write(std::string(kGroupParcels) + "/" + n, n);
        list += (i ? " " : "") + n;
    }
    t.message("m1", {"SMF-70", "Attachment: " + list, "", "body"});
    ASSERT_EQ(t.distribute().exit_code, 0);
    const std::string out = only(t.queued());
    const std::string header = out.substr(0, out.find("\n\n"));
    const std::string line = header.substr(header.find("Attachment: "));
    // Each name takes 10 columns from column 13: the seventh would pass 80.
    const std::size_t lf = line.find('\n');
    ASSERT_NE(lf, std::string::npos) << line;
    // Counted from zero, the header's name fills 0 to 11 and six entries of 8 + 2 characters fill
    // 12 to 71, so the line feed stands at 72. The sixth name keeps its comma and blank in front
    // of it.
    EXPECT_EQ(lf, 12u + 6 * 10) << line;
    EXPECT_EQ(line[lf + 1], ' ');
    // attachment_line joins the continuation lines again, so no name may be lost or split at a
    // wrap.
    EXPECT_EQ(attachment_line(out).size(), 12u);
}

// Messages the program cannot hand on stay in the mailbox as they were,
// with their parcel files; the rest of the mailbox is still served.
TEST(Indrop3, KeepsWhatItCannotHandOn) {
    std::string many = "Attachment:";
    for (int i = 0; i < 65; ++i) many += " A" + std::to_string(i);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no blank line", crlf("SMF-70\nFrom: B @ A\nSubject: s\n")},
        {"65 attachment names", crlf("SMF-70\n" + many + "\n\nbody\n")},
        {"an attachment that is not there", crlf("SMF-70\nAttachment: A1, GONE\n\nbody\n")},
        {"a name that reaches elsewhere", crlf("SMF-70\nAttachment: ..\\..\\snd\\A1\n\nbody\n")},
        {"one file named twice", crlf("SMF-70\nAttachment: A1, A1\n\nbody\n")},
    };
    for (const Case& c : cases) {
        GroupTree t;
        // A0 to A64 exist in every row, so the row with 65 names is held back for their number and
        // not for a file that is absent. For the same reason A1 is there when its neighbour GONE
        // is not.
        for (int i = 0; i < 65; ++i)
            t.write(std::string(kGroupParcels) + "/A" + std::to_string(i), "x");
        t.write(std::string(kMailbox) + "/bad", c.bytes);
        t.message("good", kPlain);
        // The second run meets the bad.IN that the first one left. It must leave it as it is once
        // more, and it must not send the good message again, so the queue still holds one message
        // below.
        for (int run = 0; run < 2; ++run) EXPECT_EQ(t.distribute().exit_code, 0) << c.what;
        EXPECT_EQ(t.files(kMailbox), std::vector<std::string>{"bad.IN"}) << c.what;
        EXPECT_EQ(t.read(std::string(kMailbox) + "/bad.IN"), c.bytes) << c.what;
        EXPECT_EQ(t.files(kGroupParcels).size(), 65u) << c.what;
        EXPECT_EQ(t.queued().size(), 1u) << c.what;
        // No parcel may have moved, not even A1 in the row where only GONE is absent: the names
        // are settled as a whole before a file leaves the group's directory.
        EXPECT_EQ(t.files("parcel"), std::vector<std::string>{}) << c.what;
    }
}

// A member list outside QBBOOK.IDX is a read error of the book: the run
// stops with it before any message is touched.
TEST(Indrop3, MemberListOutsideTheIndexStopsWithAReadError) {
    for (std::int32_t at : {-100000, -5}) {
        GroupTree t;
        const fs::path idx = t.base() / "prog/QBBOOK.IDX";
        // Opening for both reading and writing keeps the index's contents; opening for writing
        // alone would empty it.
        std::fstream f(idx, std::ios::in | std::ios::out | std::ios::binary);
        // Record 5 starts at byte 190, so the four bytes written here are 195 to 198. The rest of
        // the index stays as qbbook built it.
        f.seekp(38 * 5 + 5);  // the group is record 5; records are 38 bytes
        f.write(reinterpret_cast<const char*>(&at), 4);
        // Closing writes the buffered bytes out before the program reads the index.
        f.close();
        t.message("m1", kPlain);
        const router::test::Outcome r = t.distribute();
        EXPECT_EQ(r.exit_code, 100) << at << ": " << r.out;
        EXPECT_EQ(t.files(kMailbox), std::vector<std::string>{"m1"});
        EXPECT_TRUE(t.queued().empty());
    }
}

TEST(Indrop3, MailStuckFromAnEarlierRunIsFinishedNotDeleted) {
    GroupTree t;
    // An earlier run stopped after taking hb000001; the router has since
    // used the name again.
    t.write(std::string(kMailbox) + "/hb000001.IN", crlf("SMF-70\nSubject: first\n\nold\n"));
    // Both files want the same working name: taking hb000001 in the usual way would rename it over
    // the hb000001.IN that still holds the first message.
    t.write(std::string(kMailbox) + "/hb000001", crlf("SMF-70\nSubject: second\n\nnew\n"));
    ASSERT_EQ(t.distribute().exit_code, 0);
    // Names in the send queue are drawn anew, so their order says nothing about which message came
    // first; a set compares the bodies without it. Each text is cut from the blank line on, which
    // is CR LF CR LF here because the Subject line before it keeps its line end.
    std::set<std::string> bodies;
    for (const auto& [name, bytes] : t.queued())
        bodies.insert(bytes.substr(bytes.find("\r\n\r\n")));
    EXPECT_EQ(bodies, (std::set<std::string>{"\r\n\r\nold\r\n", "\r\n\r\nnew\r\n"}));
    EXPECT_EQ(t.files(kMailbox), std::vector<std::string>{});
}

TEST(Indrop3, EveryRenameAttemptDrawsAFreshName) {
    // The same seed draws the same names: the first run shows which name
    // the send queue gets first; taken, the next attempt must draw another.
    std::string first;
    {
        GroupTree t;
        t.message("m1", kPlain);
        ASSERT_EQ(t.distribute({{"QB_SEED", "42"}}).exit_code, 0);
        first = t.queued().begin()->first;
    }
    GroupTree t;
    t.message("m1", kPlain);
    // The other text makes an overwritten file show. The queue must end up with two files: this
    // one and the message under the next name drawn.
    t.write("snd/" + first, "someone else's");
    ASSERT_EQ(t.distribute({{"QB_SEED", "42"}}).exit_code, 0);
    EXPECT_EQ(t.queued().size(), 2u);
    EXPECT_EQ(t.read("snd/" + first), "someone else's");
    EXPECT_EQ(t.files(kMailbox), std::vector<std::string>{});
}

// A failed step keeps the message's files; the next run finishes it.
TEST(Indrop3, FailuresKeepTheMessageForTheNextRun) {
    // What is kept tells how far the run came: m1 was never taken, m1.IN was taken but has no
    // finished new version, and m1.END with m1.OUT is ready but not handed on. The last state
    // still ends with 0, so the exit code alone does not say that the mailbox is empty.
    struct Case {
        const char* what;
        const char* fault;
        int code;
        std::vector<std::string> kept;
    } cases[] = {
        {"the send queue refuses every name", "rename=1+~m1.OUT", 0, {"m1.END", "m1.OUT"}},
        {"an attachment cannot be moved", "rename=1+~iparcel/P1", 0, {"m1.END", "m1.OUT"}},
        {"the disk is full", "write=1+", 101, {"m1.IN"}},
        {"the message cannot be taken", "rename=1", 5, {"m1"}},
    };
    for (const Case& c : cases) {
        GroupTree t;
        t.message("m1", {"SMF-70", "Attachment: P1", "", "body"});
        t.write(std::string(kGroupParcels) + "/P1", "parcel");
        const router::test::Outcome r = t.distribute({{"QB_FAULT", c.fault}});
        EXPECT_EQ(r.exit_code, c.code) << c.what << ": " << r.out;
        EXPECT_EQ(t.files(kMailbox), c.kept) << c.what;
        EXPECT_TRUE(t.queued().empty()) << c.what;
        // Runs without QB_FAULT and must finish from each of these states. One parcel and one
        // queued message at the end show that no step was done twice, even where the first run had
        // already moved P1.
        ASSERT_EQ(t.distribute().exit_code, 0) << c.what;
        const std::string out = only(t.queued());
        const auto names = attachment_line(out);
        ASSERT_EQ(names.size(), 1u) << c.what << "\n" << out;
        EXPECT_EQ(t.read("parcel/" + names[0]), "parcel") << c.what;
        EXPECT_EQ(t.files("parcel").size(), 1u) << c.what;
        EXPECT_EQ(t.files(kMailbox), std::vector<std::string>{}) << c.what;
    }
}

// The router may reuse a parcel name once the file has been moved: the
// resumed run must not take the newcomer for the message's own file.
TEST(Indrop3, AResumedRunLeavesANewParcelOfTheSameNameAlone) {
    GroupTree t;
    t.message("m1", {"SMF-70", "Attachment: P1", "", "body"});
    t.write(std::string(kGroupParcels) + "/P1", "parcel");
    // Stops the run at the hand-over of m1.OUT, when P1 has already been moved. Were P1 still in
    // place, the write below would replace it and the text "parcel" would be lost.
    ASSERT_EQ(t.distribute({{"QB_FAULT", "rename=1+~m1.OUT"}}).exit_code, 0);
    ASSERT_EQ(t.files(kMailbox), (std::vector<std::string>{"m1.END", "m1.OUT"}));
    t.write(std::string(kGroupParcels) + "/P1", "another message's");
    ASSERT_EQ(t.distribute().exit_code, 0);
    const auto names = attachment_line(only(t.queued()));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(t.read("parcel/" + names[0]), "parcel");
    EXPECT_EQ(t.read(std::string(kGroupParcels) + "/P1"), "another message's");
}

// What INDROP3 leaves in the send queue, the router delivers to each member.
TEST(Indrop3, TheRouterDeliversTheNewMessageToEveryMember) {
    GroupTree t;
    // Joe and Ann need mailboxes of their own for the router to deliver to; the fixture adds only
    // the group's.
    t.add_user("joe");
    t.add_user("ann");
    t.message("m1", {"SMF-70", "242Send-to: SALESTM @ SALES", "From: BOB @ ADMIN",
                     "Attachment: P1,P2", "Subject: team news", "", "text"});
    t.write(std::string(kGroupParcels) + "/P1", "one");
    t.write(std::string(kGroupParcels) + "/P2", "two");
    ASSERT_EQ(t.distribute().exit_code, 0);
    ASSERT_EQ(t.run({"-1", "-q"}).exit_code, 0);
    for (const char* user : {"joe", "ann"}) {
        const std::string copy = t.only_file(std::string("users/") + user + "/qb");
        EXPECT_NE(copy.find("\nSubject: team news\n"), std::string::npos) << copy;
        // The last 8 characters are two line feeds, "text" and CR LF: the router's copy ends its
        // headers in a bare LF, but the body keeps its bytes.
        EXPECT_EQ(copy.substr(copy.size() - 8), "\n\ntext\r\n") << copy;
        const auto names = attachment_line(copy);
        ASSERT_EQ(names.size(), 2u) << copy;
        // Each member gets both files in a directory of their own and in the order of the old
        // header.
        EXPECT_EQ(t.read(std::string("users/") + user + "/iparcel/" + names[0]), "one");
        EXPECT_EQ(t.read(std::string("users/") + user + "/iparcel/" + names[1]), "two");
    }
    // Once both members are served, nothing of the message may remain in the send queue or the
    // shared parcel directory.
    EXPECT_TRUE(t.queued().empty());
    EXPECT_EQ(t.files("parcel"), std::vector<std::string>{});
}

}  // namespace
}  // namespace qb::indrop3::test

namespace qb::indrop3::test {
namespace {

// Joins the network fixture to the base class that TEST_F needs.
class Indrop3OnTheNetwork : public ::testing::Test, public netware::testing::NetworkFixture {};

// The gateway driver starts INDROP3 with server paths: served through the
// workstation's connection and its rights.
TEST_F(Indrop3OnTheNetwork, ServesAMailboxOnAServerPathWithTheRightsItHas) {
    user("FS1", "ADMIN", "admin-pw");
    user("FS1", "GUEST", "guest-pw");
    for (const char* d : {"snd", "parcel", "users/salestm/qb", "users/salestm/iparcel"})
        fs::create_directories(host(std::string("FS1/SYS/MAIL/") + d));
    net.grant("FS1", "ADMIN", netware::kTypeUser, "SYS:MAIL", netware::kAllRights);
    // GUEST can see and read the mailbox but holds no right to change it, so the message cannot be
    // taken and the run ends with 5. ADMIN's row uses the same group name and finds it, so that 5
    // does not mean an unknown name.
    net.grant("FS1", "GUEST", netware::kTypeUser, "SYS:MAIL",
              netware::kRightRead | netware::kRightOpen | netware::kRightSearch);
    const GroupTree program;  // the program and its book, on the local drive
    struct Case {
        const char* user;
        const char* password;
        int code;
        std::size_t queued;
    } cases[] = {{"GUEST", "guest-pw", 5, 0}, {"ADMIN", "admin-pw", 0, 1}};
    // The message is written once for both rows, so GUEST must come first: the refused run leaves
    // it for ADMIN, whose run uses it up.
    dir.write("net/FS1/SYS/MAIL/users/salestm/qb/m1",
              crlf("SMF-70\nAttachment: P1\nSubject: s\n\nbody\n"));
    dir.write("net/FS1/SYS/MAIL/users/salestm/iparcel/P1", "parcel");
    for (const Case& c : cases) {
        // The station's value goes to the program as QBSTATION, so the run works with the login
        // made here and not with that of the row before.
        const std::string ws = station(std::string("ws-") + c.user);
        ASSERT_TRUE(login("FS1", c.user, c.password));
        const router::test::Outcome r = program.run_program(
            program.program(),
            {"FS1\\SYS:MAIL\\USERS\\SALESTM\\QB", "FS1\\SYS:MAIL\\SND", "FS1", "Sales", "Team"},
            {{"QBSTATION", ws}});
        EXPECT_EQ(r.exit_code, c.code) << c.user << ": " << r.out;
        // Reads the server's directory directly, since queued() would look at the program's local
        // tree.
        std::vector<std::string> queued;
        for (const auto& e : fs::directory_iterator(host("FS1/SYS/MAIL/snd")))
            queued.push_back(e.path().filename().string());
        ASSERT_EQ(queued.size(), c.queued) << c.user;
        if (c.queued == 0) {
            EXPECT_EQ(dir.read("net/FS1/SYS/MAIL/users/salestm/qb/m1"),
                      crlf("SMF-70\nAttachment: P1\nSubject: s\n\nbody\n"));
            continue;
        }
        const auto names = attachment_line(dir.read("net/FS1/SYS/MAIL/snd/" + queued[0]));
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(dir.read("net/FS1/SYS/MAIL/parcel/" + names[0]), "parcel");
        EXPECT_TRUE(fs::is_empty(host("FS1/SYS/MAIL/users/salestm/qb")));
        EXPECT_TRUE(fs::is_empty(host("FS1/SYS/MAIL/users/salestm/iparcel")));
    }
}

}  // namespace
}  // namespace qb::indrop3::test
