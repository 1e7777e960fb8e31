// Configuration files (.QBC, SYS.QBC): one setting a line, a two-letter
// key, one separator character and the value; and the table they load
// into, never more than 25 keys.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"

namespace qb::admin {

inline constexpr std::string_view kSystemConfigName = "SYS.QBC";
inline constexpr std::size_t kMaxConfigEntries = 25;
inline constexpr std::size_t kConfigValueRoom = 64;
inline constexpr std::size_t kConfigLineRoom = 80;

struct ConfigEntry {
    std::string key;    // two characters, upper case as read
    std::string value;  // never empty
};

class ConfigTable {
  public:
    // Sets, replaces (in place) or, with an empty value, removes a key: the
    // last entry moves into the removed one's place. false when a new key
    // would be a 26th entry: nothing changes.
    bool set(std::string_view key, std::string_view value);
    // The value, empty when the key is absent.
    std::string get(std::string_view key) const;
    const std::vector<ConfigEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // Whether the table holds all of its file: false after a read failure
    // part way or a file with more keys than the table takes.
    bool whole() const { return whole_; }

    void clear() {
        entries_.clear();
        whole_ = true;
    }
    void mark_part() { whole_ = false; }

  private:
    std::vector<ConfigEntry> entries_;
    bool whole_ = true;
};

// Empties the table and reads the file into it; kOk, or the DOS error of
// the open (table empty) or of a read part way (table not whole).
dos::Error load_config(std::string_view path, ConfigTable& table);
// Writes one "KEY=value" line a key, in table order, and puts the file in
// place whole; deletes the file when the table is empty. A table that is
// not whole is never saved over its file: error 5, the file left alone.
dos::Error save_config(std::string_view path, const ConfigTable& table);

}  // namespace qb::admin
