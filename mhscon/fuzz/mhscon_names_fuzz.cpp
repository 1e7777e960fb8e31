// Any bytes as the four files of the name list (QBUSERS.TXT, GROUPS.DEF,
// MHSUSERS.TXT, QBNETDIR.TAB, split at the first three bytes 0xFF): a
// keyed stop, or at most 1200 entries sorted by short names of at most 8
// characters of the alphabet; either way no file is written.
#include <dirent.h>

#include <cstdint>
#include <string_view>

#include "admin/fuzz/quiet.h"
#include "mhscon/names.h"

using namespace qb::mhscon;
namespace fz = qb::admin::fuzzing;

namespace {

int files_in_scratch() {
    int n = 0;
    if (DIR* d = opendir(qb::core::fuzzing::scratch_dos_dir().c_str() + 2)) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fz::install_quiet_console();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"QBUSERS.TXT", "GROUPS.DEF", "MHSUSERS.TXT", "QBNETDIR.TAB"};
    std::string paths[4];
    for (int i = 0; i < 4; ++i) {
        std::size_t cut = i < 3 ? rest.find('\xFF') : std::string_view::npos;
        std::string_view part = rest.substr(0, cut);
        paths[i] = fz::write_scratch(reinterpret_cast<const std::uint8_t*>(part.data()),
                                     part.size(), names[i]);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
    const int files = files_in_scratch();
    NameSources sources{paths[0], paths[1], paths[1] + ".NONE", paths[2], paths[3]};
    try {
        NameList list = build_name_list(sources, "FS1-Group");
        fz::check(list.size() <= kMaxNames);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const NameEntry& e = list[i];
            fz::check(e.short_name.size() <= kShortNameRoom);
            for (char c : e.short_name) fz::check(is_short_name_char(c));
            fz::check(i == 0 || !(e.short_name < list[i - 1].short_name));
        }
    } catch (const qb::admin::ProgramEnd& end) {
        fz::check(end.code == 1);
    }
    fz::check(files_in_scratch() == files);
    return 0;
}
