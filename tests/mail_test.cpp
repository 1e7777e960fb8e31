// Mail from end to end on the sample installation: notes left in RP by the
// users of two file servers, routing cycles that start the QB gateway's
// INDROP (and through it INDROP1, INDROP2 and INDROP3), and the notes read
// back from the users' directories.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "inbound/tests/tree.h"
#include "tests/sample.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

const char* const kFaxToStaff =
    "SMF-70\r\nFrom: FAXUSER @ FAX\r\nTo: STAFF @ SALES\r\nSubject: Fax received\r\n\r\n"
    "2 pages\r\n";

class Mail : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(std::string(QB_BIN) + "/indrop") ||
            !fs::exists(std::string(QB_BIN) + "/indrop3"))
            GTEST_SKIP() << "indrop and indrop3 are not built";
        s = std::make_unique<Sample>();
        ASSERT_FALSE(HasFailure());
    }
    // Cycles until one leaves nothing waiting anywhere; at most a few.
    void cycles(int n = 3) {
        for (int i = 0; i < n; ++i) {
            last = s->cycle();
            ASSERT_EQ(last.code, 0) << last.out;
        }
    }
    std::unique_ptr<Sample> s;
    Ran last;
};

TEST_F(Mail, EveryNoteReachesEveryRecipientOnceWithTextAndAttachment) {
    const std::string data = "region,total\r\nnorth,42\r\n\x1a\x00\xff tail";
    s->dir.write("FIGURES.CSV", data);
    s->note("ANN", "Ann Zed", "Joe Smith", "Lunch", "Hello Joe,\r\nlunch on Friday?");
    s->note("ANN", "Ann Zed", "Bob Able", "Figures", "Bob,\r\nattached.", s->dir / "FIGURES.CSV");
    s->note("BOB", "Bob Able", "Joe Smith", "From FS2", "Joe,\r\nsent on FS2.");
    // To the group and to one of its members: each member once.
    s->note("JOE", "Joe Smith", "Staff, Ann Zed", "Meeting", "All,\r\nat ten.");
    // Group mail from outside, handed on to the members by INDROP3.
    s->dir.write("fax", kFaxToStaff);
    fs::copy_file(s->dir / "fax", s->host("FS1/SYS/MHS/MAIL/GATES/FAX/IN/FAX00001"));
    cycles();

    const std::map<std::string, std::map<std::string, int>> want = {
        {"ANN", {{"Meeting", 1}, {"Fax received", 1}}},
        {"JOE", {{"Lunch", 1}, {"From FS2", 1}, {"Meeting", 1}, {"Fax received", 1}}},
        {"BOB", {{"Figures", 1}, {"Meeting", 1}, {"Fax received", 1}}},
    };
    for (const auto& [user, subjects] : want) EXPECT_EQ(s->subjects(user), subjects) << user;

    struct Text {
        const char* user;
        const char* subject;
        const char* from;
        const char* body;
    };
    const Text texts[] = {
        {"JOE", "Lunch", "From: ANN @ SALES (Ann Zed)", "Hello Joe,\nlunch on Friday?"},
        {"JOE", "From FS2", "From: BOB @ SALES (Bob Able)", "Joe,\nsent on FS2."},
        {"BOB", "Meeting", "From: JOE @ SALES (Joe Smith)", "All,\nat ten."},
        {"ANN", "Fax received", "From: FAXUSER @ FAX (Fax Office)", "2 pages"},
    };
    for (const Text& t : texts) {
        bool seen = false;
        for (const std::string& n : s->notes(t.user)) {
            const std::string shown = s->show(t.user, n);
            if (shown.find(std::string("Subject: ") + t.subject + "\n") == std::string::npos)
                continue;
            seen = true;
            EXPECT_NE(shown.find(t.from), std::string::npos) << shown;
            EXPECT_NE(shown.find(t.body), std::string::npos) << shown;
        }
        EXPECT_TRUE(seen) << t.user << " " << t.subject;
    }
    // The attachment arrives byte for byte under its own name.
    int attached = 0;
    for (const std::string& n : s->notes("BOB")) {
        const inbound::testing::NoteView v = inbound::testing::read_note(n);
        for (const auto& a : v.attachments) {
            EXPECT_EQ(a.name, "FIGURES.CSV");
            EXPECT_EQ(a.data, data);
            ++attached;
        }
    }
    EXPECT_EQ(attached, 1);
    // Nothing is left anywhere in the mail tree or in RP, but the tree's own
    // files: the gateway's and the directory table.
    for (const std::string& f : files_under(s->host("FS1/SYS/MHS/MAIL")))
        EXPECT_TRUE(f.rfind("GATES/QB/PUBLIC/", 0) == 0 || f == "PUBLIC/NETDIR.TAB") << f;
    for (const char* rp : {"FS1/SYS/MAIL/RP", "FS2/SYS/MAIL/RP"})
        EXPECT_TRUE(files_under(s->host(rp)).empty()) << rp;
}

TEST_F(Mail, ANameNobodyKnowsComesBackToItsSender) {
    s->note("JOE", "Joe Smith", "Ann Zed, Nobody Here", "Hello?", "Anyone?");
    cycles();
    EXPECT_EQ(s->subjects("ANN"), (std::map<std::string, int>{{"Hello?", 1}}));
    const auto joe = s->notes("JOE");
    ASSERT_EQ(joe.size(), 1u);
    const std::string notice = s->show("JOE", joe[0]);
    EXPECT_NE(notice.find("-HUBRELAY-"), std::string::npos) << notice;
    EXPECT_NE(notice.find("Nobody Here"), std::string::npos) << notice;
    EXPECT_EQ(notice.find("ANN @"), notice.find("ANN @ SALES (Ann Zed)")) << notice;
}

TEST_F(Mail, AMessageThatCannotBeTranslatedStaysAndItsUserIsTold) {
    s->dir.write("bad", "this is no SMF message\r\n\r\nbody\r\n");
    fs::copy_file(s->dir / "bad", s->host("FS1/SYS/MHS/MAIL/USERS/ANN/QB/BADMSG01"));
    cycles(1);
    EXPECT_EQ(files_under(s->host("FS1/SYS/MHS/MAIL/USERS/ANN/QB")),
              std::vector<std::string>{"BADMSG01.B14"});
    const auto ann = s->notes("ANN");
    ASSERT_EQ(ann.size(), 1u);
    const std::string shown = s->show("ANN", ann[0]);
    EXPECT_NE(shown.find("From: SYSTEM"), std::string::npos) << shown;
}

TEST_F(Mail, AServerWithoutItsUserTableIsReportedAndTheOthersServed) {
    fs::remove(s->host("FS2/SYS/QB/QBNETDIR.TAB"));
    s->note("ANN", "Ann Zed", "Joe Smith", "Still here", "FS1 goes on.");
    s->note("BOB", "Bob Able", "Joe Smith", "Stuck", "FS2 waits.");
    cycles(2);
    EXPECT_NE(last.out.find("Can't open user file on\r\n  FS2"), std::string::npos) << last.out;
    EXPECT_EQ(s->subjects("JOE"), (std::map<std::string, int>{{"Still here", 1}}));
    // Bob's note waits in FS2's RP for the next pass that can read the table.
    const auto rp = files_under(s->host("FS2/SYS/MAIL/RP"));
    ASSERT_EQ(rp.size(), 1u);
    EXPECT_EQ(fs::path(rp[0]).extension(), ".QBI");
}

TEST_F(Mail, ANoteSignedAsAnotherUserGoesOutFromItsWriter) {
    // Written on Ann's workstation, signed as Joe.
    s->note("ANN", "Joe Smith", "Bob Able", "Raise", "Pay me double.");
    cycles();
    const auto bob = s->notes("BOB");
    ASSERT_EQ(bob.size(), 1u);
    const std::string shown = s->show("BOB", bob[0]);
    EXPECT_NE(shown.find("From: ANN @ SALES (Ann Zed)"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Joe"), std::string::npos) << shown;
}

// The Service Manager's cycle killed (with every program it started) at
// random moments, round after round over one installation; then cycles run
// to the end. Every note of the round must arrive; copies a kill costs are
// counted, not failed.
TEST_F(Mail, CyclesKilledAtRandomMomentsLoseNoMail) {
    std::mt19937 rng(20261230);
    int duplicates = 0;
    std::map<std::string, int> want;  // user + subject -> rounds to come
    std::string kills;                // what each kill met, told when the test fails
    for (int round = 0; round < 8; ++round) {
        const std::string tag = "r" + std::to_string(round);
        s->note("ANN", "Ann Zed", "Joe Smith, Bob Able", tag + " a", "one");
        s->note("BOB", "Bob Able", "Staff", tag + " b", "two");
        s->dir.write("fax",
                     std::string(kFaxToStaff)
                         .replace(std::string(kFaxToStaff).find("Fax received"), 12, tag + " f"));
        fs::copy_file(s->dir / "fax", s->host("FS1/SYS/MHS/MAIL/GATES/FAX/IN/FAX" + tag));
        for (const char* u : {"JOE", "BOB"}) ++want[std::string(u) + "|" + tag + " a"];
        for (const char* u : {"ANN", "JOE", "BOB"}) {
            ++want[std::string(u) + "|" + tag + " b"];
            ++want[std::string(u) + "|" + tag + " f"];
        }
        for (int kill = 0; kill < 2; ++kill) {
            const pid_t pid = s->start("hub", "$B/hubrelay -1");
            const auto ms = static_cast<unsigned>(rng() % 400);
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kills += "round " + std::to_string(round) + ", kill " + std::to_string(kill) +
                     " after " + std::to_string(ms) + " ms:\n" + running_in_group(pid);
            ::kill(-pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        cycles(4);
    }
    std::map<std::string, int> got;
    for (const char* u : {"ANN", "JOE", "BOB"})
        for (const auto& [subject, n] : s->subjects(u)) got[std::string(u) + "|" + subject] += n;
    for (const auto& [key, n] : want) {
        EXPECT_GE(got[key], n) << key << " lost";
        if (got[key] > n) duplicates += got[key] - n;
    }
    for (const auto& [key, n] : got) EXPECT_TRUE(want.count(key)) << key;
    std::printf("%d duplicate notes after 16 killed cycles\n", duplicates);
    if (HasFailure()) std::printf("The programs each kill met:\n%s", kills.c_str());
    // Nothing is stranded: no message set aside or left half-handled (a
    // temporary waits for the next program that writes beside it).
    for (const std::string& f : files_under(s->host("FS1/SYS/MHS/MAIL")))
        EXPECT_TRUE(f.rfind("GATES/QB/PUBLIC/", 0) == 0 || f == "PUBLIC/NETDIR.TAB" ||
                    fs::path(f).extension() == ".TMP")
            << f;
}

}  // namespace
}  // namespace qb::test
