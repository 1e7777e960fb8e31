// IPX driver over UDP. A packet is one UDP datagram holding the 30-byte IPX
// header and the data; a node address is an IPv4 address and a UDP port
// (4 + 2 bytes, network byte order). The driver is "loaded" only on a
// workstation (QBSTATION set).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qb::ipx {

using Network = std::array<std::uint8_t, 4>;
using Node = std::array<std::uint8_t, 6>;

inline constexpr std::size_t kHeaderSize = 30;
inline constexpr std::size_t kMaxData = 546;

// Driver answers in AL.
inline constexpr std::uint8_t kSocketOpened = 0x00;
inline constexpr std::uint8_t kSocketAlreadyOpen = 0xFF;
inline constexpr std::uint8_t kSocketTableFull = 0xFE;
inline constexpr std::uint8_t kNoPath = 0xFA;

// A full IPX address: network, node and socket (the 12-byte form).
struct Address {
    Network network{};
    Node node{};
    std::uint16_t socket = 0;  // host order; sent high byte first
};

// The IPX header fields a sender fills; checksum and length are set on send.
struct Header {
    std::uint8_t transport_control = 0;
    std::uint8_t packet_type = 0;
    Address destination;
    Address source;
};

// Event control block with two fragments: the header and the data.
struct Ecb {
    volatile std::uint8_t in_use = 0;
    std::uint8_t completion_code = 0;
    std::uint16_t socket = 0;
    Node immediate{};
    Header* header = nullptr;
    std::span<const std::uint8_t> data;
};

// INT 2Fh AX=7A00h: is the driver there.
bool installed();

// BX=0: open a socket (AL = 0, FFh already open, FEh table full).
std::uint8_t open_socket(std::uint16_t socket);
// BX=1.
void close_socket(std::uint16_t socket);
// BX=2: the immediate address for a destination; AL = 0 on success.
std::uint8_t get_local_target(const Address& destination, Node* immediate);
// BX=3: sends the block; in_use is cleared when the send completes.
void send_packet(Ecb& ecb);

// Codecs for the wire forms.
Address decode_address(std::span<const std::uint8_t, 12> bytes);
void encode_header(const Header& h, std::uint16_t length, std::span<std::uint8_t, kHeaderSize> out);
bool decode_header(std::span<const std::uint8_t> packet, Header* h, std::uint16_t* length);

// Node address of a UDP endpoint and back (IPv4 host-order value, port).
Node node_of(std::uint32_t ipv4, std::uint16_t port);
std::uint32_t node_ipv4(const Node& n);
std::uint16_t node_port(const Node& n);

}  // namespace qb::ipx
