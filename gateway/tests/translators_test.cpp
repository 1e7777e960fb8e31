// INDROP starting the real translators and group distribution on the two
// servers: their command tails are the ones these programs take.
#include <gtest/gtest.h>

#include "admin/text.h"
#include "gateway/tests/installation.h"

namespace qb::gateway {
namespace {

using testing::Installation;
using namespace testing::paths;

std::string message(const std::string& to, const std::string& subject) {
    return "SMF-70\r\nFrom: JOE @ SALES\r\nTo: " + to + "\r\nSubject: " + subject +
           "\r\nDate: 12-Jan-93 14:05\r\n\r\nLine one\r\n";
}

std::vector<std::string> files_in(const std::string& dir, const std::string& ext = "") {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        const std::string name = e.path().filename().string();
        if (ext.empty() || e.path().extension() == ext) names.push_back(name);
    }
    return names;
}

TEST_F(Installation, TheRealProgramsTakeTheirTails) {
    for (const char* p : {"indrop1", "indrop2", "indrop3"}) {
        const std::string to = host("FS1/SYS/QB/" + admin::upper(p) + ".EXE");
        fs::remove(to);
        fs::copy_file(kBin + "/" + p, to);
    }
    fs::copy_file(kBin + "/../data/TEMPLATE.CAT", host("FS1/SYS/QB/TEMPLATE.CAT"));
    for (const char* f : {"QBBOOK.TXT", "QBBOOK.IDX"}) {
        fs::remove(host(std::string("FS1/SYS/QB/BOOK/") + f));
        fs::copy_file(kBin + "/../data/sample/" + f, host(std::string("FS1/SYS/QB/BOOK/") + f));
    }
    for (const char* f : {"AAAAAAAA.QBI", "AAAAAAAB.QBI"}) fs::remove(host("FS1/SYS/MAIL/RP/") + f);
    const std::string boxes = "FS1/SYS/MHS/MAIL/USERS/";
    for (const char* f :
         {"ALICE/QB/HB001001", "ALICE/QB/HB001002", "STAFF/QB/HB001003", "BOB/QB/HB001004"})
        fs::remove(host(boxes + f));
    write(boxes + "ALICE/QB/HB000001", message("ALICE @ SALES", "For Alice"));
    write(boxes + "BOB/QB/HB000002", message("BOB @ ADMIN", "For Bob"));
    write(boxes + "STAFF/QB/HB000003", message("SALESTM @ SALES", "For the team"));
    fs::create_directories(host(boxes + "STAFF/IPARCEL"));
    fs1_[2].full_name = "Sales Team";
    tables();

    Run r = run();
    EXPECT_EQ(r.code, 0) << r.out;
    for (const char* box : {"ALICE/QB", "BOB/QB", "STAFF/QB"}) {
        EXPECT_TRUE(files_in(host(boxes + box)).empty()) << box << "\n" << r.out;
    }
    const std::string alice = host("FS1/SYS/MAIL/" + netware::mail_directory_name(alice_));
    const std::string bob = host("FS2/SYS/MAIL/" + netware::mail_directory_name(bob_));
    EXPECT_EQ(files_in(alice, ".QBI").size(), 1u);
    EXPECT_EQ(files_in(bob, ".QBI").size(), 1u);  // on the other server, as the service user
    const std::vector<std::string> handed_on = files_in(host("FS1/SYS/MHS/MAIL/SND"));
    ASSERT_EQ(handed_on.size(), 1u);
    const std::string smf = dir.read("net/FS1/SYS/MHS/MAIL/SND/" + handed_on[0]);
    EXPECT_NE(smf.find("JOE @ SALES"), std::string::npos) << smf;
    EXPECT_NE(smf.find("ANN @ SALES"), std::string::npos) << smf;
    EXPECT_NE(smf.find("For the team"), std::string::npos) << smf;
}

}  // namespace
}  // namespace qb::gateway
