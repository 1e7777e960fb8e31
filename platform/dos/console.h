// DOS console output (INT 21h functions 02h, 09h and writes to handle 1).
// The console screen lives in platform/bios, which registers itself as the
// sink when linked; without it the text goes to standard output as it is.
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::dos {

// Writes text to the console.
void console_write(std::string_view text);
// Console output of the C runtime in text mode, as a DOS program's printf
// gives it: each line feed reaches the screen as CR LF, so a line written
// with "\n" starts at the left edge. Standard output that is not a
// terminal keeps the text as written.
void console_write_text(std::string_view text);
// DOS string output: the text up to its "$", which is not printed.
void print_dollar_string(std::string_view text);

// Text from outside made safe for a console or log line: every control
// character shows in caret form (ESC as "^[", 0x7F as "^?"), so that it can
// neither move the cursor nor clear the screen. Other bytes stay as they are.
std::string visible_text(std::string_view text);

// Where console writes go instead of standard output.
using ConsoleSink = void (*)(std::string_view text);
void set_console_sink(ConsoleSink sink);
// Where text-mode console writes go (the same screen, told of the mode).
void set_console_text_sink(ConsoleSink sink);
// Writes text to standard output as it is, in order with stdio.
void write_standard_output(std::string_view text);
// Reads up to n bytes of standard input (handle 0, function 3Fh); 0 at its end.
Result<std::size_t> read_standard_input(void* buf, std::size_t n);

}  // namespace qb::dos
