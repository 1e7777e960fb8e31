// The "other headers" of a note (record type 49): header lines that came in
// with an earlier message and go out again inside its history block.
#pragma once
#include <string>
#include <string_view>

namespace qb::outbound {

// The lines of text that may stand in an outgoing header block, each ending
// in a line feed. The note's author controls this text, so a line passes
// only when it is one well-formed header line (optional handling code, a
// name of letters, digits and "-", a colon, a value that is not blank), and
// never when its name routes, signs, dates or attaches for the message
// (To, From, Sender, Copies-to, Send-to, BCC, o-qb-bcc, Date, Re-sent-by,
// the Attachment headers, version lines): those come from the note's own
// records, or from nowhere. CR and 0x1A inside a line become blanks.
std::string carried_header_lines(std::string_view text);

}  // namespace qb::outbound
