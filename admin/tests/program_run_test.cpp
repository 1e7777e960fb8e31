// Runs of a small administration program: how it ends on the screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "admin/password.h"
#include "platform/bios/tests/station.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/netware/rights.h"
#include "platform/netware/shell.h"
#include "platform/netware/tests/network_fixture.h"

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

// The program installed on FS1 with its data in the QUILLBAY directory
// beside it, run by ALICE, who may read there; its work is on FS2, where
// only the service user may go.
class ServerRun : public ::testing::Test, public netware::testing::NetworkFixture {
  protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        fs::create_directories(host("FS1/SYS/QB/QUILLBAY"));
        fs::create_directories(host("FS2/SYS/MHS"));
        fs::copy_file(kProg, host("FS1/SYS/QB/QBPROBE.EXE"));
        fs::copy_file(kShippedTable, host("FS1/SYS/QB/QUILLBAY/TR.QBS"));
        const PasswordFile pw = encode_password_fresh(Password("qb-service-pw"));
        std::ofstream(host("FS1/SYS/QB/QUILLBAY/PW.QBS"), std::ios::binary)
            .write(reinterpret_cast<const char*>(pw.data()),
                   static_cast<std::streamsize>(pw.size()));
        std::ofstream(host("FS2/SYS/MHS/HOSTS.TXT")) << "QBHOST";
        user("FS1", "ALICE", "alice-pw");
        net.grant("FS1", "ALICE", netware::kTypeUser, "SYS:QB", 0x45);
        user("FS2", "QUILLBAY", "qb-service-pw");
        net.grant("FS2", "QUILLBAY", netware::kTypeUser, "SYS:MHS", 0xDF);
        station("ws");
        ASSERT_TRUE(login("FS1", "ALICE", "alice-pw"));
        ASSERT_EQ(dos::map_drive({'G', "", "\\", "FS1\\SYS:QB"}), dos::kOk);
    }
    void TearDown() override { dos::unmap_drive('G'); }

    // Starts the program under a DOS path; its exit code and output.
    std::pair<int, std::string> start(const std::string& program, const std::string& tail) {
        dos::StartOptions out{dos::Output::kCreate, dos::dos_path_of_host(dir / "out.txt")};
        auto code = dos::exec_wait(program, tail, out);
        dos::reload_workstation();
        return {code.ok() ? *code : -1000 - code.error(), dir.read("out.txt")};
    }
};

TEST_F(ServerRun, FindsItsDataBesideItAndWorksOnAnotherServerAsTheServiceUser) {
    const std::string tail =
        "where - init - access FS2\\SYS:MHS read FS2\\SYS:MHS\\HOSTS.TXT end -";
    const std::string where = "FS1\\SYS:QB\\QUILLBAY|FS1|FS1\\SYS:QB\\QUILLBAY\r\n";
    for (const std::string program : {"FS1\\SYS:QB\\QBPROBE.EXE", "G:\\QBPROBE.EXE"}) {
        auto [code, out] = start(program, tail);
        EXPECT_EQ(code, 0) << program;
        EXPECT_EQ(out, where + "granted\r\n6 bytes\r\n") << program;
        EXPECT_EQ(netware::shell().slot_of("FS2"), 0);
    }
    // A failed read there: the report from the table in the data directory,
    // and the service user's connection ended all the same.
    setenv("QB_FAULT", "read=1~HOSTS.TXT", 1);
    auto [code, out] =
        start("G:\\QBPROBE.EXE", "init - access FS2\\SYS:MHS read FS2\\SYS:MHS\\HOSTS.TXT");
    unsetenv("QB_FAULT");
    EXPECT_EQ(code, 1);
    EXPECT_NE(out.find("granted\r\n\r\nQBPROBE.EXE stopped at "), std::string::npos) << out;
    EXPECT_NE(out.find(": device error 161.\r\n"), std::string::npos) << out;
    EXPECT_EQ(netware::shell().slot_of("FS2"), 0);
    EXPECT_EQ(netware::shell().user_name("FS1"), "ALICE");
}

}  // namespace
}  // namespace qb::admin
