// QBFXPARM: finds the FAXLINK directory (asking the operator when it must),
// records it in FAXPATH.TXT and merges QBFXPARM.DAT into FAXLINK.INI,
// keeping the old file as FAXLINK.BK$.
#pragma once

namespace qb::qbfxparm {

inline constexpr int kExitDone = 0;
inline constexpr int kExitStopped = 1;  // a fatal stop, or the operator gave up

int qbfxparm(int argc, char** argv);

}  // namespace qb::qbfxparm
