/*
 * Maps code page 437 bytes to UTF-8 and back from one string of glyphs, which is cut into a
 * 256-entry table at first use. The byte-to-text functions index that table, and the reverse map
 * is built from its upper half, so both directions agree. The terminal check stands apart and asks
 * only the C locale.
 */
#include "platform/dos/codepage.h"

#include <langinfo.h>

#include <array>
#include <clocale>
#include <map>

namespace qb::dos {
namespace {

// Code page 437 as the screen shows it, the control codes as their glyphs.
constexpr std::string_view kCp437 =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?"
    "@ABCDEFGHIJKLMNO"
    "PQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmno"
    "pqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅ"
    "ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    "áíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    "└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    "╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩"
    "≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

const std::array<std::string_view, 256>& table() {
    static const std::array<std::string_view, 256> t = [] {
        std::array<std::string_view, 256> out;
        std::size_t i = 0;
        for (std::size_t code = 0; code < 256; ++code) {
            std::size_t n = 1;
            // Bytes of the form 10xxxxxx continue a character: for "é" (C3 A9) n stops at 2.
            while (i + n < kCp437.size() &&
                   (static_cast<unsigned char>(kCp437[i + n]) & 0xC0) == 0x80)
                ++n;
            // The string must hold exactly 256 characters in code order, since one more or less
            // would shift every later code. The views point into static storage and stay valid.
            out[code] = kCp437.substr(i, n);
            i += n;
        }
        return out;
    }();
    return t;
}

// Takes one well-formed character of one to three bytes. C3 A9 gives 03h << 6 | 29h = E9h.
char32_t code_point(std::string_view utf8) {
    const auto b = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(utf8[i]));
    };
    if (utf8.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (utf8.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return b(0);
}

}  // namespace

std::string_view cp437_glyph(std::uint8_t c) {
    // The table holds a no-break space for FFh, which suits converted text; the screen gets a
    // plain blank.
    return c == 0xFF ? " " : table()[c];
}

std::string utf8_from_cp437(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            out += table()[c];
    }
    return out;
}

std::optional<std::uint8_t> cp437_of(char32_t c) {
    if (c < 0x80) return static_cast<std::uint8_t>(c);
    static const std::map<char32_t, std::uint8_t> bytes = [] {
        std::map<char32_t, std::uint8_t> m;
        for (unsigned code = 0x80; code < 0x100; ++code)
            m.emplace(code_point(table()[code]), static_cast<std::uint8_t>(code));
        return m;
    }();
    const auto at = bytes.find(c);
    if (at == bytes.end()) return std::nullopt;
    return at->second;
}

bool terminal_takes_utf8() {
    // The program's own locale is put back: case rules elsewhere must not
    // follow the operator's.
    const char* now = std::setlocale(LC_CTYPE, nullptr);
    // Copied, because the next setlocale call may overwrite the string it returned.
    const std::string saved = now ? now : "C";
    // A failed call leaves the locale as it was, so there is nothing to put back.
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const std::string codeset = nl_langinfo(CODESET);
    std::setlocale(LC_CTYPE, saved.c_str());
    return codeset == "UTF-8" || codeset == "utf8";
}

}  // namespace qb::dos
