// Any bytes as a server list: at most 100 entries with names of 48 and
// paths of 64 upper-case characters, tags naming entries that exist; an
// unknown tag halts with 100, a 101st entry is program error 201.
#include <cstdint>

#include "admin/fuzz/quiet.h"
#include "admin/server_list.h"

using namespace qb::admin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::install_quiet_console();
    std::string path = fuzzing::write_scratch(data, size, "MHSSRVRS.TXT");
    try {
        ServerList list = read_server_list(path);
        int count = static_cast<int>(list.entries.size());
        fuzzing::check(count <= 100);
        for (int tag : {list.xusers, list.remote, list.xgroups})
            fuzzing::check(tag >= 0 && tag <= count);
        for (const auto& e : list.entries) {
            fuzzing::check(e.name.size() <= kServerNameRoom && e.path.size() <= kServerPathRoom);
            for (char c : e.name + e.path) fuzzing::check(!(c >= 'a' && c <= 'z') && c != '/');
            fuzzing::check(e.path.find(' ') == std::string::npos);
        }
    } catch (const ProgramEnd& end) {
        fuzzing::check(end.code == kExitUnknownTag);
    } catch (const ProgramError& e) {
        fuzzing::check(e.code == kErrRange);
    }
    return 0;
}
