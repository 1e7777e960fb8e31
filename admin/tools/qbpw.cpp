// qbpw: writes the stored password file PW.QBS with a fresh random pad.
//
//   qbpw FILE        (FILE a DOS path, e.g. C:/srv/qb/data/PW.QBS)
//
// The password is typed twice and never shown: keys are read from the
// keyboard, which does not echo. Backspace takes back a character, Esc
// gives up without writing.
#include <sodium.h>

#include <string>

#include "admin/password.h"
#include "admin/program.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/path.h"

namespace {

using qb::admin::console;

// A password typed without echo; false when Esc gave up.
bool read_hidden(const char* prompt, std::string& out) {
    console().write(prompt);
    out.clear();
    for (;;) {
        qb::bios::Key k = qb::bios::read_key();
        if (k == qb::bios::kKeyEsc) {
            console().write("\r\n");
            return false;
        }
        if (k == qb::bios::kKeyEnter) break;
        if (k == qb::bios::kKeyBackspace) {
            if (!out.empty()) out.pop_back();
            continue;
        }
        char c = static_cast<char>(qb::bios::key_ascii(k));
        if (static_cast<unsigned char>(c) >= 0x20 && out.size() < qb::admin::kMaxPassword) out += c;
    }
    console().write("\r\n");
    return true;
}

int qbpw(int argc, char** argv) {
    if (argc != 2) {
        console().write("Usage: qbpw FILE\r\n");
        return 2;
    }
    std::string first, again;
    bool typed = read_hidden("Password: ", first) && read_hidden("Again: ", again);
    bool same = typed && first == again;
    sodium_memzero(again.data(), again.size());
    if (!same) {
        sodium_memzero(first.data(), first.size());
        console().write(typed ? "The two entries differ; nothing written.\r\n"
                              : "Nothing written.\r\n");
        return 1;
    }
    qb::admin::Password password(first);
    sodium_memzero(first.data(), first.size());
    qb::admin::io_check(qb::admin::write_password_file(argv[1], password),
                        qb::admin::IoCall::kWrite);
    console().write(std::string(argv[1]) + " written.\r\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    return qb::admin::run_program(qbpw, argc, argv);
}
