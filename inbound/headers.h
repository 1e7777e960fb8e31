// Reading a message's version line and header block, and the marks the
// conversion puts on the header list (default body field, cursor, tags).
#pragma once
#include "inbound/context.h"

namespace qb::inbound {

// Checks the version line, then reads the header block into the list with
// the keep and carry rules and the pool limit; allocates the work buffer.
void read_header_block(Context& c);

// Classifies the message: form type, width, size checks and class bits.
void classify(Context& c);

// Appends a made-up body field "1,1" when the message has no positioned field.
void add_default_body(Context& c);
// Gives the cursor flag to its target header.
void mark_cursor_target(Context& c);
// Attaches the tag numbers of o-qb-tag headers to the headers they tag.
void apply_tags(Context& c);

}  // namespace qb::inbound
