// Build step: qbtreezip TREE STUB OUT BIN-DIR DATA-DIR (host paths) makes
// the self-extracting archive TREE (hubtree, qftree) from the built files.
#include "install/trees.h"
#include "platform/dos/path.h"

int main(int argc, char** argv) {
    if (argc != 6) return 1;
    using qb::dos::dos_path_of_host;
    return qb::install::build_tree(argv[1], dos_path_of_host(argv[2]), dos_path_of_host(argv[3]),
                                   dos_path_of_host(argv[4]), dos_path_of_host(argv[5]));
}
