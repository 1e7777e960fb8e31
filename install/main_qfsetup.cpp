/*
 * Records argv[0] as the program path, then runs the qfsetup steps.
 */
#include "install/qfsetup.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::install::qfsetup(argc, argv);
}
