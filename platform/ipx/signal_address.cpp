/*
 * Converts a signal address between its struct and its 13 bytes: network in bytes 0-3, node in
 * 4-9, then reply socket and tag. Decoding and encoding mirror each other, so a change of layout
 * must be made in both. The packet data repeats the last three bytes behind the note kind.
 */
#include "platform/ipx/signal_address.h"

#include <cstdio>

namespace qb::ipx {

SignalAddress decode_signal_address(std::span<const std::uint8_t, kSignalAddressSize> bytes) {
    SignalAddress a;
    for (std::size_t i = 0; i < 4; ++i) a.network[i] = bytes[i];
    for (std::size_t i = 0; i < 6; ++i) a.node[i] = bytes[4 + i];
    a.reply_socket = static_cast<std::uint16_t>(bytes[10] << 8 | bytes[11]);
    a.tag = bytes[12];
    return a;
}

std::array<std::uint8_t, kSignalAddressSize> encode_signal_address(const SignalAddress& a) {
    std::array<std::uint8_t, kSignalAddressSize> out{};
    for (std::size_t i = 0; i < 4; ++i) out[i] = a.network[i];
    for (std::size_t i = 0; i < 6; ++i) out[4 + i] = a.node[i];
    out[10] = static_cast<std::uint8_t>(a.reply_socket >> 8);
    out[11] = static_cast<std::uint8_t>(a.reply_socket);
    out[12] = a.tag;
    return out;
}

std::array<std::uint8_t, kSignalDataSize> signal_data(std::uint8_t kind, const SignalAddress& a) {
    return {kind, static_cast<std::uint8_t>(a.reply_socket >> 8),
            static_cast<std::uint8_t>(a.reply_socket), a.tag};
}

bool write_signal_address(const std::string& host_path, const SignalAddress& a) {
    std::FILE* f = std::fopen(host_path.c_str(), "wb");
    if (f == nullptr) return false;
    auto bytes = encode_signal_address(a);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // too, because buffered bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

}  // namespace qb::ipx
