// Text between code page 437 (SMF, notes) and UTF-8 (Internet mail).
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/codepage.h"

namespace qb::internet {

// Every byte of code page 437 to its UTF-8 form; ASCII is unchanged.
using dos::utf8_from_cp437;
// UTF-8 to code page 437: composed forms first (an "e" with a combining
// accent is the one accented letter), typographic quotes, dashes and the
// ellipsis as their plain forms; a character the code page lacks, a broken
// sequence and a control other than tab, CR and LF become "?" (a NUL or
// 0x1A would end an SMF line).
std::string cp437_from_utf8(std::string_view text);
bool is_ascii(std::string_view text);

}  // namespace qb::internet
