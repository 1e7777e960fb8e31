// Runs of a small administration program: how it ends on the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/bios/tests/station.h"
#include "platform/dos/path.h"

namespace qb::admin {
namespace {

const std::string kProg = QB_ADMINPROG;
const std::string kShippedTable = std::string(QB_BIN) + "/../data/TR.QBS";

TEST(ProgramRun, AFailedFileCallEndsThroughTheExitReportOnTheScreen) {
    struct Case {
        const char* fault;  // QB_FAULT, or nullptr
        const char* file;
        std::string first, second;  // the report's lines, with the address as ADDR
    };
    const Case cases[] = {
        {"read=1~IN.TXT", "IN.TXT", "adminprog stopped at ADDR: device error 161.",
         "Check the disk, the drive and the network connection."},
        {"open=1~IN.TXT", "IN.TXT", "adminprog stopped at ADDR: access to a file was denied.",
         "Check your rights there and that no one has the file open."},
        {nullptr, "GONE.TXT", "adminprog stopped at ADDR: a file it needs was not found.",
         "Check that Quillbay is installed in this directory."},
    };
    for (const Case& c : cases) {
        bios::test::Station s;
        std::filesystem::copy_file(kShippedTable, s.dir() / "TR.QBS");
        s.dir().write("IN.TXT", "twelve bytes");
        const std::string dir = dos::dos_path_of_host(s.dir().path());
        if (c.fault) setenv("QB_FAULT", c.fault, 1);
        auto r = bios::test::run({kProg, "data", dir, "say", "working\r\n", "read",
                                  dir + "\\" + c.file, "say", "not reached"});
        unsetenv("QB_FAULT");
        EXPECT_EQ(r.exit_code, 1) << c.file;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(r.out, m, std::regex("at ([0-9A-F]{4}:[0-9A-F]{4}):")))
            << r.out;
        const std::string address = m[1];
        auto filled = [&](std::string line) { return line.replace(line.find("ADDR"), 4, address); };
        EXPECT_EQ(r.out, "working\r\n\r\n" + filled(c.first) + "\r\n" + c.second + "\r\n\r\n");
        // Written from the bottom row, which scrolled: two blank rows under it.
        const std::string first = filled(c.first);
        EXPECT_EQ(s.text(21, 0, static_cast<int>(first.size()) + 5), first + std::string(5, ' '));
        EXPECT_EQ(s.text(22, 0, static_cast<int>(c.second.size())), c.second);
        EXPECT_EQ(bios::read_cell({22, 0}).attr, 0x07);
        EXPECT_EQ(s.text(23), std::string(80, ' '));
    }
    bios::test::Station s;
    s.dir().write("IN.TXT", "twelve bytes");
    auto r = bios::test::run({kProg, "read", dos::dos_path_of_host(s.dir() / "IN.TXT")});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "12 bytes\r\n");
}

}  // namespace
}  // namespace qb::admin
