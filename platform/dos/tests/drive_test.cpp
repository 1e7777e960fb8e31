/*
 * Checks that DOS names in their several forms reach the right drive, with a fake network standing
 * on a temporary directory. The fixture maps F: to a server path and G: to a plain host directory,
 * so each test can compare network and local handling of files whose host paths it knows. The
 * tests cover name resolution, the ban on reaching network files by local names, file operations
 * and changes of directory.
 */
#include "platform/dos/drive.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/fake_network.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::FakeNet;
using test::TempDir;
namespace fs = std::filesystem;

class DriveSeam : public ::testing::Test {
  protected:
    void SetUp() override {
        t.write("net/FS1/SYS/MAIL/RP/NOTE.QBI", "note");
        t.write("net/FS1/VOL1/DATA/x", "");
        t.write("local/a.txt", "a");
        register_network(&net);
        // F: has a server path and no host root, so F:\RP is net/FS1/SYS/MAIL/RP on the host. G:
        // is the reverse, a host root without a server path.
        map_drive({'F', "", "\\", "FS1\\SYS:MAIL"});
        map_drive({'G', t / "local", "\\", ""});
    }
    // The drive map and the registered network outlive the fixture object, so both are put back
    // before net is destroyed.
    void TearDown() override {
        unmap_drive('F');
        unmap_drive('G');
        register_network(nullptr);
    }
    std::string c(const std::string& rel) const { return "C:" + (t / rel); }

    TempDir t;
    // Built from t, so it has to be declared after it.
    FakeNet net{t / "net"};
};

TEST_F(DriveSeam, EveryPathFormReachesItsDrive) {
    const std::string note = t / "net/FS1/SYS/MAIL/RP/NOTE.QBI";
    // Gives the relative cases their base: "f:note.qbi" becomes F:\RP\note.qbi, and
    // "F:..\..\..\RP\NOTE.QBI" climbs from \RP, stops at F:'s root and goes down into RP again.
    ASSERT_EQ(change_directory("F:\\RP"), kOk);
    struct Case {
        std::string name;
        Error error;
        std::string host;  // "" when the error is not kOk
        std::string dos;
    };
    // In the DOS form the server, volume and drive letter come out in capitals while the rest
    // keeps the case it was typed in. A missing last part gives kFileNotFound, a missing directory
    // before it kPathNotFound.
    const Case cases[] = {
        {"FS1\\SYS:MAIL\\RP\\NOTE.QBI", kOk, note, "FS1\\SYS:MAIL\\RP\\NOTE.QBI"},
        {"fs1/sys:\\mail\\rp\\note.qbi", kOk, note, "FS1\\SYS:mail\\rp\\note.qbi"},
        {"SYS:MAIL\\RP\\NOTE.QBI", kOk, note, "FS1\\SYS:MAIL\\RP\\NOTE.QBI"},
        {"FS1\\SYS:..\\..\\MAIL\\.\\RP\\NOTE.QBI", kOk, note, "FS1\\SYS:MAIL\\RP\\NOTE.QBI"},
        {"F:\\RP\\NOTE.QBI", kOk, note, "F:\\RP\\NOTE.QBI"},
        {"f:note.qbi", kOk, note, "F:\\RP\\note.qbi"},
        {"F:..\\..\\..\\RP\\NOTE.QBI", kOk, note, "F:\\RP\\NOTE.QBI"},  // the drive's root holds
        {"FS1\\VOL1:DATA\\X", kOk, t / "net/FS1/VOL1/DATA/x", "FS1\\VOL1:DATA\\X"},
        {"G:\\A.TXT", kOk, t / "local/a.txt", "G:\\A.TXT"},
        {"FS1\\SYS:MAIL\\NONE", kFileNotFound, "", ""},
        {"FS1\\SYS:NODIR\\X", kPathNotFound, "", ""},
        {"FS2\\SYS:MAIL", kPathNotFound, "", ""},
        {"\\SYS:MAIL", kPathNotFound, "", ""},
        {"FS1\\A\\SYS:MAIL", kPathNotFound, "", ""},
        {"H:\\X", kInvalidDrive, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto r = resolve(k.name, Need::kExisting);
        ASSERT_EQ(r.error(), k.error);
        if (k.error != kOk) continue;
        EXPECT_EQ(r->host, k.host);
        EXPECT_EQ(r->dos, k.dos);
        EXPECT_EQ(r->drive->is_network(), k.host.starts_with(t / "net"));
    }
}

// The links lead from G:'s directory into the network's, so a check of the typed path alone would
// let them through. The name ending in "none" has no file behind it and is still denied, as is
// "net" itself.
TEST_F(DriveSeam, NetworkDirectoryIsOffLimitsToLocalNames) {
    fs::create_directory_symlink(t / "net/FS1", t / "local/into");
    fs::create_symlink(t / "net/FS1/SYS/MAIL/RP/NOTE.QBI", t / "local/note");
    for (const std::string& name :
         {c("net/FS1/SYS/MAIL/RP/NOTE.QBI"), c("net"), c("NET/fs1/sys/none"), c("local/into/SYS/x"),
          c("local/note"), std::string("G:\\INTO\\SYS\\MAIL\\RP\\NOTE.QBI"),
          std::string("G:\\NOTE")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(resolve(name, Need::kAny).error(), kAccessDenied);
        EXPECT_EQ(open(name, kRead).error(), kAccessDenied);
        EXPECT_EQ(create(name).error(), kAccessDenied);
    }
    Search s;
    EXPECT_EQ(s.first(c("local/into/SYS/*.*"), kAttrDirectory), kAccessDenied);
    // The same file through the network is served.
    EXPECT_TRUE(open("FS1\\SYS:MAIL\\RP\\NOTE.QBI", kRead).ok());
    // With no network registered the same host file opens through the same link, which shows that
    // the denials above came from the network and not from a broken link.
    register_network(nullptr);
    EXPECT_TRUE(open(c("local/into/SYS/MAIL/RP/NOTE.QBI"), kRead).ok());
    EXPECT_EQ(open("FS1\\SYS:MAIL\\RP\\NOTE.QBI", kRead).error(), kPathNotFound);
}

TEST_F(DriveSeam, OperationsAskTheDriveOfTheirName) {
    auto f = open("F:\\RP\\NOTE.QBI", kRead);
    ASSERT_TRUE(f.ok());
    EXPECT_TRUE(f->on_network());
    auto local = open("G:\\A.TXT", kRead);
    ASSERT_TRUE(local.ok());
    EXPECT_FALSE(local->on_network());
    // Four operations follow but three calls are expected: the rename from F: to G: is to be
    // refused without counting as a call on the network drive.
    const int before = net.drive.calls;
    std::string made;
    ASSERT_TRUE(create_unique("SYS:MAIL", &made).ok());
    EXPECT_TRUE(made.starts_with("SYS:MAIL\\"));
    EXPECT_EQ(rename(made, "FS1\\SYS:MAIL\\RP\\MOVED"), kOk);
    EXPECT_EQ(rename("F:\\RP\\MOVED", "G:\\MOVED"), kNotSameDevice);
    EXPECT_EQ(remove("F:\\RP\\MOVED"), kOk);
    EXPECT_EQ(net.drive.calls - before, 3);
    Search s;
    EXPECT_EQ(s.first("F:\\RP\\*.*", 0), kOk);
    EXPECT_EQ(s.entry().name, "NOTE.QBI");
    // The search that just found NOTE.QBI must now end as an empty one does, not with an access
    // error.
    net.drive.no_scan = true;
    EXPECT_EQ(s.first("F:\\RP\\*.*", 0), kNoMoreFiles);
}

TEST_F(DriveSeam, CdToAServerNameMovesTheCurrentNetworkDrive) {
    EXPECT_EQ(change_directory("SYS:MAIL\\RP"), kInvalidDrive);  // C: is not a network drive
    ASSERT_EQ(set_current_drive('F'), kOk);
    // F:'s root is FS1\SYS:MAIL, so this directory lies below it: the mapping stays and only the
    // current directory becomes RP.
    ASSERT_EQ(change_directory("SYS:\\MAIL\\RP"), kOk);  // below F:'s root
    EXPECT_EQ(*current_directory('F'), "RP");
    EXPECT_EQ(*full_path("NOTE.QBI"), "F:\\RP\\NOTE.QBI");
    // This one is outside F:'s root, so the drive's root changes as well; the relative name "x"
    // then resolves in VOL1's DATA.
    ASSERT_EQ(change_directory("FS1\\VOL1:DATA"), kOk);  // elsewhere: F: moves to that volume
    EXPECT_EQ(*current_directory('F'), "DATA");
    EXPECT_EQ(resolve("x", Need::kExisting)->host, t / "net/FS1/VOL1/DATA/x");
    // F: is still current here and TearDown unmaps it, so the test returns to C: first.
    EXPECT_EQ(set_current_drive('C'), kOk);
}

}  // namespace
}  // namespace qb::dos
