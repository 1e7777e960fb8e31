// SETQBC <filename> <param> [<value>]: sets or, without a value, removes
// one key of a .QBC configuration file, asking before it creates one.
#pragma once

namespace qb::setqbc {

// Exit codes. A failed write ends with the run-time error of the write.
inline constexpr int kExitDone = 0;     // written, declined, or the usage line shown
inline constexpr int kExitRefused = 1;  // a 26th key, or a file not read whole: left alone

int setqbc(int argc, char** argv);

}  // namespace qb::setqbc
