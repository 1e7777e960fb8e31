#include "admin/qbaccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/password.h"
#include "platform/bios/tests/station.h"
#include "platform/dos/path.h"
#include "platform/netware/rights.h"
#include "platform/netware/shell.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::admin {
namespace {

namespace fs = std::filesystem;
using netware::Secret;
using netware::shell;

constexpr const char* kData = "FS1\\SYS:QB";

// FS1 is the home server: ALICE is logged in there and may read its
// Quillbay data directory, not SYS:SECRET. On FS2 the service user may use
// SYS:MHS, CAROL nothing.
class AccessTest : public ::testing::Test, public netware::testing::NetworkFixture {
  protected:
    void SetUp() override {
        for (const char* d : {"FS1/SYS/QB", "FS1/SYS/SECRET", "FS2/SYS/MHS", "FS2/SYS/OTHER"})
            fs::create_directories(host(d));
        user("FS1", "ALICE", "alice-pw");
        net.grant("FS1", "ALICE", netware::kTypeUser, "SYS:QB", 0x45);
        user("FS2", "QUILLBAY", "qb-service-pw");
        net.grant("FS2", "QUILLBAY", netware::kTypeUser, "SYS:MHS", kAllButParental);
        user("FS2", "CAROL", "carol-pw");
        station("ws");
        ASSERT_TRUE(login("FS1", "ALICE", "alice-pw"));
        stored("qb-service-pw");
        unsetenv(std::string(kFallbackVariable).c_str());
    }
    void TearDown() override {
        if (access_state().in_progress) EndAccess();
        unsetenv(std::string(kFallbackVariable).c_str());
    }
    // PW.QBS of the data directory (nothing: none).
    void stored(const char* password) {
        const std::string path = host("FS1/SYS/QB/PW.QBS");
        fs::remove(path);
        if (!password) return;
        const PasswordFile b = encode_password_fresh(Password(password));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    void fallback(const char* password) {
        const std::string path = dir / "fallback.qbs";
        const PasswordFile b = encode_password_fresh(Password(password));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        setenv(std::string(kFallbackVariable).c_str(), dos::dos_path_of_host(path).c_str(), 1);
    }
};

TEST_F(AccessTest, LogsInAsTheServiceUserOnlyWhereItMustAndOutAtTheEnd) {
    InitAccess(kData);
    EXPECT_EQ(access_state().home_server, "FS1");
    // The home server: no login is tried.
    EXPECT_FALSE(Access("FS1\\SYS:SECRET"));
    EXPECT_EQ(shell().user_name("FS1"), "ALICE");
    EXPECT_FALSE(access_state().in_progress);
    EXPECT_TRUE(Access(kData, 0x45));
    EXPECT_FALSE(access_state().logged_in);
    EndAccess();
    // Another server: a QUILLBAY login, kept for the next Access there.
    EXPECT_TRUE(Access("fs2/sys:\\mhs\\"));
    EXPECT_EQ(access_state().access_server, "FS2");
    EXPECT_EQ(shell().user_name("FS2"), "QUILLBAY");
    EXPECT_TRUE(access_state().logged_in);
    const int slot = shell().slot_of("FS2");
    EXPECT_TRUE(Access("FS2\\SYS:MHS"));  // the same server again: allowed
    // Already QUILLBAY there and still short of rights: no new login.
    EXPECT_FALSE(Access("FS2\\SYS:OTHER"));
    EXPECT_EQ(shell().slot_of("FS2"), slot);
    EXPECT_TRUE(access_state().in_progress);
    EndAccess();
    EXPECT_EQ(shell().slot_of("FS2"), 0);
    EXPECT_FALSE(access_state().in_progress);
    // A path that is not there: the login is undone.
    EXPECT_FALSE(Access("FS2\\SYS:NOPE"));
    EXPECT_EQ(shell().slot_of("FS2"), 0);
    EXPECT_FALSE(access_state().logged_in);
}

TEST_F(AccessTest, AnotherUsersConnectionIsDetachedBeforeTheLogin) {
    ASSERT_TRUE(login("FS2", "CAROL", "carol-pw"));
    InitAccess(kData);
    EXPECT_TRUE(Access("FS2\\SYS:MHS"));
    EXPECT_EQ(shell().user_name("FS2"), "QUILLBAY");
    EndAccess();
    EXPECT_EQ(shell().user_name("FS2"), "");
}

TEST_F(AccessTest, PasswordFromTheFileOrTheInstallationsFallback) {
    struct Case {
        const char* stored;    // PW.QBS, nullptr: none
        const char* fallback;  // nullptr: the installation has none
        bool granted, fallback_used;
    };
    const Case cases[] = {
        {"qb-service-pw", nullptr, true, false},
        {"wrong", "qb-service-pw", true, true},
        {nullptr, "qb-service-pw", true, false},  // the fallback is the password
        {"wrong", nullptr, false, true},
        {"wrong", "also-wrong", false, true},
        {"", nullptr, false, true},  // halves alike: the empty password
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "-") + " " +
                     (c.fallback ? c.fallback : "-"));
        stored(c.stored);
        if (c.fallback) {
            fallback(c.fallback);
        } else {
            unsetenv(std::string(kFallbackVariable).c_str());
        }
        InitAccess(kData);
        EXPECT_EQ(Access("FS2\\SYS:MHS"), c.granted);
        EXPECT_EQ(access_state().fallback_used, c.fallback_used);
        EXPECT_EQ(shell().slot_of("FS2") != 0, c.granted);
        if (c.granted) EndAccess();
    }
}

TEST_F(AccessTest, MisuseStopsAndTheExitHookLogsOut) {
    struct Case {
        std::vector<std::string> steps;
        int code;
        std::string out;
    };
    const std::string mhs = "FS2\\SYS:MHS";
    const Case cases[] = {
        {{"access", mhs}, 1, "***** Call in unit QBaccess before InitAccess\r\n"},
        {{"end", "-"}, 1, "***** Call in unit QBaccess before InitAccess\r\n"},
        {{"init", kData, "end", "-"}, 1, "***** Call to EndAccess with no access in progress!\r\n"},
        {{"init", kData, "access", mhs, "access", kData},
         1,
         "granted\r\n***** Call to Access FS1 before EndAccess on FS2\r\n"},
        {{"init", kData, "access", mhs}, 0, "granted\r\n"},
        // After EndAccess another server may be asked (ALICE lacks DFh there).
        {{"init", kData, "access", mhs, "end", "-", "access", kData}, 0, "granted\r\nrefused\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{QB_ADMINPROG};
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        setenv("QB_TIMESCALE", "0.01", 1);
        auto r = bios::test::run(args);
        unsetenv("QB_TIMESCALE");
        EXPECT_EQ(r.exit_code, c.code) << c.out;
        EXPECT_EQ(r.out, c.out);
        // Whatever the end, the program's QUILLBAY connection is gone.
        EXPECT_EQ(shell().slot_of("FS2"), 0) << c.out;
        EXPECT_EQ(shell().user_name("FS1"), "ALICE");
    }
}

}  // namespace
}  // namespace qb::admin
