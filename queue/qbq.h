// qbq: what waits in a mail tree and what was set aside, and one message
// shown whole, for the people who run the mail system.
#pragma once

namespace qb::queue {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNoMailRoot = 2;  // the router's own start-up failure
inline constexpr int kExitNoFile = 3;  // a file or directory named is not there or cannot be read

// The program: qbq [-m MAILROOT] [-r RPDIR]... [list] | show FILE | codes.
int run_qbq(int argc, char** argv);

}  // namespace qb::queue
