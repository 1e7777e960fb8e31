// Which of the two registrations this run of the configuration utility
// makes, fixed at program start.
#pragma once

namespace qb::mhscon {

enum class Mode {
    kServiceManager,  // the Service Manager's own tree and NETDIR.TAB rebuild
    kMhs,             // MHSUSER runs and the in-place NETDIR.TAB update
};

}  // namespace qb::mhscon
