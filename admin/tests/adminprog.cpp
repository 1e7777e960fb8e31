// A small administration program for the tests: it starts as the programs
// do and then runs the steps named on its command line.
//   data DIR          the string table's directory
//   where -           prints the program directory, home server, data directory
//   canon PATH        prints the canonical form
//   init DIR          InitAccess (DIR "-": the data directory)
//   access PATH       Access with DFh; prints granted or refused
//   end -             EndAccess
//   pause MS          the fatal pause
//   keyed TEXT | timed TEXT    a fatal stop
//   read FILE         reads a file whole; a failed call is a program error
//   say TEXT          console output
#include <cstdlib>
#include <string>

#include "admin/paths.h"
#include "admin/program.h"
#include "admin/qbaccess.h"
#include "admin/screen.h"
#include "admin/startup.h"
#include "admin/strings.h"
#include "platform/dos/file.h"
#include "platform/dos/path.h"

namespace {

using namespace qb::admin;

void read_whole(const std::string& path) {
    auto file = qb::dos::open(path, qb::dos::kRead);
    io_check(file.error(), IoCall::kOpen);
    std::size_t total = 0;
    for (;;) {
        char buf[512];
        auto n = file->read(buf, sizeof buf);
        io_check(n.error(), IoCall::kRead);
        if (*n == 0) break;
        total += *n;
    }
    console().write(std::to_string(total) + " bytes\r\n");
}

int body(int argc, char** argv) {
    admin_startup();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string op = argv[i], arg = argv[i + 1];
        if (op == "data") {
            strings().configure(arg, StringTable::Mode::kLoadOnce);
        } else if (op == "pause") {
            set_fatal_pause(static_cast<unsigned>(std::atoi(arg.c_str())));
        } else if (op == "keyed") {
            fatal_keyed(arg);
        } else if (op == "timed") {
            fatal_timed(arg);
        } else if (op == "read") {
            read_whole(arg);
        } else if (op == "where") {
            console().write(program_directory() + "|" + home_server() + "|" + data_directory() +
                            "\r\n");
        } else if (op == "canon") {
            console().write(canonical(arg) + "\r\n");
        } else if (op == "init") {
            InitAccess(arg == "-" ? data_directory() : arg);
        } else if (op == "access") {
            console().write(Access(arg) ? "granted\r\n" : "refused\r\n");
        } else if (op == "end") {
            EndAccess();
        } else if (op == "say") {
            console().write(arg);
        } else {
            return 2;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return run_program(body, argc, argv);
}
