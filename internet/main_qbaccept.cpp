/*
 * Records the program's path, then passes on the remaining arguments.
 */
#include "internet/accept.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::internet::accept::run(std::vector<std::string>(argv + 1, argv + argc));
}
