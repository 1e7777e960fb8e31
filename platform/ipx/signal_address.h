// The new-mail signal's wire forms: the workstation's 13-byte signal address
// file and the 4 data bytes sent to socket 0x8530.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/ipx/ipx.h"

namespace qb::ipx {

inline constexpr std::uint16_t kSignalSocket = 0x8530;
inline constexpr std::size_t kSignalAddressSize = 13;
inline constexpr std::size_t kSignalDataSize = 4;

struct SignalAddress {
    Network network{};
    Node node{};
    std::uint16_t reply_socket = 0;  // bytes 10-11, high byte first
    std::uint8_t tag = 0;            // byte 12
};

SignalAddress decode_signal_address(std::span<const std::uint8_t, kSignalAddressSize> bytes);
std::array<std::uint8_t, kSignalAddressSize> encode_signal_address(const SignalAddress& a);

// The packet data: note kind, bytes 10 and 11, byte 12.
std::array<std::uint8_t, kSignalDataSize> signal_data(std::uint8_t kind, const SignalAddress& a);

// Writes the address file at a host path (the workstation side; tools only).
bool write_signal_address(const std::string& host_path, const SignalAddress& a);

}  // namespace qb::ipx
