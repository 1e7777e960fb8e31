// Reads N keys and prints their BIOS codes in hex, for the keyboard tests.
#include <cstdio>
#include <cstdlib>

#include "platform/bios/keyboard.h"

int main(int argc, char** argv) {
    int n = argc > 1 ? std::atoi(argv[1]) : 1;
    for (int i = 0; i < n; ++i) std::printf("%04X ", qb::bios::read_key());
    return 0;
}
