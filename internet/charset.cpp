#include "internet/charset.h"

#include <glib.h>

namespace qb::internet {

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::string utf8_from_cp437(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    gsize written = 0;
    gchar* out = g_convert(text.data(), static_cast<gssize>(text.size()), "UTF-8", "IBM437",
                           nullptr, &written, nullptr);
    if (out == nullptr) {
        // Every byte has a character in 437; an iconv without the table is
        // the only way here, and then ASCII is what we can promise.
        std::string ascii(text);
        for (char& c : ascii)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
        return ascii;
    }
    std::string result(out, written);
    g_free(out);
    return result;
}

std::string cp437_from_utf8(std::string_view text) {
    if (is_ascii(text)) return std::string(text);
    gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gsize written = 0;
    gchar* out =
        g_convert_with_fallback(valid, -1, "IBM437", "UTF-8", "?", nullptr, &written, nullptr);
    g_free(valid);
    if (out == nullptr) {
        std::string ascii;
        for (char c : text) ascii += static_cast<unsigned char>(c) < 0x80 ? c : '?';
        return ascii;
    }
    std::string result(out, written);
    g_free(out);
    return result;
}

}  // namespace qb::internet
