// INDROP1: every outgoing note of an outbound directory becomes one SMF file
// in the send queue, its attachments copied to the parcel directory beside it.
#pragma once

namespace qb::outbound {

namespace stage {
inline constexpr int kOpenNote = 14;
inline constexpr int kOpenCatalog = 15;
inline constexpr int kCreateOutput = 16;
inline constexpr int kFinish = 'Z';  // closing and naming the finished message
}  // namespace stage

// The program: 0 when every note was handled, 1 for a bad command line,
// 255 after a fatal error. A full disk or another host failure stops the
// run with exit code 2 (core::kExitStopped, given by core::run_translator),
// the note it was on left in place for the next run.
int run_indrop1(int argc, char** argv);

}  // namespace qb::outbound
