/*
 * Stores argv[0] as the program path, then runs indrop2 through run_translator.
 */
#include "core/errors.h"
#include "inbound/indrop2.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::core::run_translator(qb::inbound::indrop2, argc, argv);
}
