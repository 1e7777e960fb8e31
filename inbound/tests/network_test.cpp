// INDROP2 unchanged on a network: its directories named as server paths,
// served through the workstation's connection and its rights.
#include <gtest/gtest.h>

#include "inbound/tests/tree.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/netware/network.h"
#include "platform/netware/shell.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::inbound::testing {
namespace {

const std::vector<std::string> kPlain = {
    "SMF-70", "From: JOE @ SALES", "To: ANN @ SALES", "Subject: Lunch", "Date: 12-Jan-93 14:05",
    "",       "Line one",
};

// The tree is volume TREE of server FS1.
struct OnNetwork : netware::testing::NetworkFixture {
    OnNetwork() {
        fs::create_directory_symlink(t.root, host("FS1/TREE"));
        gateway = user("FS1", "QUILLBAY", "qb-secret");
        user("FS1", "MALLORY", "m-secret");
        net.grant("FS1", "QUILLBAY", netware::kTypeUser,
                  "TREE:", netware::kAllRights & ~netware::kRightParental);
        station("ws");
    }
    Tree t;
    netware::ObjectId gateway = 0;
};

TEST(Indrop2OnNetwork, DeliversIntoAVolumeThroughServerPaths) {
    OnNetwork n;
    n.t.message("TR000001", kPlain);
    const std::vector<std::string> words = {"FS1\\TREE:MHS\\USERS\\JOE\\QB",
                                            "fs1/tree:\\mail\\1a2b"};
    // Without a connection the directories are not there.
    RunResult r = n.t.run(words);
    EXPECT_TRUE(n.t.notes().empty()) << r.output;
    ASSERT_TRUE(n.login("FS1", "MALLORY", "m-secret"));
    r = n.t.run(words);
    EXPECT_TRUE(n.t.notes().empty()) << r.output;
    EXPECT_TRUE(fs::exists(n.t.mailbox / "TR000001"));

    netware::shell().detach("FS1");
    ASSERT_TRUE(n.login("FS1", "QUILLBAY", "qb-secret"));
    r = n.t.run(words);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const auto notes = n.t.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_FALSE(fs::exists(n.t.mailbox / "TR000001"));
    EXPECT_EQ(read_note(notes[0]).find(6)->text(), "Lunch");
    // The note names the connection's user as its creator.
    EXPECT_EQ(netware::owner_of(notes[0].string()), n.gateway);
}

TEST(Indrop2OnNetwork, StartedFromTheVolumeOnAMappedDrive) {
    OnNetwork n;
    ASSERT_TRUE(n.login("FS1", "QUILLBAY", "qb-secret"));
    n.t.message("TR000001", kPlain);
    // The workstation's map reaches the started program.
    dos::map_drive({'F', "", "\\", "FS1\\TREE:"});
    dos::map_drive({'G', "", "\\", "FS1\\TREE:MAIL"});
    auto rc = dos::exec_wait("FS1\\TREE:PROG\\INDROP2", "F:\\MHS\\USERS\\JOE\\QB G:1A2B");
    ASSERT_TRUE(rc.ok()) << rc.error();
    EXPECT_EQ(*rc, 0);
    ASSERT_EQ(n.t.notes().size(), 1u);
    EXPECT_FALSE(fs::exists(n.t.mailbox / "TR000001"));
    dos::unmap_drive('F');
    dos::unmap_drive('G');
}

}  // namespace
}  // namespace qb::inbound::testing
