/*
 * Records the program's path, then returns the outbound run's exit code.
 */
#include "internet/outbound.h"
#include "platform/dos/path.h"

int main(int, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::internet::outbound::outdrop_main();
}
