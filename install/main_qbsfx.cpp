/*
 * Records argv[0] as the program path, then hands over to unpack_main.
 */
#include "install/unpack.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::install::unpack_main(argc, argv);
}
