#include "tools/setqbc/setqbc.h"

#include <string>

#include "admin/config.h"
#include "admin/program.h"
#include "admin/screen.h"
#include "admin/text.h"
#include "platform/bios/keyboard.h"

namespace qb::setqbc {
namespace {

using admin::console;

// "Create it?" answered from the keyboard: true for Y, false for N. Esc
// declines as N does, so input that has ended cannot keep the question open.
bool ask_create(const std::string& file) {
    console().write("\r\nFile " + admin::upper(file) + " not found.  Create it?  (Y/N) ");
    while (bios::key_waiting()) bios::read_key();
    for (;;) {
        bios::Key key = bios::read_key();
        char c = key == bios::kKeyEsc ? 'N' : static_cast<char>(bios::key_ascii(key));
        if (c == 'y' || c == 'Y' || c == 'n' || c == 'N') {
            bool yes = c == 'y' || c == 'Y';
            console().write(yes ? "Y\r\n" : "N\r\n");
            return yes;
        }
    }
}

}  // namespace

int setqbc(int argc, char** argv) {
    admin::screen_setup();
    if (argc < 3 || std::string(argv[2]).size() != 2) {
        console().write("Usage:    SETQBC <filename> <param> <value>\r\n");
        return kExitDone;
    }
    std::string file = argv[1];
    std::string key = admin::upper(argv[2]);
    std::string value = argc > 3 ? admin::upper(argv[3]) : std::string();

    admin::ConfigTable table;
    dos::Error loaded = admin::load_config(file, table);
    if (!table.whole()) {
        console().write("File " + admin::upper(file) +
                        (loaded ? " could not be read to its end" : " holds more than 25 keys") +
                        "; it is left as it was.\r\n");
        return kExitRefused;
    }
    if (table.empty() && !ask_create(file)) return kExitDone;
    if (!table.set(key, value)) {
        console().write("File " + admin::upper(file) + " already holds 25 keys; " + key +
                        " is not added and the file is left as it was.\r\n");
        return kExitRefused;
    }
    admin::io_check(admin::save_config(file, table), admin::IoCall::kWrite);
    return kExitDone;
}

}  // namespace qb::setqbc
