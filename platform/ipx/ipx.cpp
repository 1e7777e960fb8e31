/*
 * Sends IPX packets as UDP datagrams and converts between the wire form and the structs.
 * open_socket puts a UDP descriptor into a process-wide table under the IPX socket number;
 * send_packet finds it there, so a socket must be opened first. The datagram goes to the endpoint
 * held in the block's immediate address, which get_local_target can supply, and not to the
 * destination in the header. Multi-byte fields are written high byte first. The table has no lock,
 * so callers must not use it from several threads at once.
 */
#include "platform/ipx/ipx.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "platform/dos/env.h"

namespace qb::ipx {
namespace {

// Open IPX sockets and the UDP socket serving each.
std::map<std::uint16_t, int>& sockets() {
    static std::map<std::uint16_t, int> table;
    return table;
}

constexpr std::size_t kSocketTableSize = 20;

std::uint16_t get16be(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
void put16be(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

// Writes 12 bytes: network at 0 to 3, node at 4 to 9, socket at 10 and 11. decode_at reads the
// same layout, so the two must change together.
void encode_address(const Address& a, std::uint8_t* out) {
    for (std::size_t i = 0; i < 4; ++i) out[i] = a.network[i];
    for (std::size_t i = 0; i < 6; ++i) out[4 + i] = a.node[i];
    put16be(out + 10, a.socket);
}

Address decode_at(const std::uint8_t* p) {
    Address a;
    for (std::size_t i = 0; i < 4; ++i) a.network[i] = p[i];
    for (std::size_t i = 0; i < 6; ++i) a.node[i] = p[4 + i];
    a.socket = get16be(p + 10);
    return a;
}

}  // namespace

bool installed() {
    auto station = dos::get_env("QBSTATION");
    return station && !station->empty();
}

std::uint8_t open_socket(std::uint16_t socket) {
    auto& table = sockets();
    // Tested before the size, so opening a socket twice gives kSocketAlreadyOpen even when the
    // table is full.
    if (table.count(socket) != 0) return kSocketAlreadyOpen;
    if (table.size() >= kSocketTableSize) return kSocketTableFull;
    // The descriptor is not bound, so the system picks the local UDP port at the first send and
    // the IPX number serves only as the key. Close-on-exec keeps it out of programs started later.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // A failure to get a descriptor is reported as a full table too.
    if (fd < 0) return kSocketTableFull;
    table[socket] = fd;
    return kSocketOpened;
}

void close_socket(std::uint16_t socket) {
    auto& table = sockets();
    auto it = table.find(socket);
    if (it == table.end()) return;
    ::close(it->second);
    table.erase(it);
}

// On kNoPath *immediate is left as it was.
std::uint8_t get_local_target(const Address& destination, Node* immediate) {
    // One flat UDP network: the route to a node is the node itself, when
    // it names a usable endpoint.
    if (node_ipv4(destination.node) == 0 || node_port(destination.node) == 0) return kNoPath;
    *immediate = destination.node;
    return 0;
}

// Completes before it returns. The completion code stays FFh when there is no header, the socket
// is not open, the data exceeds kMaxData or the datagram was not sent whole. Zero means that UDP
// took the packet, not that it arrived. in_use is cleared last, on failure too, so a caller
// waiting on it is released with the code already set.
void send_packet(Ecb& ecb) {
    ecb.in_use = 0xFF;
    ecb.completion_code = 0xFF;
    auto it = sockets().find(ecb.socket);
    if (ecb.header != nullptr && it != sockets().end() && ecb.data.size() <= kMaxData) {
        std::array<std::uint8_t, kHeaderSize + kMaxData> packet{};
        // At most 30 + 546 = 576, so the length fits 16 bits.
        auto length = static_cast<std::uint16_t>(kHeaderSize + ecb.data.size());
        encode_header(*ecb.header, length,
                      std::span<std::uint8_t, kHeaderSize>(packet.data(), kHeaderSize));
        for (std::size_t i = 0; i < ecb.data.size(); ++i) packet[kHeaderSize + i] = ecb.data[i];
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(node_ipv4(ecb.immediate));
        to.sin_port = htons(node_port(ecb.immediate));
        ssize_t sent = ::sendto(it->second, packet.data(), length, 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (sent == static_cast<ssize_t>(length)) ecb.completion_code = 0;
    }
    ecb.in_use = 0;
}

Address decode_address(std::span<const std::uint8_t, 12> bytes) {
    return decode_at(bytes.data());
}

// Fills all 30 bytes: checksum at 0, length at 2, control and type at 4 and 5, destination at 6 to
// 17, source at 18 to 29. The length counts header and data together.
void encode_header(const Header& h, std::uint16_t length,
                   std::span<std::uint8_t, kHeaderSize> out) {
    std::uint8_t* p = out.data();
    put16be(p, 0xFFFF);  // no checksum
    put16be(p + 2, length);
    p[4] = h.transport_control;
    p[5] = h.packet_type;
    encode_address(h.destination, p + 6);
    encode_address(h.source, p + 18);
}

bool decode_header(std::span<const std::uint8_t> packet, Header* h, std::uint16_t* length) {
    // Too short for a header: the outputs are not touched.
    if (packet.size() < kHeaderSize) return false;
    const std::uint8_t* p = packet.data();
    *length = get16be(p + 2);
    h->transport_control = p[4];
    h->packet_type = p[5];
    h->destination = decode_at(p + 6);
    h->source = decode_at(p + 18);
    return true;
}

// The address goes in high byte first, then the port: 0x01020304 with port 0x0506 gives the bytes
// 01 02 03 04 05 06. node_ipv4 and node_port undo this.
Node node_of(std::uint32_t ipv4, std::uint16_t port) {
    Node n{};
    for (std::size_t i = 0; i < 4; ++i) n[i] = static_cast<std::uint8_t>(ipv4 >> (24 - 8 * i));
    put16be(n.data() + 4, port);
    return n;
}

std::uint32_t node_ipv4(const Node& n) {
    // Widened before the shift, as a first byte of 80h or more moved up by 24 would not fit a
    // signed int.
    return static_cast<std::uint32_t>(n[0]) << 24 | static_cast<std::uint32_t>(n[1]) << 16 |
           static_cast<std::uint32_t>(n[2]) << 8 | n[3];
}

std::uint16_t node_port(const Node& n) {
    return get16be(n.data() + 4);
}

}  // namespace qb::ipx
