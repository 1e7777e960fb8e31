/*
 * Records the program's path, then runs the gateway and returns its exit code.
 */
#include "platform/dos/path.h"
#include "platform/programs/commands.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::programs::faxlink(argc, argv);
}
