// qbscreen: the workstation's screen (QBSTATION/screen) as text, one line a
// row, code page 437 shown as UTF-8.
//
//   qbscreen                        the screen as it is now
//   qbscreen watch TEXT FILE SECS   for SECS seconds, writes into FILE every
//                                   new screen that shows TEXT: what a program
//                                   drew there before it put the cells back
//   qbscreen type esc|TEXT          types Esc, or the characters of TEXT, into
//                                   the workstation's key queue, as an operator
//                                   at its keyboard would
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/dos/codepage.h"
#include "platform/dos/path.h"

namespace {

using namespace qb::bios;

// The screen's rows, blanks at their ends dropped.
std::string screen_text(bool* holds, const std::string& text) {
    std::string out, plain;
    for (int r = 0; r < kRows; ++r) {
        std::string row;
        for (int c = 0; c < kColumns; ++c) {
            const Cell cell = read_cell({r, c});
            row += qb::dos::cp437_glyph(cell.ch);
            plain += static_cast<char>(cell.ch);
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        out += row + "\n";
        plain += '\n';
    }
    if (holds) *holds = !text.empty() && plain.find(text) != std::string::npos;
    return out;
}

int watch(const std::string& text, const std::string& file, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string last;
    while (std::chrono::steady_clock::now() < end) {
        bool holds = false;
        std::string now = screen_text(&holds, text);
        if (holds && now != last) {
            std::ofstream(file + ".tmp", std::ios::trunc) << now;
            std::rename((file + ".tmp").c_str(), file.c_str());
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return last.empty() ? 2 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    if (screen_path().empty()) {
        std::fprintf(stderr, "qbscreen: no workstation (QBSTATION)\n");
        return 1;
    }
    if (argc == 1) {
        std::fputs(screen_text(nullptr, "").c_str(), stdout);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "watch")
        return watch(argv[2], argv[3], std::strtod(argv[4], nullptr));
    if (argc == 3 && std::string(argv[1]) == "type") {
        std::u16string keys;
        if (std::string(argv[2]) == "esc")
            keys += static_cast<char16_t>(kKeyEsc);
        else
            for (const char c : std::string(argv[2]))
                keys += static_cast<char16_t>(key_of_char(static_cast<unsigned char>(c)));
        return push_keys(keys) ? 0 : 1;
    }
    std::fprintf(stderr, "usage: qbscreen [watch TEXT FILE SECONDS | type esc|TEXT]\n");
    return 2;
}
