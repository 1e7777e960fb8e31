/*
 * Routes console text to a registered sink or, without one, to standard output. Text-mode writes
 * try their own sink first and then fall back to the plain route, so registering only the plain
 * sink catches both kinds.
 */
#include "platform/dos/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace qb::dos {
namespace {

ConsoleSink g_sink = nullptr;
ConsoleSink g_text_sink = nullptr;

}  // namespace

void set_console_sink(ConsoleSink sink) {
    g_sink = sink;
}

void set_console_text_sink(ConsoleSink sink) {
    g_text_sink = sink;
}

void write_standard_output(std::string_view text) {
    std::fflush(stdout);  // keep order with anything printed through stdio
    while (!text.empty()) {
        ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
        // A signal may interrupt the write before any byte is taken; the same text is then tried
        // again. Any other failure ends the output.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A pipe or terminal may take only part of the text, so the loop goes on with the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

Result<std::size_t> read_standard_input(void* buf, std::size_t n) {
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buf, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return Result<std::size_t>::failure(from_errno(errno));
    }
}

void console_write(std::string_view text) {
    if (g_sink != nullptr)
        g_sink(text);
    else
        write_standard_output(text);
}

void console_write_text(std::string_view text) {
    if (g_text_sink != nullptr)
        g_text_sink(text);
    else
        console_write(text);
}

void print_dollar_string(std::string_view text) {
    // Without a "$", find gives npos and the whole text is printed.
    console_write(text.substr(0, text.find('$')));
}

std::string visible_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Unsigned, so that bytes from 80h up do not turn negative and pass for controls.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            out += '^';
            // Flipping bit 40h gives the caret letter: 1Bh becomes 5Bh "[", and 7Fh becomes 3Fh
            // "?".
            out += static_cast<char>(c ^ 0x40);
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace qb::dos
