// INDROP1: every outgoing note of an outbound directory becomes one SMF file
// in the send queue, its attachments copied to the parcel directory beside it.
#pragma once

namespace qb::outbound {

// The program: 0 when every note was handled, 1 for a bad command line.
int run_indrop1(int argc, char** argv);

}  // namespace qb::outbound
