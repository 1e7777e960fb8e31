// Test fixture: a network in a temporary directory with server FS1 (and
// FS2), users made through the network's own API, and workstations that the
// test can switch between. The process's QBSTATION follows the workstation
// in use, as a started program would see it.
#pragma once
#include <string>

#include "platform/dos/tests/temp_dir.h"
#include "platform/netware/network.h"

namespace qb::netware::testing {

class NetworkFixture {
  public:
    NetworkFixture();
    ~NetworkFixture();
    NetworkFixture(const NetworkFixture&) = delete;
    NetworkFixture& operator=(const NetworkFixture&) = delete;

    // A user on a server with a password; returns its object ID.
    ObjectId user(const std::string& server, const std::string& name, const std::string& password);
    // A workstation directory on this network (made when missing), now in use.
    std::string station(const std::string& name);
    // Logs the workstation in use in (attach and login); true on success.
    bool login(const std::string& server, const std::string& name, const std::string& password);
    std::string host(const std::string& rel) const { return dir / ("net/" + rel); }

    test::TempDir dir;
    Network net;
};

}  // namespace qb::netware::testing
