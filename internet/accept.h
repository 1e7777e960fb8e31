// The accept program: the mail server's pipe transport for the site's
// domain runs it with one message on standard input and its envelope as
// words (no shell in between):
//   qbaccept <gateway directory> <sender> <recipient>...
// It checks every recipient against the address mapping and the names
// registered in the mail tree, and stores the message complete in the
// gateway's spool. A missing sender is an empty word.
#pragma once
#include <string>
#include <vector>

namespace qb::internet::accept {

// Exit codes, as the mail server's pipe transport reads them (sysexits).
enum Exit : int {
    kAccepted = 0,
    kNoUser = 67,    // EX_NOUSER: a recipient nobody here answers to; bounced
    kTempFail = 75,  // EX_TEMPFAIL: full disk, settings, any fault not of the message; retried
};

// The words after the program name; reads the message from standard input.
int run(const std::vector<std::string>& words);

}  // namespace qb::internet::accept
