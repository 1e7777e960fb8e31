// HUBSETUP as a supervisor runs it on a file server of a network that qbnet
// builds: the Quillbay directory FS1\SYS:QB holds links to the real
// HUBCHECK and HUBTREE, and FLAG and NCOPY are found along PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/tests/temp_dir.h"
#include "platform/programs/tests/run.h"

namespace qb::install {
namespace {

namespace fs = std::filesystem;
using programs::Ran;

// Each test builds its own network below the temporary directory and logs a supervisor in at one
// workstation. The tests then run hubsetup through as() and judge it by its output and by
// installation() snapshots of the SYS volume.
class ServiceManager : public ::testing::Test {
  protected:
    void SetUp() override {
        // The steps build on each other: the server must exist before its directory and user, and
        // the user before the login. An ASSERT ends SetUp at the first step that fails.
        ASSERT_EQ(qbnet({"create"}).code, 0);
        ASSERT_EQ(qbnet({"server", "FS1"}).code, 0);
        ASSERT_EQ(qbnet({"mkdir", "FS1", "SYS:QB"}).code, 0);
        ASSERT_EQ(qbnet({"user", "FS1", "ADMIN"}, "pw\n").code, 0);
        ASSERT_EQ(qbnet({"equals", "FS1", "ADMIN", "SUPERVISOR"}).code, 0);
        ASSERT_EQ(qbnet({"join", ws}).code, 0);
        // as() hands this variable to the programs it starts; here it is set for the test process
        // itself, which pushes and checks keys.
        setenv("QBSTATION", ws.c_str(), 1);
        ASSERT_EQ(as("login", {"FS1/ADMIN"}, "pw\n").code, 0);
        ASSERT_EQ(as("map", {"F:=FS1\\SYS:"}).code, 0);
        // Drive and directory are set by two separate runs of command, so they have to outlast the
        // process that sets them. hubsetup then starts in SYS:QB.
        ASSERT_EQ(as("command", {"/C", "F:"}).code, 0);
        ASSERT_EQ(as("command", {"/C", "CD", "\\QB"}).code, 0);
        dir.write("net/FS1/SYS/QB/BOOK.TXT", "");
        fs::create_symlink(std::string(QB_BIN) + "/hubcheck", qb + "/HUBCHECK.EXE");
        fs::create_symlink(std::string(QB_BIN) + "/hubtree", qb + "/HUBTREE.EXE");
    }
    void TearDown() override { unsetenv("QBSTATION"); }
    Ran qbnet(std::vector<std::string> words, const std::string& input = "") {
        words.insert(words.begin(), net);
        return programs::run("qbnet", words, input);
    }
    // A program run on the supervisor's workstation.
    Ran as(const std::string& program, const std::vector<std::string>& args,
           const std::string& input = "") {
        return programs::run(program, args, input,
                             {{"QBSTATION", ws},
                              {"PATH", QB_BIN},
                              {"COMSPEC", std::string("C:") + QB_BIN + "/command"},
                              {"QB_NOSYNC", "1"}});
    }
    // Every file and directory under the server's SYS volume: its kind,
    // host mode and content.
    std::map<std::string, std::string> installation() const {
        // Keyed by the path below SYS, so two snapshots compare equal only if names, modes and
        // contents all agree.
        std::map<std::string, std::string> out;
        const fs::path sys = net + "/FS1/SYS";
        for (const auto& e : fs::recursive_directory_iterator(sys)) {
            struct stat st {};
            // lstat looks at a link itself, so the links to HUBCHECK and HUBTREE are recorded by
            // their mode alone and the programs behind them are not read.
            lstat(e.path().c_str(), &st);
            std::string what = std::to_string(st.st_mode) + " ";
            if (S_ISREG(st.st_mode)) what += dir.read(fs::relative(e.path(), dir.path()));
            out[fs::relative(e.path(), sys).string()] = what;
        }
        return out;
    }
    // The three paths below are built from dir, and members are initialised in the order of
    // declaration, so dir has to stay first.
    test::TempDir dir;
    std::string net = dir / "net";
    std::string ws = dir / "ws";
    std::string qb = net + "/FS1/SYS/QB";
};

TEST_F(ServiceManager, InstallingTwiceLeavesTheSameInstallation) {
    // The answer to the one question of a first installation. It is stored in upper case, as the
    // check of qbhost.txt below shows.
    bios::push_keys(u"Acme\r");
    Ran r = as("hubsetup", {});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Quillbay Service Manager installation complete."), std::string::npos)
        << r.out;
    const auto first = installation();
    for (const char* f : {"QB/HUBRELAY.EXE", "QB/MHS/MAIL/GATES/QB/PUBLIC/INDROP.EXE"}) {
        struct stat st {};
        ASSERT_EQ(stat((net + "/FS1/SYS/" + f).c_str(), &st), 0) << f;
        EXPECT_NE(st.st_mode & S_IXUSR, 0u) << f;
    }
    for (const char* d : {"SND", "PARCEL", "USERS", "GATES/QB/IN", "GATES/QB/OUT"})
        EXPECT_TRUE(fs::is_directory(qb + "/MHS/MAIL/" + fs::path(d).string())) << d;
    EXPECT_EQ(dir.read("net/FS1/SYS/QB/MHS/qbhost.txt"), "ACME\r\n");
    EXPECT_NE(dir.read("net/FS1/SYS/QB/qbservic.bat").find("CD SYS:QB \r\nHUBRELAY -1 \r\n"),
              std::string::npos);
    struct stat flag {};
    ASSERT_EQ(stat((qb + "/MHS/QBSERVE.FLG").c_str(), &flag), 0);
    EXPECT_EQ(flag.st_mode & 0222, 0u);  // read-only

    // The second run finds the Service Manager here and unpacks over it; no
    // name is asked, so no key is taken.
    bios::push_keys(u"X");
    r = as("hubsetup", {});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out.find("Identifying"), std::string::npos) << r.out;
    auto second = installation();
    // A snapshot value is the mode, a blank and the content. Cutting at the first blank compares
    // the contents only, so the backup may differ from the batch file in its mode.
    EXPECT_EQ(second["QB/qbservic.bk$"].substr(second["QB/qbservic.bk$"].find(' ')),
              second["QB/qbservic.bat"].substr(second["QB/qbservic.bat"].find(' ')));
    // The first run had no batch file to back up, so the backup is the one entry that the second
    // run may add.
    second.erase("QB/qbservic.bk$");
    EXPECT_EQ(second, first);
    EXPECT_TRUE(bios::key_waiting());
    bios::discard_keys();
}

TEST_F(ServiceManager, BesideMhsItRefusesAndChangesNothing) {
    dir.write("net/FS1/SYS/MHS/EXE/MHS.EXE", "");
    dir.write("net/FS1/SYS/QB/qbservic.bat", ":START\r\n");
    const auto before = installation();
    const Ran r = as("hubsetup", {});
    // Refusing is not an error to hubsetup: it ends with 0, and only the text tells the two
    // outcomes apart.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("An MHS installation was found on this network."), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("MHS found at SYS:\\MHS."), std::string::npos) << r.out;
    auto after = installation();
    after.erase("QB/qbservic.bk$");  // the backup of the loop is taken first
    EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace qb::install
