#include "platform/dos/path.h"
#include "twait/twait.h"

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::twait::twait(argc, argv);
}
