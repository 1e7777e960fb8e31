// The gateway's inbound program (installed as gates\<g>\public\INDROP.EXE;
// the router runs it before each routing pass): every message in the spool
// becomes an SMF message in in, its parcel files in iparcel, or is set
// aside whole in held.
//
// Each output is written in work and named in in or iparcel only
// when complete, parcel files before their message; a batch of messages is
// flushed together, and only then are their spool files deleted, with a
// journal so that a run cut short neither loses nor repeats one. A run
// first finishes what a run cut short left: the journal's delivered
// messages leave the spool, work is emptied, and parcel files that no
// message in in names are removed.
#pragma once
#include <string_view>

namespace qb::internet::indrop {

// Exit codes (the router does not look at them; the operator and the tests do).
enum Exit : int {
    kDone = 0,
    kStopped = 1,  // settings, a full disk or another fault: the mail waits in the spool
};

// Messages converted in one flush.
inline constexpr int kBatchSize = 64;
// A file in spool\tmp this old was left by an accept cut short.
inline constexpr int kStaleTempSeconds = 3600;

// The gateway whose public directory holds the running program.
int run();
int run_gateway(std::string_view gateway_dir);

}  // namespace qb::internet::indrop
