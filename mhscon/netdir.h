// NETDIR.TAB, the directory table of MHS: 128-byte records with no header,
// the host setup record first. The NETDIR access unit opens one table at a
// time (for update under the MHS lock, byte 0 of MHS.LCK, taken only
// through network handles), reads, writes and steps back record by record,
// and ends every misuse or DOS failure with the timed fatal stop. Built on
// it: the read of the host setup record, the in-place update of directory
// user records, and the rebuild through NETDIR.NEW.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mhscon/names.h"
#include "platform/dos/file.h"

namespace qb::mhscon {

inline constexpr std::size_t kNetdirRecordSize = 128;
using NetdirRecord = std::array<std::uint8_t, kNetdirRecordSize>;

// Record types (byte 0).
inline constexpr std::uint8_t kHostSetupRecord = 0;
inline constexpr std::uint8_t kDirectoryUserRecord = 2;
inline constexpr std::uint8_t kGatewayRecord = 4;
inline constexpr std::uint8_t kApplicationRecord = 9;
inline constexpr std::uint8_t kEndOfTable = 255;  // put by a short read, never stored

// Fields as this system uses them: offset and width in bytes.
struct NetdirField {
    std::size_t offset;
    std::size_t width;
};
inline constexpr NetdirField kHostName{118, 8};
inline constexpr NetdirField kAdminUser{46, 8};
inline constexpr NetdirField kUserName{1, 8};  // and a zero byte after the name
inline constexpr NetdirField kFullName{10, 25};
inline constexpr NetdirField kAdminSValue{35, 8};
inline constexpr std::size_t kSlotCount = 5;
inline constexpr std::size_t kSlotsOffset = 46;
inline constexpr std::size_t kSlotWidth = 9;
inline constexpr NetdirField slot_field(std::size_t i) {  // i from 0
    return {kSlotsOffset + i * kSlotWidth, kSlotWidth};
}

// A field's text: its bytes up to the first zero, upper-cased.
std::string read_field(const NetdirRecord& record, NetdirField field);
// The field zero-filled, then the text in it cut to its width.
void write_field(NetdirRecord& record, NetdirField field, std::string_view text);

// The files of a table, from the MHS mail directory: PUBLIC\NETDIR.TAB,
// PUBLIC\MHS.LCK and PUBLIC\NETDIR.NEW.
std::string netdir_table_path(std::string_view mail_directory);
std::string netdir_lock_path(std::string_view mail_directory);
std::string netdir_new_path(std::string_view mail_directory);

// The records the rebuild writes; every byte not set is zero.
NetdirRecord host_setup_template(std::string_view host_name);
// Type 2, "QB" in the first application slot, the short name and the full
// name (cut to 25 characters).
NetdirRecord user_record_of(std::string_view short_name, std::string_view full_name);
NetdirRecord gateway_record_template();
NetdirRecord application_record_template();

// Access modes of the unit: reading in 0 and 2, writing in 1 and 2.
enum class NetdirAccess : std::uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };

// The NETDIR access unit (one per program, one table open at a time).
class NetdirUnit {
  public:
    NetdirUnit() = default;
    NetdirUnit(const NetdirUnit&) = delete;
    NetdirUnit& operator=(const NetdirUnit&) = delete;

    // Read-only, deny none; false when the table cannot be opened.
    bool open_for_reading(std::string_view table_path);
    // Takes the MHS lock (none through a local handle, none when the lock
    // file cannot be opened; false when the lock is refused), then opens
    // the table read and write, deny none; false when it cannot.
    bool open_for_update(std::string_view table_path, std::string_view lock_path);
    // The next record; fewer than 128 bytes puts kEndOfTable into byte 0
    // and gives false. The result, not byte 0, tells the end: a damaged
    // record holding 255 there is read as a record.
    bool read(NetdirRecord& record);
    void write(const NetdirRecord& record);
    // One record back (not below 0), positioned at counter x 128.
    void backspace();
    // Closes the table, then releases the MHS lock when it was taken.
    void close();

    bool is_open() const { return open_; }
    NetdirAccess access() const { return access_; }
    std::uint32_t record_counter() const { return counter_; }
    // Whether MHS.LCK is held open, and whether its byte 0 is locked.
    bool lock_file_open() const { return lock_.is_open(); }
    bool locked() const { return locked_; }

  private:
    void release_lock();

    bool open_ = false;
    dos::File file_;
    NetdirAccess access_ = NetdirAccess::kRead;
    std::uint32_t counter_ = 0;
    dos::File lock_;
    bool locked_ = false;
    std::uint64_t lock_offset_ = 0;
    std::uint64_t lock_length_ = 0;
};

// The program's unit.
NetdirUnit& netdir();

// Chains the unit into the exit procedures: an open table is closed (and
// the MHS lock released) at every end of the program.
void install_netdir_exit_hook();

// What read host setup gives; all empty when the table does not open.
struct HostSetup {
    std::string host_name;
    std::string admin_user;
    std::string admin_s_value;  // the administrator's -S value
};
HostSetup read_host_setup(std::string_view mail_directory);

// Between one open for update and one close, called once per name in
// ascending short-name order: finds the short name's directory user
// record forward from where the last call stopped, puts "QB" among its
// application slots and fills an empty full name. Nothing changes when
// the end of the table is reached.
void update_user_record(std::string_view short_name, std::string_view full_name);

// The full name of a built record: first and last joined by a blank, or
// whichever is not empty, cut to 25 characters.
std::string netdir_full_name(const NameEntry& entry);

// Writes NETDIR.NEW (host setup record, the old table's directory user
// records merged with the entries in short-name order, gateway and
// application records) and puts it in place of NETDIR.TAB in one step. A
// failure to create, write or replace is a program error (the exit report).
void rebuild_table(std::string_view mail_directory, const NameList& entries,
                   std::string_view host_name);

}  // namespace qb::mhscon
