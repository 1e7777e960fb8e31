// The group's mailbox worked through: what an earlier run left half done
// first, then every waiting message, each through <name>.IN (taken),
// <name>.OUT (the new message) and <name>.END (the new message complete,
// its attachments being moved), so that a stop at any moment leaves a state
// the next run finishes.
#pragma once
#include <string>
#include <vector>

namespace qb::indrop3 {

struct Directories {
    std::string mailbox, send_queue, group_parcels, shared_parcels;
};

// Stops the program (a program error) when a message cannot be taken or
// its new message cannot be written; any other message that cannot be
// handed on stays in the mailbox as it was.
void distribute(const Directories& dirs, const std::vector<std::string>& members);

// Eight characters drawn from A to Z and 0 to 9.
std::string fresh_name();

}  // namespace qb::indrop3
