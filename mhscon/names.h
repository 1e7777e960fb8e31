// The name list of the configuration utility: every Quillbay user of the
// server and every group, each with the short name under which it is known
// to MHS or the Service Manager. Built from QBUSERS.TXT, GROUPS.DEF (or
// GROUPS.TXT), MHSUSERS.TXT and QBNETDIR.TAB; checked for duplicates
// before anything is registered.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/file.h"

namespace qb::mhscon {

inline constexpr std::size_t kMaxNames = 1200;  // entries of the name list
inline constexpr int kMaxRecords = 1200;        // records of one record file
inline constexpr std::size_t kMaxFieldText = 255;
inline constexpr std::size_t kShortNameRoom = 8;

inline constexpr std::string_view kQbUsersName = "QBUSERS.TXT";
inline constexpr std::string_view kMhsUsersName = "MHSUSERS.TXT";
inline constexpr std::string_view kGroupsName = "GROUPS.DEF";
inline constexpr std::string_view kGroupsOtherName = "GROUPS.TXT";

struct NameEntry {
    std::string first_name;
    std::string last_name;
    std::string short_name;  // short-name alphabet, upper case; empty while editing
    std::optional<std::string> previous_short_name;  // as registered before, if ever
    std::uint32_t object_id = 0;                     // bindery object ID; 0 for groups
    bool services = false;                           // MHS access, or services allowed
    bool operator==(const NameEntry&) const = default;
};
using NameList = std::vector<NameEntry>;

// A file read a byte at a time through a 1024-byte buffer; a read failure
// is a program error.
class ByteInput {
  public:
    dos::Error open(std::string_view path);
    int peek();  // the next byte, or -1 at the physical end
    void take() { ++pos_; }
    void close() { file_.close(); }

  private:
    dos::File file_;
    unsigned char buf_[1024];
    std::size_t pos_ = 0, len_ = 0;
    bool eof_ = false;
};

// --- Record files (QBUSERS.TXT, MHSUSERS.TXT) -----------------------------

// Three fields, each quoted; see RecordReader::next.
using RecordFields = std::array<std::string, 3>;

enum class RecordResult {
    kRecord,
    kEnd,  // Ctrl-Z or the end of the file
    kTooManyRecords,
    kUnbalancedQuotes,
    kMissingFields,
    kTooManyFields,
};
// The fatal text of a stop ("Too many records", ...); empty for the others.
std::string_view record_stop_text(RecordResult result);

// One record per call, through a 1024-byte buffer. Each reader counts its
// own records. A field is cut to 255 characters; a read failure is a
// program error.
class RecordReader {
  public:
    explicit RecordReader(char separator = ',') : separator_(separator) {}
    dos::Error open(std::string_view path);
    RecordResult next(RecordFields& fields);
    void close() { in_.close(); }

  private:
    RecordResult field(std::string& text, bool after_separator);

    ByteInput in_;
    char separator_;
    int records_ = 0;
};

// --- Group definitions (GROUPS.DEF / GROUPS.TXT) --------------------------

// Reads the group definition text as tokens and yields the group names
// (the tokens ended by "="), cut to 255 characters, as written.
class GroupReader {
  public:
    dos::Error open(std::string_view path);
    // false at the end of the file.
    bool next(std::string& group_name);
    void close() { in_.close(); }

  private:
    int get();  // the next byte, or -1 at a Ctrl-Z or the end

    ByteInput in_;
};

// --- Short-name rules ------------------------------------------------------

bool is_short_name_char(char c);  // after upper-casing
// Upper-cased, characters outside the alphabet removed, cut to 8.
std::string clean_short_name(std::string_view text);
// The short name a user gets when none was registered before.
std::string default_short_name(std::string_view first, std::string_view last);
// A group's own short name: its first name, or the server group name for EVERYONE.
std::string group_short_name(std::string_view first, std::string_view server_group_name);
// Group name with blanks trimmed and runs of blanks made one, split at its
// first blank into first and last name (one word: all of it is the last name).
std::pair<std::string, std::string> split_group_name(std::string_view group_name);
// The bindery object ID in the last path component of a mail directory
// (SYS:MAIL\1A000003); 0 when that is not hexadecimal.
std::uint32_t object_id_of(std::string_view mail_directory);

// By short name (upper case, byte order, a prefix first), in passes of
// neighbour exchanges: equal names keep their order.
void sort_by_short_name(NameList& list);

// --- Building the list -----------------------------------------------------

// QBUSERS.TXT from the data directory, then GROUPS.DEF or GROUPS.TXT,
// MHSUSERS.TXT and QBNETDIR.TAB from the current directory, sorted. The
// stops of the record reader, a missing QBUSERS.TXT and a list of more
// than 1200 names are keyed fatal stops; nothing is written.
NameList build_name_list(std::string_view server_group_name);

// The steps of build_name_list on given paths, for tests and tools.
struct NameSources {
    std::string qbusers;
    std::string groups;        // GROUPS.DEF
    std::string groups_other;  // GROUPS.TXT, when GROUPS.DEF cannot be opened
    std::string mhsusers;
    std::string user_table;  // QBNETDIR.TAB
};
NameList build_name_list(const NameSources& sources, std::string_view server_group_name);

// --- Duplicate test --------------------------------------------------------

enum class DuplicateKind {
    kNone = 0,
    kSameShortName = 1,  // two entries share a short name
    kOtherPerson = 2,    // the address book gives the name to someone else
};
struct Duplicate {
    DuplicateKind kind = DuplicateKind::kNone;
    std::size_t entry = 0;  // index of the offending entry
};
// On a sorted list: the first problem in list order. The address book is
// opened in book_directory; a missing book is a program error.
Duplicate find_duplicate(const NameList& list, std::string_view book_directory,
                         std::string_view host_name, std::string_view server_group_name);

}  // namespace qb::mhscon
