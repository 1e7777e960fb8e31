// The network half of a workstation's shell, kept in QBSTATION/netshell so
// that it outlasts each program: which network the workstation is on, its
// station number, 8 connection slots and the preferred connection.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::netware {

inline constexpr int kSlots = 8;

struct Slot {
    std::string server;  // "" when free
    std::string token;   // names the connection on the server
    bool operator==(const Slot&) const = default;
};

struct ShellState {
    std::string network;  // host directory of the network
    int station = 0;
    int preferred = 0;  // 1..8, 0 when none
    std::array<Slot, kSlots> slots;
    bool operator==(const ShellState&) const = default;
};

std::string encode_shell(const ShellState& s);
std::optional<ShellState> decode_shell(std::string_view text);

// The workstation directory (QBSTATION), "" without one.
std::string station_dir();
std::string shell_path(const std::string& station);

// The state of this workstation; nullopt without a workstation or network.
std::optional<ShellState> load_shell();
// Changes the state under the workstation's lock.
dos::Error update_shell(const std::function<dos::Error(ShellState&)>& fn);

// Puts this workstation on a network (qbnet's "join").
dos::Error join_network(const std::string& network);

}  // namespace qb::netware
