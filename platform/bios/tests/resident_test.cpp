#include "platform/bios/resident.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/tests/station.h"

namespace qb::bios {
namespace {

using test::run;
using test::Station;

// Resident copies leave their starters; as the subreaper this process
// becomes their parent and sees them end.
class Resident : public ::testing::Test {
  protected:
    void SetUp() override { prctl(PR_SET_CHILD_SUBREAPER, 1); }

    // Starts residentprog under signature; the copy's process id.
    pid_t start(const std::string& signature) {
        auto t0 = std::chrono::steady_clock::now();
        test::ProgramRun r = run({QB_RESIDENTPROG, signature});
        double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_LT(secs, 2.0);  // the starter ends at once
        auto pid = message_resident(signature, "pid");
        return pid ? std::stoi(*pid) : -1;
    }

    // Whether the process ended within two seconds.
    static bool ends(pid_t pid) {
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
            usleep(10000);
        }
        return false;
    }
};

TEST_F(Resident, StartedFoundChangedAndRemovedFromLaterRuns) {
    Station st;
    pid_t pid = start("TEST");
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(resident_present("TEST"));
    EXPECT_FALSE(resident_present("OTHER"));
    EXPECT_EQ(run({QB_RESIDENTPROG, "TEST"}).exit_code, 1);  // already there
    EXPECT_EQ(resident_signatures(), std::vector<std::string>{"TEST"});

    // It counts ticks while nobody talks to it.
    usleep(300000);
    EXPECT_GT(std::stoi(message_resident("TEST", "ticks").value_or("0")), 0);

    // The keys it types reach the next program that reads keys.
    EXPECT_EQ(message_resident("TEST", "type DOWN\r\r"), "typed");
    EXPECT_EQ(run({QB_KEYECHO, "6"}).out, "2044 184F 1157 314E 1C0D 1C0D ");

    EXPECT_TRUE(remove_resident("TEST"));
    EXPECT_TRUE(ends(pid));
    EXPECT_FALSE(resident_present("TEST"));
    EXPECT_FALSE(remove_resident("TEST"));
    EXPECT_EQ(message_resident("TEST", "pid"), std::nullopt);
}

TEST_F(Resident, NeverOutlivesItsWorkstation) {
    pid_t vanished = -1, ended_a = -1, ended_b = -1;
    {
        Station st;
        vanished = start("TWAIT");
        ASSERT_GT(vanished, 0);
    }  // the workstation directory is removed
    EXPECT_TRUE(ends(vanished));

    Station st;
    ended_a = start("A");
    ended_b = start("B");
    test::ProgramRun r = run({QB_BIN "/residents", "/U"});
    EXPECT_EQ(r.out, "2 resident program(s) ended.\r\n");
    EXPECT_TRUE(ends(ended_a));
    EXPECT_TRUE(ends(ended_b));
    EXPECT_TRUE(resident_signatures().empty());
}

TEST_F(Resident, RefusedWithoutAWorkstationOrASoundSignature) {
    EXPECT_FALSE(stay_resident("NOSTATION", {}));
    Station st;
    for (const char* bad : {"", "../x", "a/b", "seventeen-chars-x", "sp ace"})
        EXPECT_FALSE(stay_resident(bad, {})) << bad;
    EXPECT_FALSE(std::filesystem::exists(st.dir() / "x"));
}

}  // namespace
}  // namespace qb::bios
