// TWAIT's switches and countdown, and TWAIT run in a workstation with a
// second program reading the keys it types.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/resident.h"
#include "platform/bios/tests/station.h"
#include "twait/twait.h"

namespace qb::twait {
namespace {

TEST(Switches, ParsedAnywhereInTheTail) {
    const struct {
        const char* tail;
        std::optional<std::uint32_t> delay;
        bool bad, enable, disable, restart, unload, any;
    } cases[] = {
        {"", std::nullopt, false, false, false, false, false, false},
        {"hello /x /", std::nullopt, false, false, false, false, false, false},
        {"/T30", 30, false, false, false, false, false, true},
        {"x/t007/e", 7, false, true, false, false, false, true},
        {"/T /D", std::nullopt, true, false, true, false, false, true},
        {"/Tx5/r", std::nullopt, true, false, false, true, false, true},
        {"/d/E/T5 /U /T9", 5, false, true, true, false, true, true},  // /U ends the parse
    };
    for (const auto& c : cases) {
        const Switches s = parse_switches(c.tail);
        EXPECT_EQ(s.delay, c.delay) << c.tail;
        EXPECT_EQ(s.bad_delay, c.bad) << c.tail;
        EXPECT_EQ(s.enable, c.enable) << c.tail;
        EXPECT_EQ(s.disable, c.disable) << c.tail;
        EXPECT_EQ(s.restart, c.restart) << c.tail;
        EXPECT_EQ(s.unload, c.unload) << c.tail;
        EXPECT_EQ(s.any, c.any) << c.tail;
        const Switches back = decode(encode(s));
        EXPECT_TRUE(back.delay == s.delay && back.enable == s.enable && back.disable == s.disable &&
                    back.restart == s.restart)
            << c.tail;
    }
}

TEST(Countdown, TypesAtEachExpiryWhileEnabled) {
    Countdown c(2);  // 36 ticks
    EXPECT_FALSE(c.tick(35));
    EXPECT_TRUE(c.tick(1));
    EXPECT_EQ(c.left(), 36u);  // armed again
    EXPECT_TRUE(c.tick(40));   // a late tick still expires once
    c.set_enabled(false);      // as /D at load: stops at the next expiry
    EXPECT_FALSE(c.tick(36));
    EXPECT_EQ(c.left(), 0u);
    EXPECT_FALSE(c.tick(1000));
    Switches s;
    s.enable = true;
    s.delay = 1;
    c.change(s);  // a second run: a fresh full countdown
    EXPECT_EQ(c.left(), 18u);
    EXPECT_TRUE(c.tick(18));
    Switches off;
    off.disable = true;
    c.change(off);  // stops at once
    EXPECT_EQ(c.left(), 0u);
    Switches both = off;
    both.restart = true;
    c.change(both);  // /R wins over /D
    EXPECT_TRUE(c.enabled());
}

// Runs in a workstation of its own; QB_TIMESCALE makes a second 20 ms.
class Twait : public ::testing::Test {
  protected:
    void SetUp() override {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        setenv("QB_TIMESCALE", "0.02", 1);
    }
    void TearDown() override {
        bios::end_residents();
        unsetenv("QB_TIMESCALE");
    }
    static bios::test::ProgramRun twait(const std::string& tail = "") {
        std::vector<std::string> args{std::string(QB_BIN) + "/twait"};
        if (!tail.empty()) args.push_back(tail);
        return bios::test::run(args);
    }
    // The keys the next reader gets, and how long it waited for them.
    static std::string keys(int n, double* waited = nullptr) {
        const auto t0 = std::chrono::steady_clock::now();
        const std::string out = bios::test::run({QB_KEYECHO, std::to_string(n)}).out;
        if (waited)
            *waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return out;
    }
    bios::test::Station station;
};

constexpr const char* kTyped = "0044 004F 0057 004E 000D 000D ";

TEST_F(Twait, TypesDownAndTwoEntersOnTimeAgainAndAgain) {
    const auto r = twait("/T30");
    EXPECT_EQ(r.exit_code, kExitResident);
    EXPECT_EQ(bios::test::Station::text(8, 22, 11), "TWAIT  1.00");
    EXPECT_EQ(bios::test::Station::text(17, 22, 13), "Unload     /U");
    EXPECT_EQ(bios::cursor(), (bios::Position{23, 0}));
    double waited = 0;
    EXPECT_EQ(keys(6, &waited), kTyped);
    EXPECT_GT(waited, 0.3);  // 30 s at the scale is 0.6 s
    EXPECT_EQ(keys(6), kTyped);
}

TEST_F(Twait, ASecondRunChangesOrRemovesTheResidentCopy) {
    EXPECT_EQ(twait("/D /T1").exit_code, kExitResident);
    usleep(200000);  // ten of its seconds: disabled, it types nothing
    EXPECT_FALSE(bios::key_waiting());
    const auto again = twait();
    EXPECT_EQ(again.exit_code, kExitEnded);
    EXPECT_EQ(again.out, "Error - TWAIT already present.\r\nEnter TWAIT /U to Unload.\r\n");
    EXPECT_EQ(twait("/E /T5").exit_code, kExitEnded);
    double waited = 0;
    EXPECT_EQ(keys(6, &waited), kTyped);
    EXPECT_LT(waited, 1.5);  // 5 s, not the 90 of the default
    const auto gone = twait("/U");
    EXPECT_EQ(gone.exit_code, kExitEnded);
    EXPECT_EQ(gone.out, "TWAIT has been removed from memory.\r\n");
    EXPECT_FALSE(bios::resident_present(std::string(kSignature)));
    // /U with no copy in memory loads one.
    EXPECT_EQ(twait("/U").exit_code, kExitResident);
    EXPECT_TRUE(bios::resident_present(std::string(kSignature)));
}

TEST_F(Twait, ABadDelayIsReportedAndTheDefaultKept) {
    const auto r = twait("/T /R");
    EXPECT_EQ(r.exit_code, kExitResident);
    EXPECT_EQ(r.out.substr(0, 31), "Invalid time delay specified.\r\n");
    double waited = 0;
    EXPECT_EQ(keys(6, &waited), kTyped);
    EXPECT_GT(waited, 1.2);  // 90 s at the scale is 1.8 s
}

}  // namespace
}  // namespace qb::twait
