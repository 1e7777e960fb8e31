#include "core/errors.h"

#include <cstdlib>

#include "platform/dos/console.h"

namespace qb::core {
namespace {

int g_last_run_time_error = 0;

}  // namespace

void raise_run_time(int number) {
    g_last_run_time_error = number;
    throw RunTimeError(number);
}

void raise_translation(int number, int line) {
    throw TranslationError(number, line);
}

int last_run_time_error() {
    return g_last_run_time_error;
}
void set_last_run_time_error(int number) {
    g_last_run_time_error = number;
}

std::string fatal_text(int number) {
    std::string text = "\n\rQuillbay fatal error 000$";
    // The three digits are filled from the right.
    std::size_t digit = text.size() - 2;
    unsigned value = static_cast<unsigned>(number < 0 ? -number : number);
    for (int i = 0; i < 3; ++i, --digit) {
        text[digit] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return text;
}

void fatal_stop(int number) {
    // The cursor goes to row 24, column 0 first; that needs the shared
    // screen, and without one there is no cursor to move.
    dos::print_dollar_string(fatal_text(number));
    std::_Exit(255);
}

int run_translator(int (*body)(int argc, char** argv), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const Raised&) {
        fatal_stop(last_run_time_error());
    }
}

}  // namespace qb::core
