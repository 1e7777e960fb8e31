/*
 * Reads, updates and rebuilds NETDIR.TAB, a table of fixed-size records with zero-filled text
 * fields at set offsets. One shared NetdirUnit holds the open file, its access, a record counter
 * and the lock, so one use must close it before the next opens it. update_user_record works in
 * place on a unit opened for update: it reads up to the user's record, steps back and writes over
 * it. rebuild_table reads the old table through the unit but writes a new file of its own, which
 * then takes the old one's place.
 */
#include "mhscon/netdir.h"

#include <algorithm>

#include "admin/program.h"
#include "admin/text.h"
#include "admin/user_table.h"
#include "platform/dos/path.h"

namespace qb::mhscon {
namespace {

void put_text(NetdirRecord& r, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), r.begin() + static_cast<std::ptrdiff_t>(offset));
}

// The bytes of a field up to the first zero, as they stand.
std::string raw_field(const NetdirRecord& r, NetdirField f) {
    // A text that fills the field has no zero after it, so the search stops at the field's width.
    const auto* p = reinterpret_cast<const char*>(r.data() + f.offset);
    return std::string(p, std::find(p, p + f.width, '\0'));
}

}  // namespace

std::string read_field(const NetdirRecord& record, NetdirField field) {
    return admin::upper(raw_field(record, field));
}

void write_field(NetdirRecord& record, NetdirField field, std::string_view text) {
    auto at = record.begin() + static_cast<std::ptrdiff_t>(field.offset);
    // Zeroing the whole width first leaves no tail of a longer old text: ANN over ROBERT would
    // otherwise read as ANNERT.
    std::fill(at, at + static_cast<std::ptrdiff_t>(field.width), std::uint8_t{0});
    put_text(record, field.offset, text.substr(0, field.width));
}

std::string netdir_table_path(std::string_view mail_directory) {
    return std::string(mail_directory) + "\\PUBLIC\\NETDIR.TAB";
}

std::string netdir_lock_path(std::string_view mail_directory) {
    return std::string(mail_directory) + "\\PUBLIC\\MHS.LCK";
}

std::string netdir_new_path(std::string_view mail_directory) {
    return std::string(mail_directory) + "\\PUBLIC\\NETDIR.NEW";
}

// Texts are ended by the zeros the record starts with: Admin fills bytes 46 to 50 and byte 51
// stays 0. Only the name at byte 2 varies, and it is cut to 8 characters.
NetdirRecord host_setup_template(std::string_view host_name) {
    NetdirRecord r{};
    r[0] = kHostSetupRecord;
    r[1] = 0x1A;
    write_field(r, {2, 8}, host_name);
    put_text(r, 21, "Host \"HOSTNAME\"");
    put_text(r, 46, "Admin");
    put_text(r, 55, "generic");
    put_text(r, 64, "DISABLED");
    r[73] = 0x01;
    r[75] = 0x01;
    put_text(r, 89, "QB");
    put_text(r, 92, "B");
    r[98] = 0x60;  // 2400, low byte first
    r[99] = 0x09;
    put_text(r, 100, "AAAAAAAAAA");
    r[115] = 0x01;
    put_text(r, 117, "F");
    put_text(r, 118, "HOSTNAME");
    return r;
}

NetdirRecord user_record_of(std::string_view short_name, std::string_view full_name) {
    NetdirRecord r{};
    r[0] = kDirectoryUserRecord;
    put_text(r, slot_field(0).offset, "QB");
    write_field(r, kUserName, short_name);
    write_field(r, kFullName, full_name);
    return r;
}

NetdirRecord gateway_record_template() {
    NetdirRecord r{};
    r[0] = kGatewayRecord;
    put_text(r, 1, "FACSYS");
    put_text(r, 12, "Facsys Gateway");
    return r;
}

NetdirRecord application_record_template() {
    NetdirRecord r{};
    r[0] = kApplicationRecord;
    put_text(r, 1, "QB");
    put_text(r, 10, "The Quillbay");
    r[45] = 0x8F;
    r[48] = 0x04;
    r[49] = 'F';
    r[50] = 0x01;
    return r;
}

// The access unit.

bool NetdirUnit::open_for_reading(std::string_view table_path) {
    if (open_) admin::fatal_timed("Attempt to open NETDIR.TAB while already open");
    auto f = dos::open(table_path, dos::kRead | dos::kDenyNone);
    if (!f) return false;
    file_ = std::move(*f);
    access_ = NetdirAccess::kRead;
    counter_ = 0;
    open_ = true;
    return true;
}

// On a server the lock comes before the table, so that no record is read while MHS holds it. false
// means that the lock was refused or the table cannot be opened; either way no lock file stays
// open.
bool NetdirUnit::open_for_update(std::string_view table_path, std::string_view lock_path) {
    if (open_) admin::fatal_timed("Attempt to open NETDIR.TAB while already open");
    if (auto l = dos::open(lock_path, dos::kReadWrite | dos::kDenyNone)) {
        lock_ = std::move(*l);
        // Only a server honours the lock; MHS on a local disk takes none.
        if (lock_.on_network()) {
            lock_offset_ = 0;
            lock_length_ = 1;
            if (lock_.lock(lock_offset_, lock_length_) != dos::kOk) {
                lock_.close();
                return false;
            }
            locked_ = true;
        }
    }
    auto f = dos::open(table_path, dos::kReadWrite | dos::kDenyNone);
    if (!f) {
        release_lock();
        return false;
    }
    file_ = std::move(*f);
    access_ = NetdirAccess::kReadWrite;
    counter_ = 0;
    open_ = true;
    return true;
}

bool NetdirUnit::read(NetdirRecord& record) {
    if (!open_) admin::fatal_timed("Attempt to read unopened NETDIR.TAB");
    if (access_ == NetdirAccess::kWrite)
        admin::fatal_timed("Attempt to read NETDIR.TAB without read access");
    std::size_t have = 0;
    while (have < record.size()) {
        auto got = file_.read(record.data() + have, record.size() - have);
        if (!got) admin::fatal_timed("Could not read NETDIR.TAB");
        if (*got == 0) break;
        have += *got;
    }
    // The read that meets the end counts too. After 3 full records it makes the counter 4, and
    // backspace then seeks to 3 record sizes, the end of the last full record.
    ++counter_;
    if (have == record.size()) return true;
    record[0] = kEndOfTable;
    return false;
}

void NetdirUnit::write(const NetdirRecord& record) {
    if (!open_) admin::fatal_timed("Attempt to write to unopened NETDIR.TAB");
    if (access_ == NetdirAccess::kRead)
        admin::fatal_timed("Attempt to write to NETDIR.TAB without write access");
    auto put = file_.write(record.data(), record.size());
    if (!put) admin::fatal_timed("Unable to write NETDIR.TAB record!");
    if (*put < record.size()) admin::fatal_timed("Unable to write full NETDIR.TAB record!");
    ++counter_;
}

void NetdirUnit::backspace() {
    if (!open_) admin::fatal_timed("Attempt to backspace unopened NETDIR.TAB file");
    // The counter tells how many records lie before the position: after the third read it is 3,
    // becomes 2, and the seek goes to the third record's start. At the table's start it stays 0.
    if (counter_ > 0) --counter_;
    const std::uint64_t want = std::uint64_t{counter_} * kNetdirRecordSize;
    auto at = file_.seek(static_cast<std::int64_t>(want), dos::Whence::kStart);
    if (!at) admin::fatal_timed("Could not seek file position!");
    if (*at != want) admin::fatal_timed("Could not seek file to requested position!");
}

void NetdirUnit::close() {
    if (!open_) admin::fatal_timed("Attempt to close unopened NETDIR.TAB");
    const bool wrote = access_ != NetdirAccess::kRead;
    // Records written in place reach the disk before the lock lets MHS in.
    const dos::Error flushed = wrote ? file_.flush() : dos::kOk;
    const dos::Error closed = file_.close();
    // The unit counts as closed before any fatal stop below, so the exit hook does not close it a
    // second time.
    open_ = false;
    access_ = NetdirAccess::kRead;
    counter_ = 0;
    if (wrote) release_lock();
    if (wrote && (flushed != dos::kOk || closed != dos::kOk))
        admin::fatal_timed("Unable to write NETDIR.TAB record!");
}

void NetdirUnit::release_lock() {
    if (!lock_.is_open()) return;
    if (locked_) {
        locked_ = false;
        if (lock_.unlock(lock_offset_, lock_length_) != dos::kOk) {
            lock_.close();
            admin::fatal_timed("Could not unlock file!");
        }
    }
    lock_.close();
}

NetdirUnit& netdir() {
    // Made on first use and shared by the whole program, which lets the exit hook reach a unit
    // left open.
    static NetdirUnit unit;
    return unit;
}

void install_netdir_exit_hook() {
    admin::install_exit_procedure([] {
        if (netdir().is_open()) netdir().close();
    });
}

// Built on the unit.

HostSetup read_host_setup(std::string_view mail_directory) {
    HostSetup setup;
    NetdirUnit& unit = netdir();
    if (!unit.open_for_reading(netdir_table_path(mail_directory))) return setup;
    NetdirRecord r;
    if (!unit.read(r)) admin::fatal_timed("No host setup record in NETDIR.TAB");
    setup.host_name = read_field(r, kHostName);
    setup.admin_user = read_field(r, kAdminUser);
    bool found = false;
    // Runs to the end without a break, so with several matching records the last one counts.
    while (unit.read(r)) {
        if (r[0] == kDirectoryUserRecord && read_field(r, kUserName) == setup.admin_user) {
            setup.admin_s_value = read_field(r, kAdminSValue);
            found = true;
        }
    }
    unit.close();
    if (!found) admin::fatal_timed("Could not find MHS administrative user in NETDIR.TAB");
    return setup;
}

namespace {

bool names_record(const NetdirRecord& r, std::string_view short_name) {
    if (r[0] != kDirectoryUserRecord || short_name.size() > kUserName.width) return false;
    // Compares just as many bytes as the name has and then wants a zero, so BOB does not match a
    // record of BOBBY, whose fourth byte is B.
    const std::string have(reinterpret_cast<const char*>(r.data() + kUserName.offset),
                           short_name.size());
    return admin::upper(have) == admin::upper(short_name) &&
           r[kUserName.offset + short_name.size()] == 0;
}

// "QB" among the slots, first if MHS or nothing held that place. false:
// the record's slots are left as they are.
bool place_qb(std::array<std::string, kSlotCount>& slots) {
    std::size_t qb = kSlotCount;  // none
    for (std::size_t i = 0; i < kSlotCount; ++i)
        if (slots[i] == "QB") {
            slots[i].clear();
            qb = i;
        }
    // QB already stands first; the clearing above touched only the caller's copy, which is dropped
    // on false.
    if (qb == 0) return false;
    const auto empty = std::find(slots.begin(), slots.end(), std::string());
    // Another name in first place stays there, and QB goes to the first empty slot, which may be
    // the one just cleared.
    if (!slots[0].empty() && slots[0] != "MHS") {
        if (empty == slots.end()) return false;
        *empty = "QB";
        return true;
    }
    std::size_t shift_to = qb;  // slots before it move one place down
    if (qb == kSlotCount) {
        // A shift would push out the last slot's text, so without room the order stays as it is.
        if (!slots[kSlotCount - 1].empty()) return true;
        shift_to = kSlotCount - 1;
    }
    // Goes from the back so that no slot is overwritten before it is copied: MHS, X, QB becomes
    // QB, MHS, X.
    for (std::size_t j = shift_to; j >= 1; --j) slots[j] = slots[j - 1];
    slots[0] = "QB";
    return true;
}

}  // namespace

void update_user_record(std::string_view short_name, std::string_view full_name) {
    NetdirUnit& unit = netdir();
    NetdirRecord r;
    // The search goes on from the unit's present position, not from the table's start, and ends
    // without a change when the name is not met.
    do {
        if (!unit.read(r)) return;
    } while (!names_record(r, short_name));
    std::array<std::string, kSlotCount> slots;
    for (std::size_t i = 0; i < kSlotCount; ++i) slots[i] = read_field(r, slot_field(i));
    if (place_qb(slots)) {
        std::fill(r.begin() + kSlotsOffset, r.begin() + kSlotsOffset + kSlotCount * kSlotWidth,
                  std::uint8_t{0});
        for (std::size_t i = 0; i < kSlotCount; ++i) write_field(r, slot_field(i), slots[i]);
    }
    if (r[kFullName.offset] == 0) write_field(r, kFullName, full_name);
    // The read left the position after the record, so without this step the write would hit the
    // next one.
    unit.backspace();
    unit.write(r);
}

std::string netdir_full_name(const NameEntry& entry) {
    return admin::full_name_of(entry.first_name, entry.last_name).substr(0, kFullName.width);
}

namespace {

// The name the rebuilt table is given: its path without the server part,
// at most 80 characters, as long as that still names the same file (a
// server-less name goes to the default server, which need not be MHS's).
std::string replaced_name(const std::string& table) {
    std::string name = table;
    const std::size_t colon = name.find(':');
    const std::size_t sep = name.find_first_of("\\/");
    // A separator before the colon marks a server part: SRV\SYS:MHS\PUBLIC\NETDIR.TAB becomes
    // SYS:MHS\PUBLIC\NETDIR.TAB, while a name that starts with SYS: stays whole.
    if (colon != std::string::npos && sep < colon) name.erase(0, sep + 1);
    name.resize(std::min<std::size_t>(name.size(), 80));
    auto here = dos::host_path(name), there = dos::host_path(table);
    return here && there && *here == *there ? name : table;
}

void put_record(dos::File& out, const NetdirRecord& r) {
    admin::io_check(out.write_exact(r.data(), r.size()), admin::IoCall::kWrite);
}

}  // namespace

void rebuild_table(std::string_view mail_directory, const NameList& entries,
                   std::string_view host_name) {
    const std::string table = netdir_table_path(mail_directory);
    const std::string fresh = netdir_new_path(mail_directory);
    auto made = dos::create_temporary(fresh);
    admin::io_check(made.error(), admin::IoCall::kOpen);
    dos::File out = std::move(*made);
    auto built = [&](std::size_t r) {
        return user_record_of(entries[r].short_name, netdir_full_name(entries[r]));
    };
    try {
        // Must be the first record, since read_host_setup takes the host setup from there.
        put_record(out, host_setup_template(host_name));
        std::size_t r = 0;
        NetdirUnit& unit = netdir();
        if (unit.open_for_reading(table)) {
            NetdirRecord old;
            while (unit.read(old)) {
                // Only user records are carried over; the host setup, gateway and application
                // records come from the templates.
                if (old[0] != kDirectoryUserRecord) continue;
                const std::string name = raw_field(old, kUserName);
                // A merge by name, with both sides expected in ascending order: entries ANN, BOB,
                // CARL and old users BOB, DAVE give ANN new, BOB old, CARL new, DAVE old.
                for (; r < entries.size() && name > entries[r].short_name; ++r)
                    put_record(out, built(r));
                if (r < entries.size() && name == entries[r].short_name) ++r;
                // Copied byte for byte, so an existing user's fields survive and the entry of the
                // same name only steps aside.
                put_record(out, old);
            }
            unit.close();
        }
        for (; r < entries.size(); ++r) put_record(out, built(r));
        put_record(out, gateway_record_template());
        put_record(out, application_record_template());
        // In one step: a reader, or a crash, meets the old table or the new one.
        admin::io_check(dos::replace_file(out, fresh, replaced_name(table)), admin::IoCall::kClose);
    } catch (...) {
        // Closed before it is removed; the exception then goes on to the caller.
        out.close();
        dos::remove(fresh);
        throw;
    }
}

}  // namespace qb::mhscon
