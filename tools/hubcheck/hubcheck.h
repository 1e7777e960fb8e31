// HUBCHECK: is there an MHS or a Service Manager installation that this
// Quillbay installation belongs to, on this server or another? It answers
// only through its exit code; its one screen text is the attach question.
#pragma once

namespace qb::hubcheck {

// Exit codes; the installers test them from the highest.
inline constexpr int kExitNone = 0;
inline constexpr int kExitMhsHere = 1;
inline constexpr int kExitServiceManagerHere = 2;
inline constexpr int kExitMhsElsewhere = 3;
inline constexpr int kExitServiceManagerElsewhere = 4;
inline constexpr int kExitDeclined =
    5;  // the operator would not attach to a server to be looked at

int hubcheck(int argc, char** argv);

}  // namespace qb::hubcheck
