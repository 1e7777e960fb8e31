// DOS console output (INT 21h functions 02h, 09h and writes to handle 1).
// Without a shared screen the text goes to standard output as it is.
#pragma once
#include <string_view>

namespace qb::dos {

// Writes text to the console.
void console_write(std::string_view text);
// DOS string output: the text up to its "$", which is not printed.
void print_dollar_string(std::string_view text);

}  // namespace qb::dos
