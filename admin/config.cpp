/*
 * Holds settings in a small table and moves them between memory and a text file. load_config
 * passes each line to ConfigTable::set and marks the table partial when a key finds no room or
 * reading fails; save_config refuses such a table, since writing it would drop the settings that
 * never got in.
 */
#include "admin/config.h"

#include "admin/text.h"
#include "admin/text_file.h"
#include "platform/dos/file.h"

namespace qb::admin {

bool ConfigTable::set(std::string_view key, std::string_view value) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].key != key) continue;
        if (!value.empty()) {
            entries_[i].value = cut(value, kConfigValueRoom);
        } else {
            // Order is not kept: removing A from A, B, C leaves C, B.
            entries_[i] = entries_.back();
            entries_.pop_back();
        }
        return true;
    }
    if (value.empty()) return true;
    if (entries_.size() == kMaxConfigEntries) return false;
    entries_.push_back({std::string(key), cut(value, kConfigValueRoom)});
    return true;
}

std::string ConfigTable::get(std::string_view key) const {
    for (const auto& e : entries_)
        if (e.key == key) return e.value;
    return {};
}

dos::Error load_config(std::string_view path, ConfigTable& table) {
    table.clear();
    TextReader reader;
    if (dos::Error e = reader.open(path)) return e;
    std::string line;
    while (reader.next(line, kConfigLineRoom)) {
        if (line.size() < 2) continue;
        // The third character is skipped whatever it is: "ab=12" sets AB to 12, while "AB=" has an
        // empty value and removes an AB set by an earlier line.
        std::string value = line.size() > 3 ? line.substr(3) : std::string();
        if (!table.set(upper(line.substr(0, 2)), value)) table.mark_part();
    }
    reader.close();
    if (reader.error()) table.mark_part();
    return reader.error();
}

dos::Error save_config(std::string_view path, const ConfigTable& table) {
    if (!table.whole()) return dos::kAccessDenied;
    if (table.empty()) {
        dos::Error e = dos::remove(path);
        return e == dos::kFileNotFound ? dos::kOk : e;
    }
    std::string text;
    for (const auto& e : table.entries()) text += e.key + "=" + e.value + "\r\n";
    return write_file_whole(path, text);
}

}  // namespace qb::admin
