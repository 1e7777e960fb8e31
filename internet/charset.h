// Text between code page 437 (SMF, notes) and UTF-8 (Internet mail).
#pragma once
#include <string>
#include <string_view>

namespace qb::internet {

// Every byte of code page 437 to its UTF-8 form; ASCII is unchanged.
std::string utf8_from_cp437(std::string_view text);
// UTF-8 to code page 437; a character it lacks, or a broken sequence,
// becomes "?".
std::string cp437_from_utf8(std::string_view text);
bool is_ascii(std::string_view text);

}  // namespace qb::internet
