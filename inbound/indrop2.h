// INDROP2: every SMF message waiting in one user's mailbox becomes a note
// in the user's directory.
#pragma once

namespace qb::inbound {

// The program's body: exit code 0 after the mailbox was handled, 1 for a
// bad command line. Fatal errors end the process.
int indrop2(int argc, char** argv);

}  // namespace qb::inbound
