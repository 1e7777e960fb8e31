#include "internet/charset.h"

#include <glib.h>

namespace qb::internet {

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

namespace {

// Plain forms of typographic characters the code page lacks.
struct Fold {
    gunichar code;
    const char* plain;
};
constexpr Fold kFolds[] = {
    {0x2018, "'"},   {0x2019, "'"},  {0x201A, "'"}, {0x201B, "'"},  {0x201C, "\""},
    {0x201D, "\""},  {0x201E, "\""}, {0x2013, "-"}, {0x2014, "--"}, {0x2212, "-"},
    {0x2026, "..."}, {0x2009, " "},  {0x200B, ""},  {0xFEFF, ""},
};

// One character in code page 437.
void append_cp437(std::string& out, gunichar c) {
    if (c == '\t' || c == '\r' || c == '\n') {
        out += static_cast<char>(c);
        return;
    }
    if (c < 0x20 || c == 0x7F) {  // a NUL or 0x1A would end an SMF line
        out += '?';
        return;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
        return;
    }
    for (const Fold& f : kFolds)
        if (f.code == c) {
            out += f.plain;
            return;
        }
    const auto byte = dos::cp437_of(c);
    out += byte ? static_cast<char>(*byte) : '?';
}

}  // namespace

std::string cp437_from_utf8(std::string_view text) {
    // A NUL would end the text for GLib; a broken sequence becomes U+FFFD,
    // so that what follows it is kept.
    std::string copy(text);
    for (char& c : copy)
        if (c == '\0') c = '?';
    gchar* valid = g_utf8_make_valid(copy.data(), static_cast<gssize>(copy.size()));
    gchar* composed = g_utf8_normalize(valid, -1, G_NORMALIZE_NFC);
    g_free(valid);
    std::string out;
    if (composed == nullptr) return out;
    out.reserve(copy.size());
    for (const gchar* p = composed; *p != '\0'; p = g_utf8_next_char(p))
        append_cp437(out, g_utf8_get_char(p));
    g_free(composed);
    return out;
}

}  // namespace qb::internet
