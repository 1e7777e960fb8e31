// INDROP1 unchanged on a network: its outbound and send-queue directories
// named as server paths and through a mapped drive.
#include <gtest/gtest.h>

#include <filesystem>

#include "outbound/tests/fixture.h"
#include "platform/dos/path.h"
#include "platform/netware/network.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::outbound::testing {
namespace {

// The installation is volume INST of server FS1.
struct OnNetwork : netware::testing::NetworkFixture {
    // The member inst is built before this body runs, so its host directory can be linked in as
    // FS1/INST. Notes put through inst and files the program reaches through the server path are
    // therefore the same files.
    OnNetwork() {
        std::filesystem::create_directory_symlink(inst.dir().host(), host("FS1/INST"));
        gateway = user("FS1", "QUILLBAY", "qb-secret");
        net.grant("FS1", "QUILLBAY", netware::kTypeUser, "INST:", netware::kAllRights);
        station("ws");
    }
    Installation inst;
    netware::ObjectId gateway = 0;
};

TEST(Indrop1OnNetwork, TranslatesIntoTheSendQueueOfAVolume) {
    OnNetwork n;
    const std::vector<std::vector<std::string>> forms = {
        {"FS1\\INST:RP", "FS1\\INST:MAIL\\SND"},
        {"H:\\RP", "H:MAIL\\SND"},
    };
    ASSERT_TRUE(n.login("FS1", "QUILLBAY", "qb-secret"));
    // H:MAIL\SND has no backslash after the colon, so DOS resolves it from the current directory
    // of H:. The mapping must be in place before the second pass.
    dos::map_drive({'H', "", "\\", "FS1\\INST:"});
    for (std::size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i][0]);
        n.inst.put_note("DAAAAAAA.QBI", plain_note());
        RunResult r = n.inst.run_words(forms[i]);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(n.inst.files("RP").empty());
        const auto smf = n.inst.files("MAIL/SND");
        // Nothing empties MAIL/SND between passes, so it holds one message after the first form
        // and two after the second.
        ASSERT_EQ(smf.size(), i + 1);
        for (const auto& name : smf)
            EXPECT_EQ(netware::owner_of(n.inst.dir().host() + "/MAIL/SND/" + name), n.gateway);
    }
    dos::unmap_drive('H');
}

}  // namespace
}  // namespace qb::outbound::testing
