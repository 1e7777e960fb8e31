// The verification screen on the name files of one directory, for the
// terminal tests: verifyprog DIR BOOKDIR [mhs], host HOST1, server group
// FS1. The registration writes DIR/REGISTERED.TXT: a line per entry with
// its short name, previous short name ("-" for none) and flag.
#include <string>

#include "admin/program.h"
#include "admin/screen.h"
#include "admin/text_file.h"
#include "mhscon/verify.h"

using namespace qb;

namespace {

int body(int argc, char** argv) {
    if (argc < 3) return 2;
    admin::screen_setup();
    admin::set_fatal_pause(501);
    const std::string dir = std::string("C:") + argv[1] + "/";
    mhscon::NameList list =
        mhscon::build_name_list({dir + "QBUSERS.TXT", dir + "GROUPS.DEF", dir + "GROUPS.TXT",
                                 dir + "MHSUSERS.TXT", dir + "QBNETDIR.TAB"},
                                "FS1");
    const auto mode = argc > 3 && std::string(argv[3]) == "mhs" ? mhscon::Mode::kMhs
                                                                : mhscon::Mode::kServiceManager;
    mhscon::verify_names(list, {mode, "HOST1", "FS1", std::string("C:") + argv[2]},
                         [&](mhscon::NameList& names) {
                             std::string out;
                             for (const auto& e : names)
                                 out += e.short_name + " " + e.previous_short_name.value_or("-") +
                                        (e.services ? " yes\r\n" : " no\r\n");
                             admin::io_check(admin::write_file_whole(dir + "REGISTERED.TXT", out),
                                             admin::IoCall::kWrite);
                         });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return admin::run_program(body, argc, argv);
}
