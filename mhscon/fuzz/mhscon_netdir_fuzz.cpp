// Any bytes as NETDIR.TAB. Read host setup gives its values or one of its
// two stops and leaves the table as it was; the update changes only the
// application slots and empty full names of the users it finds; the rebuild
// writes a whole table of its own shape, every old user record in order,
// and leaves no NETDIR.NEW.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "admin/fuzz/quiet.h"
#include "mhscon/netdir.h"

using namespace qb::mhscon;
using qb::admin::fuzzing::check;

namespace {

std::string read_host(const std::string& dos_path) {
    std::FILE* f = std::fopen(dos_path.c_str() + 2, "rb");
    if (f == nullptr) return "<none>";
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

void write_host(const std::string& dos_path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(dos_path.c_str() + 2, "wb");
    if (f == nullptr) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
}

NetdirRecord record_at(const std::string& bytes, std::size_t i) {
    NetdirRecord r;
    for (std::size_t b = 0; b < kNetdirRecordSize; ++b)
        r[b] = static_cast<std::uint8_t>(bytes[i * kNetdirRecordSize + b]);
    return r;
}

bool upper_short(const std::string& s) {
    if (s.size() > 8) return false;
    for (unsigned char c : s)
        if (c == 0 || (c >= 'a' && c <= 'z')) return false;
    return true;
}

// The stop of f: 1 for a fatal stop, 0 when it returned.
template <class F>
int stopped(F f) {
    try {
        f();
    } catch (const qb::admin::ProgramEnd& end) {
        check(end.code == 1);
        return 1;
    }
    return 0;
}

NameEntry named(const char* short_name) {
    NameEntry e;
    e.short_name = short_name;
    e.first_name = "F";
    return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qb::admin::fuzzing::install_quiet_console();
    const std::string mail = qb::core::fuzzing::scratch_dos_dir() + "/MAIL";
    ::mkdir((mail.substr(2)).c_str(), 0700);
    ::mkdir((mail.substr(2) + "/PUBLIC").c_str(), 0700);
    const std::string table = netdir_table_path(mail);
    const std::string table_host = mail + "/PUBLIC/NETDIR.TAB";
    write_host(table_host, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t whole = size / kNetdirRecordSize;

    // Read host setup: stops only as it must, changes nothing.
    HostSetup setup;
    const int stop = stopped([&] { setup = read_host_setup(mail); });
    if (netdir().is_open()) netdir().close();  // the exit hook's work after a stop
    check(read_host(table_host) == input);
    bool admin_found = false;
    for (std::size_t i = 1; i < whole && whole > 0; ++i) {
        const NetdirRecord r = record_at(input, i);
        admin_found = admin_found || (r[0] == kDirectoryUserRecord &&
                                      read_field(r, kUserName) ==
                                          read_field(record_at(input, 0), kAdminUser));
    }
    check(stop == (whole == 0 || !admin_found ? 1 : 0));
    if (stop == 0)
        check(upper_short(setup.host_name) && upper_short(setup.admin_user) &&
              upper_short(setup.admin_s_value));

    // The update: only slots and empty full names of user records change.
    check(netdir().open_for_update(table, netdir_lock_path(mail)));
    for (const char* name : {"A", "ADMIN", "M", "ZZZZZZZZ"}) update_user_record(name, "Full Name");
    netdir().close();
    const std::string updated = read_host(table_host);
    check(updated.size() == size);
    check(updated.compare(whole * kNetdirRecordSize, std::string::npos, input,
                          whole * kNetdirRecordSize, std::string::npos) == 0);
    for (std::size_t i = 0; i < whole; ++i) {
        const NetdirRecord before = record_at(input, i), after = record_at(updated, i);
        for (std::size_t b = 0; b < kNetdirRecordSize; ++b) {
            const bool slot = b >= kSlotsOffset && b < kSlotsOffset + kSlotCount * kSlotWidth;
            const bool name = b >= kFullName.offset && b < kFullName.offset + kFullName.width &&
                              before[kFullName.offset] == 0;
            if (before[b] != after[b]) check(before[0] == kDirectoryUserRecord && (slot || name));
        }
    }

    // The rebuild, over the table as given.
    write_host(table_host, data, size);
    rebuild_table(mail, {named("ADMIN"), named("M"), named("ZZ")}, "HOST");
    check(read_host(mail + "/PUBLIC/NETDIR.NEW") == "<none>");
    const std::string built = read_host(table_host);
    check(built.size() % kNetdirRecordSize == 0 && built.size() >= 4 * kNetdirRecordSize);
    const std::size_t n = built.size() / kNetdirRecordSize;
    check(record_at(built, 0) == host_setup_template("HOST"));
    check(record_at(built, n - 2) == gateway_record_template());
    check(record_at(built, n - 1) == application_record_template());
    std::vector<NetdirRecord> old_users;
    for (std::size_t i = 0; i < whole; ++i)
        if (input[i * kNetdirRecordSize] == kDirectoryUserRecord)
            old_users.push_back(record_at(input, i));
    std::size_t next_old = 0;
    for (std::size_t i = 1; i + 2 < n; ++i) {
        const NetdirRecord r = record_at(built, i);
        check(r[0] == kDirectoryUserRecord);
        if (next_old < old_users.size() && r == old_users[next_old]) ++next_old;
    }
    check(next_old == old_users.size());
    check(n - 3 <= old_users.size() + 3 && n - 3 >= old_users.size());
    return 0;
}
