/*
 * Builds a two-server network inside a temporary directory and switches workstations by changing
 * QBSTATION, calling install_network() after each change.
 */
#include "platform/netware/tests/network_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/netware/drive.h"
#include "platform/netware/shell.h"

namespace qb::netware::testing {

// dir is declared before net, so the directory exists when net takes its path and is removed only
// after net is gone.
NetworkFixture::NetworkFixture() : net(dir / "net") {
    setenv("QB_NOSYNC", "1", 1);
    net.create();
    net.add_server("FS1");
    net.add_server("FS2");
}

NetworkFixture::~NetworkFixture() {
    unsetenv("QBSTATION");
    install_network();
}

ObjectId NetworkFixture::user(const std::string& server, const std::string& name,
                              const std::string& password) {
    net.add_user(server, name, Secret(password));
    const auto b = net.bindery(server);
    const Object* o = b ? b->find(name, kTypeUser) : nullptr;
    // 0 means that the bindery was unreadable or holds no such user.
    return o ? o->id : 0;
}

std::string NetworkFixture::station(const std::string& name) {
    const std::string path = dir / name;
    std::filesystem::create_directories(path);
    setenv("QBSTATION", path.c_str(), 1);
    // Joins only when the directory has no shell file, so returning to an earlier workstation
    // keeps its state.
    if (!std::filesystem::exists(shell_path(path))) join_network(net.root());
    install_network();
    return path;
}

bool NetworkFixture::login(const std::string& server, const std::string& name,
                           const std::string& password) {
    return shell().attach_login(server, name, Secret(password)) == dos::kOk;
}

}  // namespace qb::netware::testing
