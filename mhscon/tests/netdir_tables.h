// Small NETDIR.TAB tables built in memory for the tests, and a fixture
// with a mail directory on the local disk and a console that keeps stops.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "admin/tests/capture.h"
#include "mhscon/netdir.h"
#include "platform/dos/fault.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::mhscon::testing {

using admin::testing::CaptureConsole;
using admin::testing::error_code;
using admin::testing::halt_code;
using Slots = std::array<std::string, kSlotCount>;

// Byte 0 stays zero, unlike in the records the other two helpers build.
inline NetdirRecord host_record(const std::string& host, const std::string& admin) {
    NetdirRecord r{};
    write_field(r, kAdminUser, admin);
    write_field(r, kHostName, host);
    return r;
}

// Bytes 91..127 hold their own offsets, so a record carried through shows.
inline NetdirRecord user_record(const std::string& name, const Slots& slots = {},
                                const std::string& full = "", const std::string& s_value = "") {
    NetdirRecord r{};
    r[0] = kDirectoryUserRecord;
    write_field(r, kUserName, name);
    write_field(r, kFullName, full);
    write_field(r, kAdminSValue, s_value);
    for (std::size_t i = 0; i < kSlotCount; ++i) write_field(r, slot_field(i), slots[i]);
    // Comes after the fields, so the pattern wins wherever they might overlap. The last byte gets
    // 127, which the rebuild test reads to tell an old record from a new one.
    for (std::size_t i = 91; i < kNetdirRecordSize; ++i) r[i] = static_cast<std::uint8_t>(i);
    return r;
}

// The name goes into the user name field whatever the type is, just to make the record
// recognizable.
inline NetdirRecord typed(std::uint8_t type, const std::string& name) {
    NetdirRecord r{};
    r[0] = type;
    write_field(r, kUserName, name);
    return r;
}

inline std::string bytes_of(std::initializer_list<NetdirRecord> records) {
    std::string out;
    for (const auto& r : records) out.append(reinterpret_cast<const char*>(r.data()), r.size());
    return out;
}

// The whole records of a table.
inline std::vector<NetdirRecord> records_of(const std::string& bytes) {
    // The division drops a partial record at the end: 300 bytes give two records of 128.
    std::vector<NetdirRecord> out(bytes.size() / kNetdirRecordSize);
    for (std::size_t i = 0; i < out.size(); ++i)
        std::copy_n(bytes.data() + i * kNetdirRecordSize, kNetdirRecordSize,
                    reinterpret_cast<char*>(out[i].data()));
    return out;
}

// Takes the bytes as they stand, zeros included, so padding can be compared as well.
inline std::string raw(const NetdirRecord& r, std::size_t offset, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(r.data() + offset), n);
}

// Other members keep their defaults.
inline NameEntry entry(const std::string& short_name, const std::string& first = "",
                       const std::string& last = "") {
    NameEntry e;
    e.short_name = short_name;
    e.first_name = first;
    e.last_name = last;
    return e;
}

inline void fault(const char* setting) {
    if (setting)
        setenv("QB_FAULT", setting, 1);
    else
        unsetenv("QB_FAULT");
    // Has to follow the change of the environment, so that the reset applies to the new setting
    // and not to the one before it.
    dos::reset_faults();
}

// What a stop inside f said, or "" when f ended without one.
template <class F>
std::string stop_text(CaptureConsole& console, F f) {
    // Cleared first, so that text from an earlier stop is not taken for this one. A halt with a
    // code other than 1 also gives "".
    console.out.clear();
    return halt_code(f) == 1 ? console.out : "";
}

class NetdirTest : public ::testing::Test {
  protected:
    void TearDown() override {
        // The fault goes first, or closing the table could run into it. The close itself may stop,
        // which halt_code catches.
        fault(nullptr);
        if (netdir().is_open()) halt_code([] { netdir().close(); });
    }
    void table(const std::string& bytes) const { t.write("MAIL/PUBLIC/NETDIR.TAB", bytes); }
    std::string table() const { return t.read("MAIL/PUBLIC/NETDIR.TAB"); }
    std::string table_path() const { return netdir_table_path(mail); }
    std::string lock_path() const { return netdir_lock_path(mail); }
    template <class F>
    std::string stop(F f) {
        return stop_text(console, f);
    }

    // Must be declared before mail, which is computed from it.
    test::TempDir t;
    std::string mail = dos::dos_path_of_host(t / "MAIL");
    CaptureConsole console;
};

}  // namespace qb::mhscon::testing
