// RESIDENTS: the operator's view of the programs resident in the workstation
// named by QBSTATION. Without arguments it lists their signatures; "/U" ends
// every one of them, as switching the workstation off would.
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/bios/resident.h"
#include "platform/dos/console.h"

int main(int argc, char** argv) {
    using namespace qb::bios;
    if (argc > 1 && (std::string_view(argv[1]) == "/U" || std::string_view(argv[1]) == "/u")) {
        int n = end_residents();
        qb::dos::console_write(std::to_string(n) + " resident program(s) ended.\r\n");
        return 0;
    }
    for (const auto& s : resident_signatures()) qb::dos::console_write(s + "\r\n");
    return 0;
}
