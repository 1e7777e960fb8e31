// Code page 437, the character set of notes, SMF files and the screen, and
// its forms in UTF-8 for the terminal and for mail from outside.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::dos {

// A byte as the screen shows it: the control codes as their glyphs (01h a
// face, 1Bh an arrow), 00h and FFh as a blank.
std::string_view cp437_glyph(std::uint8_t c);

// Text in code page 437 as UTF-8: the bytes below 80h, controls included,
// stay as they are; the others become their characters (FFh the no-break
// space).
std::string utf8_from_cp437(std::string_view text);

// The byte of code page 437 that is the character: below 80h the character
// itself, then the letters, box drawing and symbols of 80h to FFh; nothing
// for a character the code page lacks.
std::optional<std::uint8_t> cp437_of(char32_t c);

// Whether the terminal takes UTF-8: the codeset of the character-type
// locale the environment names (LC_ALL, LC_CTYPE, LANG).
bool terminal_takes_utf8();

}  // namespace qb::dos
