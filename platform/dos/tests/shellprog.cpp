// A program for the workstation tests: prints the path it was started
// under, the current drive and the current directory of every drive it
// sees, then applies "cd DIR" or "drive X" when given.
#include <cstdio>
#include <string>

#include "platform/dos/path.h"

int main(int argc, char** argv) {
    using namespace qb::dos;
    set_program_path(argv[0]);
    std::printf("program=%s\ndrive=%c\n", program_path().c_str(), current_drive());
    for (char l = 'A'; l <= 'Z'; ++l)
        if (l != 'C' && drive_exists(l))
            std::printf("%c:\\%s\n", l, current_directory(l).value_or("?").c_str());
    if (argc == 3 && std::string(argv[1]) == "cd") return change_directory(argv[2]);
    if (argc == 3 && std::string(argv[1]) == "drive") return set_current_drive(argv[2][0]);
    return 0;
}
