/*
 * Sets the program path from argv[0], then runs run_indrop1 through run_translator.
 */
#include "core/errors.h"
#include "outbound/indrop1.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::core::run_translator(qb::outbound::run_indrop1, argc, argv);
}
