// What this process knows of the shell state and the binderies, re-read
// only when a file changed (a stat per question), so that every file
// operation can be checked against what the bindery says now.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/netware/bindery.h"
#include "platform/netware/network.h"
#include "platform/netware/rights.h"
#include "platform/netware/station.h"

namespace qb::netware {

// The workstation's state, current as of this call; nullptr without one.
const ShellState* current_shell();
// The network of the workstation; nullptr without one.
const Network* current_network();

// A server's bindery as it is now, with its rights index; nullptr when unreadable.
struct ServerView {
    Bindery bindery;
    RightsIndex index{bindery};
    explicit ServerView(Bindery b) : bindery(std::move(b)) {}
};
ServerView* server_view(std::string_view server);

// Where a host path of the network lies: its server, the trustee directory
// of the entry itself and of the directory holding it (a volume's root
// stands for itself); nullopt outside the network.
struct Place {
    std::string server;
    std::string self;
    std::string parent;
};
std::optional<Place> network_place(const std::string& host);

// The object this workstation's connection to a server is logged in as: 0
// when attached but not logged in, nullopt when not attached.
std::optional<ObjectId> connection_user(std::string_view server);

// The effective rights of this workstation's connection in a directory of a
// server: nullopt when not attached, 0 when attached but not logged in.
std::optional<std::uint8_t> connection_rights(std::string_view server, std::string_view directory);

// Forgets everything (after this process changed the state itself).
void forget_views();

}  // namespace qb::netware
