// An attacker's view: every path form against every operation.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/path.h"
#include "platform/netware/drive.h"
#include "platform/netware/shell.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::netware {
namespace {

namespace fs = std::filesystem;

// Sets up one directory that ALICE has all rights to and MALLORY has been granted nothing on, then
// runs the same operations on it through many spellings of its path. The tests share the forms and
// the counting below, so each spelling is held to the same result.
class Enforcement : public ::testing::Test, public testing::NetworkFixture {
  protected:
    void SetUp() override {
        alice = user("FS1", "ALICE", "alice-pw");
        user("FS1", "MALLORY", "mallory-pw");
        fs::create_directories(host("FS1/SYS/DATA"));
        fs::create_directories(host("FS1/SYS/OPEN"));
        // Written straight to the host directory, not through the DOS layer, so the file carries
        // no network owner. The last test relies on that.
        dir.write("net/FS1/SYS/DATA/SECRET.TXT", "secret");
        net.grant("FS1", "ALICE", kTypeUser, "SYS:DATA", kAllRights);
        // Gives the local drive a way into the server's directory that does not look like a
        // network path.
        fs::create_directory_symlink(host("FS1/SYS/DATA"), dir / "link");
        station("ws");
    }
    // The mapping would otherwise outlive the test that made it.
    void TearDown() override { dos::unmap_drive('F'); }

    // The directory forms that all name SYS:DATA on FS1.
    std::vector<std::string> forms() const {
        // The order matters: the first six go through a drive letter or a volume name, the last
        // three through host paths. TheSameFormsServeAUserWithRights splits the list at index 6.
        return {
            "F:\\",                             // mapped letter
            "FS1\\SYS:DATA\\",                  // server path
            "SYS:DATA\\",                       // volume path on the default server
            "FS1\\SYS:PUBLIC\\..\\..\\DATA\\",  // ".." that cannot climb out of the volume
            "fs1/sys:\\data/",                  // other case and separators
            "f:\\..\\",                         // ".." above a drive's root stays there
            "C:" + (dir / "link") + "/",        // a symlink into the network's directory
            "C:" + host("FS1/SYS/DATA") + "/",  // the host path into it
            "C:" + host("fs1/sys/data") + "/",
        };
    }
    // Runs every operation through a form; the number of them that worked.
    int operations(const std::string& d, bool allowed) {
        // Names the path form in failures reported from inside this function.
        SCOPED_TRACE(d);
        int worked = 0;
        // Each result is taken and its file closed at once.
        auto error_of = [](dos::Result<dos::File> f) { return f.error(); };
        const dos::Error read = error_of(dos::open(d + "SECRET.TXT", dos::kRead));
        // Each success adds one, and there are nine: read, list, write, create, create unique,
        // rename, set attributes, make directory and delete.
        worked += read == dos::kOk;
        dos::Search s;
        const dos::Error listed = s.first(d + "*.*", 0);
        worked += listed == dos::kOk;
        if (!allowed) {
            EXPECT_EQ(read, dos::kAccessDenied);
            // A refused listing may show up as an empty directory or as an error, and both count
            // as refused.
            EXPECT_TRUE(listed == dos::kNoMoreFiles || listed == dos::kAccessDenied) << listed;
        }
        const dos::Error wrote = error_of(dos::open(d + "SECRET.TXT", dos::kWrite));
        worked += wrote == dos::kOk;
        const dos::Error made = error_of(dos::create_new(d + "NEW.TXT"));
        worked += made == dos::kOk;
        std::string unique;
        const dos::Error u = error_of(dos::create_unique(d, &unique));
        worked += u == dos::kOk;
        const dos::Error renamed = dos::rename(d + "SECRET.TXT", d + "MOVED.TXT");
        worked += renamed == dos::kOk;
        // Put back at once, because the attribute and delete steps below look for the old name.
        if (renamed == dos::kOk) dos::rename(d + "MOVED.TXT", d + "SECRET.TXT");
        const dos::Error attrs = dos::set_attributes(d + "SECRET.TXT", dos::kAttrReadOnly);
        worked += attrs == dos::kOk;
        // Cleared again so that the delete below meets an ordinary file.
        if (attrs == dos::kOk) dos::set_attributes(d + "SECRET.TXT", 0);
        worked += dos::make_directory(d + "SUB") == dos::kOk;
        // Cleans up without counting. Where the directory was never made, this simply fails.
        dos::remove_directory(d + "SUB");
        if (!allowed) {
            // Making a directory is missing here because its error is not kept; the count of 0 in
            // the callers covers it.
            for (dos::Error e : {wrote, made, u, renamed, attrs}) EXPECT_EQ(e, dos::kAccessDenied);
        }
        dos::remove(d + "NEW.TXT");
        // The name is filled in by create_unique, so it is empty if no file was made.
        if (!unique.empty()) dos::remove(unique);
        // Deleting comes last, since the steps before it need the file.
        const dos::Error removed = dos::remove(d + "SECRET.TXT");
        worked += removed == dos::kOk;
        // Restores the file on the host for the next path form, with the content the first test
        // compares at its end.
        if (removed == dos::kOk) dir.write("net/FS1/SYS/DATA/SECRET.TXT", "secret");
        if (!allowed) {
            EXPECT_EQ(removed, dos::kAccessDenied);
        }
        return worked;
    }
    ObjectId alice = 0;
};

TEST_F(Enforcement, AUserWithoutRightsIsRefusedThroughEveryPathForm) {
    ASSERT_TRUE(login("FS1", "MALLORY", "mallory-pw"));
    dos::map_drive({'F', "", "\\", "FS1\\SYS:DATA"});
    for (const auto& d : forms()) EXPECT_EQ(operations(d, false), 0) << d;
    // Looks at the host directory itself, so a change would show even if the operation had
    // reported an error.
    EXPECT_EQ(dir.read("net/FS1/SYS/DATA/SECRET.TXT"), "secret");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(host("FS1/SYS/DATA")))
        left.push_back(e.path().filename().string());
    // One name must remain: no new, unique or renamed file and no SUB directory.
    EXPECT_EQ(left, std::vector<std::string>{"SECRET.TXT"});
}

TEST_F(Enforcement, TheSameFormsServeAUserWithRights) {
    ASSERT_TRUE(login("FS1", "ALICE", "alice-pw"));
    dos::map_drive({'F', "", "\\", "FS1\\SYS:DATA"});
    const auto all = forms();
    // All nine operations have to work, which shows that the refusals in the test above come from
    // missing rights and not from a path that fails to resolve.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(operations(all[i], true), 9) << all[i];
    // Host paths stay closed whoever is logged in.
    for (std::size_t i = 6; i < all.size(); ++i) EXPECT_EQ(operations(all[i], false), 0) << all[i];
}

TEST_F(Enforcement, NoConnectionIsPathNotFoundAndFilesNameTheirCreator) {
    // Nobody has logged in yet, so the server is not reachable at all. The error is a missing
    // path, not denied access.
    EXPECT_EQ(dos::open("FS1\\SYS:DATA\\SECRET.TXT", dos::kRead).error(), dos::kPathNotFound);
    EXPECT_EQ(dos::create("FS2\\SYS:MAIL\\X").error(), dos::kPathNotFound);
    ASSERT_TRUE(login("FS1", "ALICE", "alice-pw"));
    // A login on FS1 opens nothing on FS2.
    EXPECT_EQ(dos::open("FS2\\SYS:PUBLIC\\X", dos::kRead).error(), dos::kPathNotFound);
    auto f = dos::create("FS1\\SYS:DATA\\MINE.TXT");
    ASSERT_TRUE(f.ok());
    // Assigning an empty File lets go of the open one, so the rename below works on a closed file.
    f = dos::File();
    ASSERT_EQ(dos::rename("FS1\\SYS:DATA\\MINE.TXT", "FS1\\SYS:DATA\\RENAMED.TXT"), dos::kOk);
    // The owner has to follow the file to its new name.
    EXPECT_EQ(file_owner("FS1\\SYS:DATA\\RENAMED.TXT"), alice);
    EXPECT_EQ(file_owner("FS1\\SYS:DATA\\SECRET.TXT"), 0u);  // made outside the network
    // Read-only access to a directory: listing and reading, nothing else.
    net.grant("FS1", "EVERYONE", kTypeGroup, "SYS:OPEN", kRightRead | kRightSearch);
    dir.write("net/FS1/SYS/OPEN/README", "hello");
    // Frees ALICE's slot first, so that MALLORY comes in on a new connection.
    shell().detach("FS1");
    ASSERT_TRUE(login("FS1", "MALLORY", "mallory-pw"));
    EXPECT_TRUE(dos::open("FS1\\SYS:OPEN\\README", dos::kRead).ok());
    dos::Search s;
    EXPECT_EQ(s.first("FS1\\SYS:OPEN\\*.*", 0), dos::kOk);
    // Asking for write access as well is refused outright; the open does not fall back to reading
    // only.
    EXPECT_EQ(dos::open("FS1\\SYS:OPEN\\README", dos::kReadWrite).error(), dos::kAccessDenied);
    EXPECT_EQ(dos::remove("FS1\\SYS:OPEN\\README"), dos::kAccessDenied);
    // A grant takes effect at once for a workstation already logged in.
    net.grant("FS1", "MALLORY", kTypeUser, "SYS:OPEN", kRightDelete);
    // The same delete was refused just above. Only the grant lies between the two, with no new
    // login.
    EXPECT_EQ(dos::remove("FS1\\SYS:OPEN\\README"), dos::kOk);
}

}  // namespace
}  // namespace qb::netware
