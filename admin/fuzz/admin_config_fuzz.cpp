// Any bytes as a .QBC file: at most 25 distinct keys with values of 1 to
// 64 characters; a table read whole saves and loads back the same.
#include <cstdint>
#include <set>

#include "admin/config.h"
#include "admin/fuzz/quiet.h"

using namespace qb::admin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ConfigTable table;
    fuzzing::check(load_config(fuzzing::write_scratch(data, size, "SYS.QBC"), table) ==
                   qb::dos::kOk);
    std::set<std::string> keys;
    for (const auto& e : table.entries()) {
        fuzzing::check(e.key.size() == 2 && keys.insert(e.key).second);
        fuzzing::check(!e.value.empty() && e.value.size() <= kConfigValueRoom);
    }
    fuzzing::check(keys.size() <= kMaxConfigEntries);
    std::string copy = qb::core::fuzzing::scratch_dos_path("COPY.QBC");
    qb::dos::Error saved = save_config(copy, table);
    fuzzing::check((saved == qb::dos::kOk) == table.whole());
    if (saved != qb::dos::kOk) return 0;
    // Line ends and Ctrl-Z inside a value end its line when it is read again.
    for (const auto& e : table.entries())
        if (e.value.find_first_of("\r\n\x1A") != std::string::npos) return 0;
    ConfigTable back;
    qb::dos::Error reloaded = load_config(copy, back);
    fuzzing::check(table.empty() ? reloaded != qb::dos::kOk : reloaded == qb::dos::kOk);
    fuzzing::check(back.entries().size() == table.entries().size());
    for (std::size_t i = 0; i < back.entries().size(); ++i)
        fuzzing::check(back.entries()[i].key == table.entries()[i].key &&
                       back.entries()[i].value == table.entries()[i].value);
    return 0;
}
