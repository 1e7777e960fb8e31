/*
 * Sets the program path from argv[0], then runs qbmhscon through run_program.
 */
#include "admin/program.h"
#include "mhscon/qbmhscon.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::admin::run_program(qb::mhscon::qbmhscon, argc, argv);
}
