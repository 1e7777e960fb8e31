#include "admin/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "admin/text.h"
#include "platform/dos/path.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::admin {
namespace {

namespace fs = std::filesystem;

// A workstation on a network: ADMIN (supervisor-equivalent) logged in to
// FS1, F: mapped to FS1\SYS: and G: to FS1\SYS:QB with G:'s current
// directory DATA.
class PathsTest : public ::testing::Test, public netware::testing::NetworkFixture {
  protected:
    void SetUp() override {
        net.add_user("FS1", "ADMIN", netware::Secret("admin-pw"));
        net.add_equivalence("FS1", "ADMIN", "SUPERVISOR");
        fs::create_directories(host("FS1/SYS/QB/DATA"));
        fs::create_directories(host("FS1/SYS/APPS/quillbay"));
        station("ws");
        ASSERT_TRUE(login("FS1", "ADMIN", "admin-pw"));
        ASSERT_EQ(dos::map_drive({'F', "", "\\", "FS1\\SYS:"}), dos::kOk);
        ASSERT_EQ(dos::map_drive({'G', "", "\\", "FS1\\SYS:QB"}), dos::kOk);
        ASSERT_EQ(dos::set_current_drive('G'), dos::kOk);
        ASSERT_EQ(dos::change_directory("DATA"), dos::kOk);
        ASSERT_EQ(dos::set_current_drive('C'), dos::kOk);
    }
    void TearDown() override {
        dos::set_current_drive('C');
        dos::unmap_drive('F');
        dos::unmap_drive('G');
    }
};

std::string c_cwd() {
    std::string cwd = upper(dos::current_directory('C').value_or(""));
    return cwd.empty() ? "C:" : "C:\\" + cwd;
}

TEST_F(PathsTest, CanonicalFormTakesEveryStep) {
    struct Case {
        std::string path, canonical;
    };
    const Case cases[] = {
        {"f:\\mhs", "FS1\\SYS:MHS"},
        {"FS1/SYS:\\QB\\", "FS1\\SYS:QB"},
        {"", ""},
        {"   ", ""},
        {" fs2\\sys:\\ ", "FS2\\SYS:"},  // the "\" after the colon is the last: kept, then cut
        {"F:", "FS1\\SYS:"},
        {"g:sub", "FS1\\SYS:QB\\DATA\\SUB"},  // relative to G:'s current directory
        {"G:\\", "FS1\\SYS:QB"},
        {"g:\\data\\", "FS1\\SYS:QB\\DATA"},
        {"c:/tmp/x/", "C:\\TMP\\X"},
        {"\\qb", "C:\\QB"},
        {"qb", c_cwd() + "\\QB"},
        {"C:", c_cwd()},
    };
    for (const Case& c : cases) EXPECT_EQ(canonical(c.path), c.canonical) << c.path;
    // The current drive stands in for a path without one.
    ASSERT_EQ(dos::set_current_drive('G'), dos::kOk);
    EXPECT_EQ(canonical("x\\y"), "FS1\\SYS:QB\\DATA\\X\\Y");
    EXPECT_EQ(canonical("\\x"), "FS1\\SYS:QB\\X");
}

TEST_F(PathsTest, ProgramDirectoryAndHomeServerFromTheProgramPath) {
    const std::string local = dos::dos_path_of_host(dir.path());
    fs::create_directories(dir / "QB/QUILLBAY");
    fs::create_directories(dir / "PLAIN");
    struct Case {
        std::string program, directory, home;
    };
    const Case cases[] = {
        {local + "\\QB\\QBMHSCON.EXE", canonical(local + "\\QB\\QUILLBAY"), ""},
        {local + "\\PLAIN\\QBMHSCON.EXE", canonical(local + "\\PLAIN"), ""},
        {"FS1\\SYS:APPS\\HUBCHECK.EXE", "FS1\\SYS:APPS\\QUILLBAY", "FS1"},
        {"FS1\\SYS:QB\\DATA\\INDROP.EXE", "FS1\\SYS:QB\\DATA", "FS1"},
        {"FS1\\SYS:INDROP.EXE", "FS1\\SYS:", "FS1"},  // a last ":" is kept
        {"G:\\INDROP.EXE", "FS1\\SYS:QB", "FS1"},     // the drive's root, not its current directory
        {"C:\\TOOL.EXE", "C:", ""},
        {"f:\\apps\\x.exe", "FS1\\SYS:APPS\\QUILLBAY", "FS1"},
    };
    for (const Case& c : cases) {
        set_program_directory(program_directory_of(c.program));
        EXPECT_EQ(program_directory(), c.directory) << c.program;
        EXPECT_EQ(home_server(), c.home) << c.program;
        EXPECT_EQ(data_directory(), c.directory) << c.program;
    }
    set_data_directory("FS2\\SYS:QB");
    EXPECT_EQ(resolve_name("  TR.QBS "), "FS2\\SYS:QB\\TR.QBS");
    EXPECT_EQ(home_server(), "FS1");
    set_data_directory(canonical("C:\\"));  // "C:": the root, not C:'s current directory
    EXPECT_EQ(resolve_name("PW.QBS"), "C:\\PW.QBS");
}

TEST(Paths, WithoutAShellNothingIsMadeCanonical) {
    unsetenv("QBSTATION");
    EXPECT_EQ(canonical("FS1/SYS:\\QB\\"), "FS1\\SYS:\\QB");
    EXPECT_EQ(canonical("c:\\Qb\\"), "C:\\QB");
    test::TempDir t;
    std::filesystem::create_directories(t / "qb");
    const std::string prog = dos::dos_path_of_host(t / "qb") + "\\Tool.exe";
    EXPECT_EQ(program_directory_of(prog), dos::dos_path_of_host(t / "qb"));
    EXPECT_EQ(home_server_of(program_directory_of(prog)), "");
}

}  // namespace
}  // namespace qb::admin
