// qbtables: writes the gateway user table and the path file of a sample
// installation, and lists a user table as the gateway driver reads it.
//
//   qbtables users TABLE HOME MAILDIR NAME[=ID[,FIRST[,LAST]]] ...
//       QBNETDIR.TAB at TABLE: one record per NAME, in the order given. ID
//       is the bindery object ID in hex (0 or none: no user directory, as
//       for a group); MAILDIR is the MHS mail directory (FS1\SYS:MHS\MAIL).
//   qbtables path FILE DATADIR     QBPATH.TXT naming the data directory
//   qbtables list TABLE            one line per record
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "admin/program.h"
#include "admin/text.h"
#include "admin/user_table.h"
#include "platform/dos/path.h"

namespace {

using namespace qb::admin;

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

int users(int argc, char** argv) {
    std::vector<UserRecord> records;
    for (int i = 5; i < argc; ++i) {
        std::string arg = argv[i];
        std::size_t eq = arg.find('=');
        std::string name = upper(arg.substr(0, eq));
        std::vector<std::string> rest =
            eq == std::string::npos ? std::vector<std::string>{} : split(arg.substr(eq + 1), ',');
        std::uint32_t id =
            rest.empty() ? 0
                         : static_cast<std::uint32_t>(std::strtoul(rest[0].c_str(), nullptr, 16));
        std::string first = rest.size() > 1 ? rest[1] : name;
        std::string last = rest.size() > 2 ? rest[2] : "";
        records.push_back({name, user_directory_of(argv[3], id),
                           mailbox_directory_of(argv[4], name), false, full_name_of(first, last)});
    }
    io_check(write_user_table(argv[2], records), IoCall::kWrite);
    return 0;
}

int list(const char* table) {
    UserTableReader reader;
    io_check(reader.open(table), IoCall::kOpen);
    UserRecord r;
    while (reader.next(r))
        console().write(r.short_name + "  user=" + r.user_directory +
                        "  mailbox=" + r.mailbox_directory + "  name=" + r.full_name + "\r\n");
    io_check(reader.error(), IoCall::kRead);
    return 0;
}

int qbtables(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "users" && argc >= 5) return users(argc, argv);
    if (verb == "path" && argc == 4) {
        io_check(write_path_file(argv[2], argv[3]), IoCall::kWrite);
        return 0;
    }
    if (verb == "list" && argc == 3) return list(argv[2]);
    console().write(
        "Usage: qbtables users TABLE HOME MAILDIR NAME[=ID[,FIRST[,LAST]]] ...\r\n"
        "       qbtables path FILE DATADIR\r\n"
        "       qbtables list TABLE\r\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return run_program(qbtables, argc, argv);
}
