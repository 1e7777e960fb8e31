/*
 * Reads one answer from the keyboard, key by key, into either a plain string or a Secret. One
 * template serves both prompts, so they differ only in the buffer type and in whether keys are
 * echoed. The line end goes out whether the answer was accepted or abandoned.
 */
#include "platform/programs/prompt.h"

#include "platform/bios/keyboard.h"
#include "platform/dos/console.h"

namespace qb::programs {
namespace {

constexpr std::size_t kMaxLine = 127;

template <class Text>
bool read_keys(Text* out, bool echo) {
    for (;;) {
        const bios::Key k = bios::read_line_key();
        const char c = static_cast<char>(bios::key_ascii(k));
        if (c == 0x1B) return false;
        if (c == '\r' || c == '\n') return true;
        if (c == '\b') {
            if constexpr (std::is_same_v<Text, std::string>) {
                // Backspace on an empty line must not rub out the prompt.
                if (!out->empty()) {
                    out->pop_back();
                    if (echo) dos::console_write("\b \b");
                }
            } else {
                out->pop_back();
            }
            continue;
        }
        // Keys with ASCII part 0 are dropped here; the unsigned cast keeps characters from 0x80
        // up, which a signed char makes negative.
        if (static_cast<unsigned char>(c) < 0x20 || out->size() >= kMaxLine) continue;
        out->push_back(c);
        if (echo) dos::console_write(std::string(1, c));
    }
}

}  // namespace

std::optional<std::string> ask_line(std::string_view prompt) {
    dos::console_write(prompt);
    std::string line;
    const bool ok = read_keys(&line, true);
    dos::console_write("\r\n");
    if (!ok) return std::nullopt;
    return line;
}

std::optional<netware::Secret> ask_password(std::string_view prompt) {
    dos::console_write(prompt);
    netware::Secret pw;
    const bool ok = read_keys(&pw, false);
    dos::console_write("\r\n");
    if (!ok) return std::nullopt;
    return pw;
}

}  // namespace qb::programs
