#include "platform/dos/path.h"
#include "tools/smftidy/smftidy.h"

int main(int, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::smftidy::smftidy();
}
