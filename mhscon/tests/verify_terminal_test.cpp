// The verification screen in a real terminal: names typed, PgDn, Space,
// F10 with a duplicate, Shift+F10, read back from a tmux pane.
#include <gtest/gtest.h>

#include <string>

#include "core/tests/data_tools.h"
#include "platform/bios/tests/pane.h"
#include "platform/bios/tests/station.h"

namespace {

using qb::bios::test::Pane;

// Waits until the file exists; its bytes.
std::string wait_for(const qb::core::testing::ScratchDir& dir, const std::string& name) {
    for (int i = 0; i < 200 && !dir.has(name); ++i) usleep(30000);
    return dir.read(name);
}

TEST(VerifyTerminal, TypedKeysEditSaveAndRegisterAgain) {
    if (!qb::bios::test::have_tmux()) GTEST_SKIP() << "tmux is not installed";
    qb::bios::test::Station station;
    qb::core::testing::ScratchDir dir, book;
    ASSERT_TRUE(qb::core::testing::build_book(
        book, "person first=Nobody last=Else address=\"NOBODY @ HOST1\"\n"));
    std::string users, registered;
    for (int i = 1; i <= 20; ++i) {
        char n[8];
        std::snprintf(n, sizeof n, "N%02d", i);
        users += "\"User\",\"" + std::string(n) + "\",\"SYS:MAIL\\" + std::to_string(i) + "\"\r\n";
        registered += "\"User\",\"" + std::string(n) + "\",\"U" + n + " @ HOST1\"\r\n";
    }
    dir.put("QBUSERS.TXT", users);
    dir.put("MHSUSERS.TXT", registered);

    Pane pane("tmux-256color", 80, 25,
              std::string(QB_VERIFYPROG) + " " + dir.host() + " " + book.host() +
                  " mhs; echo ended \\$?; sleep 30");
    ASSERT_TRUE(pane.shows(1, " Quillbay MHS Configuration "));
    EXPECT_NE(pane.lines(false)[1].find("20 Users/Groups"), std::string::npos);
    ASSERT_TRUE(pane.shows(5, "User           N01                   UN01"));

    // PgDn: entry 15 on the first line; Space takes its access away.
    pane.send("NPage Space");
    ASSERT_TRUE(pane.shows(5, "UN15                No"));
    EXPECT_NE(pane.lines(false)[6].find("UN16                Yes"), std::string::npos);
    // The short name edited into its neighbour's: F10 finds the duplicate.
    pane.send("BSpace BSpace 1 6 F10");
    ASSERT_TRUE(pane.shows(21, "ERROR: Duplicate MHS Names Found, Please Resolve Conflict"));
    EXPECT_NE(pane.lines(false)[5].find("UN16                No"), std::string::npos);
    // The short name in bright white, the names beside it in white.
    EXPECT_NE(pane.lines(true)[5].find("N15                   \x1b[97mUN16\x1b[37m"),
              std::string::npos)
        << pane.lines(true)[5];
    // Mended, and saved with Shift+F10: every name is registered again.
    pane.send("BSpace x S-F10");
    ASSERT_TRUE(pane.shows(0, "ended 0"));
    std::string got = wait_for(dir, "REGISTERED.TXT");
    std::string expected;
    for (int i = 1; i <= 20; ++i) {
        if (i == 15) continue;
        char n[8];
        std::snprintf(n, sizeof n, "UN%02d", i);
        expected += std::string(n) + " - yes\r\n";
        if (i == 19) expected += "UN1X - no\r\n";
    }
    EXPECT_EQ(got, expected);
}

}  // namespace
