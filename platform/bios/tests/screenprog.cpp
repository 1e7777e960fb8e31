// Runs screen and keyboard calls named on its command line, one after
// another, for the screen tests: a program of the workstation like any other.
//   text ROW COL ATTR TEXT     write_string
//   box LEFT TOP RIGHT BOTTOM ATTR   a double-line box
//   save FILE LEFT TOP RIGHT BOTTOM  the cells under a window, to FILE
//   restore FILE               puts saved cells back
//   tty TEXT                   console output
//   mode N | cursor ROW COL | line MAX | secret MAX | key | beep HZ MS
//   die                        ends through SIGTERM
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/dos/console.h"

namespace {

using namespace qb::bios;

int num(const char* s) {
    return static_cast<int>(std::strtol(s, nullptr, 0));
}

void box(int left, int top, int right, int bottom, std::uint8_t attr) {
    write_cell({top, left}, {0xC9, attr});
    write_cell({top, right}, {0xBB, attr});
    write_cell({bottom, left}, {0xC8, attr});
    write_cell({bottom, right}, {0xBC, attr});
    for (int c = left + 1; c < right; ++c) {
        write_cell({top, c}, {0xCD, attr});
        write_cell({bottom, c}, {0xCD, attr});
    }
    for (int r = top + 1; r < bottom; ++r) {
        write_cell({r, left}, {0xBA, attr});
        write_cell({r, right}, {0xBA, attr});
    }
}

void save(const char* file, int left, int top, int right, int bottom) {
    std::ofstream out(file, std::ios::binary);
    out << left << ' ' << top << ' ' << right << ' ' << bottom << '\n';
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            Cell cell = read_cell({r, c});
            out.put(static_cast<char>(cell.ch)).put(static_cast<char>(cell.attr));
        }
}

void restore(const char* file) {
    std::ifstream in(file, std::ios::binary);
    int left = 0, top = 0, right = -1, bottom = -1;
    in >> left >> top >> right >> bottom;
    in.get();
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            char ch = 0, attr = 0;
            in.get(ch).get(attr);
            write_cell({r, c}, {static_cast<std::uint8_t>(ch), static_cast<std::uint8_t>(attr)});
        }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc;) {
        std::string op = argv[i++];
        auto left = [&] { return argc - i; };
        if (op == "text" && left() >= 4) {
            write_string({num(argv[i]), num(argv[i + 1])}, argv[i + 3],
                         static_cast<std::uint8_t>(num(argv[i + 2])));
            i += 4;
        } else if (op == "box" && left() >= 5) {
            box(num(argv[i]), num(argv[i + 1]), num(argv[i + 2]), num(argv[i + 3]),
                static_cast<std::uint8_t>(num(argv[i + 4])));
            i += 5;
        } else if (op == "save" && left() >= 5) {
            save(argv[i], num(argv[i + 1]), num(argv[i + 2]), num(argv[i + 3]), num(argv[i + 4]));
            i += 5;
        } else if (op == "restore" && left() >= 1) {
            restore(argv[i++]);
        } else if (op == "tty" && left() >= 1) {
            qb::dos::console_write(argv[i++]);
        } else if (op == "text" && left() >= 1) {
            qb::dos::console_write_text(argv[i++]);
        } else if (op == "mode" && left() >= 1) {
            set_video_mode(static_cast<std::uint8_t>(num(argv[i++])));
        } else if (op == "cursor" && left() >= 2) {
            set_cursor({num(argv[i]), num(argv[i + 1])});
            i += 2;
        } else if ((op == "line" || op == "secret") && left() >= 1) {
            std::string line = read_line(static_cast<std::size_t>(num(argv[i++])),
                                         op == "line" ? Echo::on : Echo::off);
            qb::dos::console_write("[" + line + "]");
        } else if (op == "beep" && left() >= 2) {
            beep(static_cast<unsigned>(num(argv[i])), static_cast<unsigned>(num(argv[i + 1])));
            i += 2;
        } else if (op == "die") {
            std::raise(SIGTERM);
        } else if (op == "key") {
            read_key();
        } else {
            std::fprintf(stderr, "screenprog: bad step %s\n", op.c_str());
            return 2;
        }
    }
    return 0;
}
