// The installation QBMHSCON registers in the tests: the Quillbay data
// directory FS1\SYS:QB (the program, BOOK.IDX, an address book, SYS.QBC,
// QBUSERS.TXT) with F: mapped to it as the current drive, the Service
// Manager's tree FS1\SYS:MHS, and a supervisor logged in on a workstation.
// A run answers the screens it meets by typing keys into the key queue.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/netware/bindery.h"
#include "platform/netware/tests/network_fixture.h"

namespace qb::mhscon::testing {

namespace fs = std::filesystem;
inline const std::string kBin = QB_BIN;
inline constexpr const char* kProgram = "FS1\\SYS:QB\\QBMHSCON.EXE";
inline constexpr const char* kPressAnyKey = "--Press any key to continue--";

// A user of the installation: login name, first and last name.
struct Person {
    std::string login, first, last;
};

class Site : public ::testing::Test, public netware::testing::NetworkFixture {
  public:
    void SetUp() override {
        setenv("QB_TIMESCALE", "0.001", 1);
        unsetenv("MV");
        write("FS1/SYS/QB/BOOK.IDX", "");
        write("FS1/SYS/QB/SYS.QBC", "AP=BOOK\r\n");
        for (const char* f : {"QBBOOK.TXT", "QBBOOK.IDX"})
            copy(kBin + "/../data/sample/" + f, std::string("FS1/SYS/QB/BOOK/") + f);
        copy(kBin + "/../data/TR.QBS", "FS1/SYS/QB/TR.QBS");
        copy(kBin + "/qbmhscon", "FS1/SYS/QB/QBMHSCON.EXE");
        write("FS1/SYS/MHS/QBHOST.TXT", "HOST1\r\n");
        fs::create_directories(host("FS1/SYS/MHS/MAIL/PUBLIC"));
        fs::create_directories(host("FS1/SYS/MHS/MAIL/USERS"));
        fs::create_directories(host("FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC"));
        user("FS1", "ADMIN", "admin-pw");
        net.add_equivalence("FS1", "ADMIN", "SUPERVISOR");
        station("ws");
        ASSERT_TRUE(login("FS1", "ADMIN", "admin-pw"));
        ASSERT_EQ(dos::map_drive({'F', "", "", "FS1\\SYS:QB"}), dos::kOk);
        ASSERT_EQ(dos::set_current_drive('F'), dos::kOk);
    }
    void TearDown() override {
        unsetenv("QB_TIMESCALE");
        unsetenv("MV");
    }

    // Users in one bindery change (no passwords: they never log in here),
    // and QBUSERS.TXT listing them with their mail directories.
    std::vector<netware::ObjectId> people(const std::vector<Person>& list) {
        std::vector<netware::ObjectId> ids;
        net.update_bindery("FS1", [&](netware::Bindery& b) {
            for (const Person& p : list) ids.push_back(b.add(p.login, netware::kTypeUser)->id);
            return dos::kOk;
        });
        std::string lines;
        for (std::size_t i = 0; i < list.size(); ++i)
            lines += "\"" + list[i].first + "\",\"" + list[i].last + "\",\"SYS:MAIL\\" +
                     netware::mail_directory_name(ids[i]) + "\"\r\n";
        write("FS1/SYS/QB/QBUSERS.TXT", lines);
        return ids;
    }

    void write(const std::string& rel, const std::string& bytes) {
        fs::create_directories(fs::path(host(rel)).parent_path());
        std::ofstream(host(rel), std::ios::binary) << bytes;
    }
    void copy(const std::string& from, const std::string& rel) {
        fs::create_directories(fs::path(host(rel)).parent_path());
        fs::copy_file(from, host(rel), fs::copy_options::overwrite_existing);
    }
    std::string read(const std::string& rel) { return dir.read("net/" + rel); }

    // Keys typed at the start, then each answer's keys once its text has
    // shown after the last one's. An answer to a keyed stop is typed again
    // until the run ends: the stop drops the keys waiting before it asks.
    struct Answer {
        std::string when;
        std::u16string keys;
        bool again = false;
    };
    struct Ran {
        int code;
        std::string out;
    };
    Ran run(const std::string& tail, const std::u16string& keys,
            const std::vector<Answer>& answers = {}) {
        return run_program(kProgram, tail, keys, answers);
    }
    Ran run_program(const std::string& program, const std::string& tail, const std::u16string& keys,
                    const std::vector<Answer>& answers) {
        bios::discard_keys();
        if (!keys.empty()) bios::push_keys(keys);
        const std::string log = dir / "out.txt";
        fs::remove(log);
        std::atomic<bool> done{false};
        bool stuck = false;
        std::thread typist([&] {
            const auto start = std::chrono::steady_clock::now();
            std::size_t typed = 0, from = 0;
            while (!done) {
                // A run stuck at a question ends as keys can end it, and fails.
                if (std::chrono::steady_clock::now() - start > std::chrono::seconds(90)) {
                    stuck = true;
                    bios::push_keys(u"\x1b " + std::u16string(1, char16_t{bios::kKeyF10}));
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    continue;
                }
                if (answers.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    continue;
                }
                if (typed == answers.size()) {
                    if (!answers.back().again) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        continue;
                    }
                    bios::push_keys(answers.back().keys);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    continue;
                }
                const std::string out = dir.read("out.txt");
                const std::size_t at = out.find(answers[typed].when, from);
                if (at != std::string::npos) {
                    from = at + 1;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    bios::push_keys(answers[typed++].keys);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        auto rc = dos::exec_wait(program, tail, {dos::Output::kCreate, "C:" + log});
        done = true;
        typist.join();
        dos::reload_workstation();
        EXPECT_FALSE(stuck) << "the run waited for a key: " << dir.read("out.txt");
        return {rc.ok() ? *rc : -1000 - static_cast<int>(rc.error()), dir.read("out.txt")};
    }
};

}  // namespace qb::mhscon::testing
