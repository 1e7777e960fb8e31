/*
 * Records the program's path, from which run() finds its gateway directory.
 */
#include "internet/inbound_drop.h"
#include "platform/dos/path.h"

int main(int, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::internet::indrop::run();
}
