/*
 * Records the program's path before the shared runner calls qbfxparm.
 */
#include "admin/program.h"
#include "platform/dos/path.h"
#include "tools/qbfxparm/qbfxparm.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::admin::run_program(qb::qbfxparm::qbfxparm, argc, argv);
}
