// A plain rendering of HTML mail: its text, with the line breaks its blocks
// imply; scripts, styles and everything in the head left out.
#pragma once
#include <string>
#include <string_view>

namespace qb::internet {

// UTF-8 HTML in, UTF-8 text out (lines end in LF; no markup, no entities).
std::string text_of_html(std::string_view html);

}  // namespace qb::internet
