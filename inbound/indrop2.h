// INDROP2: every SMF message waiting in one user's mailbox becomes a note
// in the user's directory.
#pragma once

namespace qb::inbound {

// The program's body: exit code 0 after the mailbox was handled, 1 for a
// bad command line. Fatal errors end the process (255). A full disk or
// another host failure stops the run with exit code 2 (core::kExitStopped,
// given by core::run_translator), the message it was on left in place.
int indrop2(int argc, char** argv);

}  // namespace qb::inbound
