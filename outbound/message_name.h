// Names of outgoing SMF files: eight random letters "A" to "Z", no extension.
#pragma once
#include <string>

namespace qb::outbound {

// The note generator's 16-bit seed walks a cycle of at most 10006 values, so
// one run could draw only about 5000 different eight-letter names and a
// large outbound directory would fail its later notes on taken names. These
// names come from a 64-bit generator instead; the format is the same.
std::string draw_message_name();

}  // namespace qb::outbound
