// The network's drives: server names resolve to a volume's host directory
// through a connection of this workstation, and every operation there is
// checked against that connection's effective rights before the local
// drive's code does the work. Files made there record their creator.
#pragma once
#include <string>

#include "platform/netware/bindery.h"

namespace qb::netware {

// Registers the network of this workstation with the host layer (again
// after QBSTATION changed). Every program linked with the network does so
// as it starts.
void install_network();

// The object that created a file on a network drive (0 when unknown).
ObjectId file_owner(std::string_view dos_path);

}  // namespace qb::netware
