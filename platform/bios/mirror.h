// The terminal mirror of the screen, through the terminfo capabilities of
// the terminal on standard output. Used by screen.cpp only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/bios/screen.h"

namespace qb::bios::mirror {

// True when standard output is a terminal whose capabilities are known.
bool active();

// Brings the terminal in line with cells (kRows x kColumns pairs of
// character and attribute). `full` redraws everything: another program drew
// last. A terminal of another size shows the part that fits.
void show(const std::uint8_t* cells, bool mono, Position cursor, bool cursor_hidden, bool full);

// The terminal's bell, when there is a terminal.
void ring_bell();

}  // namespace qb::bios::mirror
