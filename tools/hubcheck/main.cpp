/*
 * Records the program's path, then runs hubcheck through the admin wrapper.
 */
#include "admin/program.h"
#include "platform/dos/path.h"
#include "tools/hubcheck/hubcheck.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::admin::run_program(qb::hubcheck::hubcheck, argc, argv);
}
