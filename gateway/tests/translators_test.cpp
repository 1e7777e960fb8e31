// INDROP starting the real translators and group distribution on the two
// servers: their command tails are the ones these programs take.
#include <gtest/gtest.h>

#include "admin/text.h"
#include "gateway/tests/installation.h"

namespace qb::gateway {
namespace {

using testing::Installation;
using namespace testing::paths;

// Sender, date and body are fixed, so a test tells its messages apart by recipient and subject.
// The doubled line end after Date closes the headers.
std::string message(const std::string& to, const std::string& subject) {
    return "SMF-70\r\nFrom: JOE @ SALES\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nDate: 12-Jan-93 14:05\r\n\r\nLine one\r\n";
}

// Subdirectories are passed over, and an empty ext takes every regular file. The order is whatever
// the directory gives, so callers index the result only after asserting that it holds one name. A
// missing directory throws.
std::vector<std::string> files_in(const std::string& dir, const std::string& ext = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        if (ext.empty() || e.path().extension() == ext) names.push_back(name);
    }
    return names;
}

const std::string boxes = "FS1/SYS/MHS/MAIL/USERS/";

// The real programs, catalog and sample book in place of the stand-ins, and
// none of the fixture's placeholder mail.
void install_real_programs(Installation& t) {
    for (const char* p : {"indrop1", "indrop2", "indrop3"}) {
        // "indrop1" becomes INDROP1.EXE. The file there is removed first because copy_file, called
        // without options, fails on a target that exists.
        const std::string to = t.host("FS1/SYS/QB/" + admin::upper(p) + ".EXE");
        fs::remove(to);
        fs::copy_file(kBin + "/" + p, to);
    }
    // Copied without a removal first, so the installation must not hold a catalog yet; a second
    // call on the same installation would throw here.
    fs::copy_file(kBin + "/../data/TEMPLATE.CAT", t.host("FS1/SYS/QB/TEMPLATE.CAT"));
    for (const char* f : {"QBBOOK.TXT", "QBBOOK.IDX"}) {
        fs::remove(t.host(std::string("FS1/SYS/QB/BOOK/") + f));
        fs::copy_file(kBin + "/../data/sample/" + f, t.host(std::string("FS1/SYS/QB/BOOK/") + f));
    }
    // The tests count the files in mailboxes and expect them emptied, so mail from the fixture
    // would upset those counts.
    for (const char* f : {"AAAAAAAA.QBI", "AAAAAAAB.QBI"})
        fs::remove(t.host("FS1/SYS/MAIL/RP/") + f);
    for (const char* f :
         {"ALICE/QB/HB001001", "ALICE/QB/HB001002", "STAFF/QB/HB001003", "BOB/QB/HB001004"})
        fs::remove(t.host(boxes + f));
}

TEST_F(Installation, TheRealProgramsTakeTheirTails) {
    install_real_programs(*this);
    // One message for each route: a user on the first server, a user on the second, and a group.
    write(boxes + "ALICE/QB/HB000001", message("ALICE @ SALES", "For Alice"));
    write(boxes + "BOB/QB/HB000002", message("BOB @ ADMIN", "For Bob"));
    write(boxes + "STAFF/QB/HB000003", message("SALESTM @ SALES", "For the team"));
    fs::create_directories(host(boxes + "STAFF/IPARCEL"));
    fs1_[2].full_name = "Sales Team";
    tables();

    Run r = run();
    EXPECT_EQ(r.code, 0) << r.out;
    // No extension is given, so a message left in its box under any name, such as a work file,
    // fails the check too.
    for (const char* box : {"ALICE/QB", "BOB/QB", "STAFF/QB"}) {
        EXPECT_TRUE(files_in(host(boxes + box)).empty()) << box << "\n" << r.out;
    }
    const std::string alice = host("FS1/SYS/MAIL/" + netware::mail_directory_name(alice_));
    const std::string bob = host("FS2/SYS/MAIL/" + netware::mail_directory_name(bob_));
    EXPECT_EQ(files_in(alice, ".QBI").size(), 1u);
    EXPECT_EQ(files_in(bob, ".QBI").size(), 1u);  // on the other server, as the service user
    // The group's message goes on as one new message in the send queue. ASSERT stops the test
    // here, since handed_on[0] is read next.
    const std::vector<std::string> handed_on = files_in(host("FS1/SYS/MHS/MAIL/SND"));
    ASSERT_EQ(handed_on.size(), 1u);
    const std::string smf = dir.read("net/FS1/SYS/MHS/MAIL/SND/" + handed_on[0]);
    EXPECT_NE(smf.find("JOE @ SALES"), std::string::npos) << smf;
    // The message was addressed to SALESTM alone, so ANN can only come from the group having been
    // expanded to its member.
    EXPECT_NE(smf.find("ANN @ SALES"), std::string::npos) << smf;
    EXPECT_NE(smf.find("For the team"), std::string::npos) << smf;
}

// A group distribution cut short leaves its work files in the group's
// mailbox; the next pass finishes them though no new mail has come, and
// the members get the message once, with its attachment.
TEST_F(Installation, AGroupRunCutShortIsFinishedByTheNextPass) {
    // `fault` is the QB_FAULT setting for the first pass and `left` the exact set of files
    // expected in the group's mailbox after it: two when the rename is refused, one when the write
    // fails.
    struct Case {
        const char* what;
        const char* fault;
        std::vector<std::string> left;
    } cases[] = {
        {"the send queue refuses the new message",
         "rename=1+~HB000003.OUT",
         {"HB000003.END", "HB000003.OUT"}},
        {"the disk is full", "write=1+~HB000003.OUT", {"HB000003.IN"}},
    };
    install_real_programs(*this);
    fs1_[2].full_name = "Sales Team";
    tables();
    for (const Case& c : cases) {
        // Both cases use the same message name and count the files in SND and PARCEL. Without this
        // clearing the second case would find the first one's message and parcel beside its own,
        // two where one is expected.
        for (const char* d : {"SND", "PARCEL", "USERS/STAFF/QB", "USERS/STAFF/IPARCEL"}) {
            fs::remove_all(host(std::string("FS1/SYS/MHS/MAIL/") + d));
            fs::create_directories(host(std::string("FS1/SYS/MHS/MAIL/") + d));
        }
        write(boxes + "STAFF/QB/HB000003",
              "SMF-70\r\nFrom: JOE @ SALES\r\nTo: SALESTM @ SALES\r\nAttachment: P1\r\n"
              "Subject: For the team\r\n\r\nLine one\r\n");
        write(boxes + "STAFF/IPARCEL/P1", "parcel");
        // The fault is in the environment for the first pass only; it must be gone before the
        // second, which has to succeed.
        setenv("QB_FAULT", c.fault, 1);
        Run cut = run();
        unsetenv("QB_FAULT");
        // A distribution cut short does not show in the exit code, so the files left behind are
        // what prove that the fault struck.
        EXPECT_EQ(cut.code, 0) << c.what << cut.out;
        // The count and the names together pin the set: the loop finds a missing file, the count
        // an extra one.
        EXPECT_EQ(files_in(host(boxes + "STAFF/QB")).size(), c.left.size()) << c.what;
        for (const std::string& f : c.left)
            EXPECT_TRUE(fs::exists(host(boxes + "STAFF/QB/" + f))) << c.what << ": " << f;
        // Nothing may have been sent yet, or the members would get the message a second time from
        // the next pass.
        EXPECT_TRUE(files_in(host("FS1/SYS/MHS/MAIL/SND")).empty()) << c.what;

        // Nothing is written between the two runs, so this pass has only the work files to go by.
        Run next = run();
        EXPECT_EQ(next.code, 0) << c.what << next.out;
        EXPECT_TRUE(files_in(host(boxes + "STAFF/QB")).empty()) << c.what;
        EXPECT_TRUE(files_in(host(boxes + "STAFF/IPARCEL")).empty()) << c.what;
        const std::vector<std::string> handed_on = files_in(host("FS1/SYS/MHS/MAIL/SND"));
        ASSERT_EQ(handed_on.size(), 1u) << c.what;
        const std::string smf = dir.read("net/FS1/SYS/MHS/MAIL/SND/" + handed_on[0]);
        EXPECT_NE(smf.find("ANN @ SALES"), std::string::npos) << smf;
        // The parcel goes out under a name the test does not fix. It is read from the directory
        // and then looked for in the Attachment header, which shows that message and file still
        // belong together.
        const std::vector<std::string> parcels = files_in(host("FS1/SYS/MHS/MAIL/PARCEL"));
        ASSERT_EQ(parcels.size(), 1u) << c.what;
        EXPECT_NE(smf.find("Attachment: " + parcels[0]), std::string::npos) << smf;
        EXPECT_EQ(dir.read("net/FS1/SYS/MHS/MAIL/PARCEL/" + parcels[0]), "parcel");
    }
}

}  // namespace
}  // namespace qb::gateway
