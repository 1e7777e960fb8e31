#include "platform/dos/codepage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qb::dos {
namespace {

TEST(CodePage, TextAndScreenForms) {
    // Letters, box drawing and the symbols; controls stay controls in text.
    EXPECT_EQ(utf8_from_cp437("caf\x82 \xC9\xCD\xBB \x1B[2J\xFF"), "café ╔═╗ \x1B[2J\xC2\xA0");
    EXPECT_EQ(utf8_from_cp437(std::string("a\0b", 3)), std::string("a\0b", 3));
    // On the screen the control codes are glyphs, and 00h and FFh blanks.
    EXPECT_EQ(cp437_glyph(0x01), "☺");
    EXPECT_EQ(cp437_glyph(0x1B), "←");
    EXPECT_EQ(cp437_glyph(0x7F), "⌂");
    EXPECT_EQ(cp437_glyph(0x00), " ");
    EXPECT_EQ(cp437_glyph(0xFF), " ");
    EXPECT_EQ(cp437_glyph(0xE1), "ß");
}

// Every byte's character leads back to the byte; others have none.
TEST(CodePage, EveryCharacterBackToItsByte) {
    for (unsigned b = 0x80; b < 0x100; ++b) {
        const std::string utf8 = utf8_from_cp437(std::string(1, static_cast<char>(b)));
        char32_t c = 0;
        const auto u = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
        if (utf8.size() == 2) c = (u(0) & 0x1Fu) << 6 | (u(1) & 0x3Fu);
        if (utf8.size() == 3) c = (u(0) & 0x0Fu) << 12 | (u(1) & 0x3Fu) << 6 | (u(2) & 0x3Fu);
        EXPECT_EQ(cp437_of(c), std::optional<std::uint8_t>(static_cast<std::uint8_t>(b))) << b;
    }
    EXPECT_EQ(cp437_of(U'A'), std::optional<std::uint8_t>('A'));
    EXPECT_EQ(cp437_of(U'€'), std::nullopt);
    EXPECT_EQ(cp437_of(U'☺'), std::nullopt);  // a glyph of the screen, not a character of text
}

TEST(CodePage, TheTerminalsCodesetFromTheLocale) {
    const char* was = std::getenv("LC_ALL");
    const std::string saved = was ? was : "";
    for (const auto& [locale, utf8] : {std::pair{"C.UTF-8", true}, std::pair{"C", false}}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(terminal_takes_utf8(), utf8) << locale;
    }
    if (was)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

}  // namespace
}  // namespace qb::dos
