/*
 * Tests the IPX layer by sending real UDP datagrams over loopback and checking their bytes, and
 * tests the signal address codec on a fixed 13-byte file. The socket table and the QBSTATION
 * variable are shared by the whole process, so tests close the sockets they open and unset the
 * variable when done.
 */
#include "platform/ipx/ipx.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/ipx/signal_address.h"

namespace qb::ipx {
namespace {

// A UDP socket on loopback standing in for a workstation.
struct Station {
    int fd = -1;
    std::uint16_t port = 0;
    Station() {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        // The port was left at 0 for the bind, so the kernel picked one; it is read back here for
        // the sender to aim at.
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Station() { ::close(fd); }
    ssize_t receive(std::uint8_t* buf, std::size_t n) {
        // Waits at most two seconds, so a packet that never arrives gives -1 and a failed test
        // instead of a hang.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 2000) <= 0) return -1;
        return ::recv(fd, buf, n, 0);
    }
};

TEST(Ipx, InstalledOnlyOnAWorkstation) {
    ::unsetenv("QBSTATION");
    EXPECT_FALSE(installed());
    ::setenv("QBSTATION", "/tmp/somewhere", 1);
    EXPECT_TRUE(installed());
    ::unsetenv("QBSTATION");
}

TEST(Ipx, SocketTableAnswers) {
    EXPECT_EQ(open_socket(0x4001), kSocketOpened);
    EXPECT_EQ(open_socket(0x4001), kSocketAlreadyOpen);
    close_socket(0x4001);
    // Opening succeeds again only because the close freed the entry; the second close leaves the
    // table clean for other tests.
    EXPECT_EQ(open_socket(0x4001), kSocketOpened);
    close_socket(0x4001);
}

TEST(Ipx, LocalTargetNeedsAnEndpoint) {
    Node immediate{};
    Address to;
    // An all-zero node has no path, and neither does a node with an address but port 0. Both parts
    // are needed before a target is found.
    EXPECT_EQ(get_local_target(to, &immediate), kNoPath);
    to.node = node_of(0x7F000001, 0);
    EXPECT_EQ(get_local_target(to, &immediate), kNoPath);
    to.node = node_of(0x7F000001, 40000);
    EXPECT_EQ(get_local_target(to, &immediate), 0);
    // The immediate node is the destination itself, and address and port come back out of it in
    // host order.
    EXPECT_EQ(immediate, to.node);
    EXPECT_EQ(node_port(immediate), 40000);
    EXPECT_EQ(node_ipv4(immediate), 0x7F000001u);
}

TEST(Ipx, PacketCarriesHeaderAndDataInNetworkOrder) {
    Station station;
    // The sending socket must be open first; SendOnAClosedSocketFails shows the other case.
    ASSERT_EQ(open_socket(kSignalSocket), kSocketOpened);
    Header h;
    h.destination.network = {1, 2, 3, 4};
    h.destination.node = node_of(0x7F000001, station.port);
    h.destination.socket = kSignalSocket;
    const std::uint8_t data[4] = {5, 0x12, 0x34, 0x56};
    Ecb ecb;
    ecb.socket = kSignalSocket;
    ecb.immediate = h.destination.node;
    ecb.header = &h;
    ecb.data = data;
    send_packet(ecb);
    // in_use is already 0 when send_packet returns, so the header and data on this stack frame
    // need not outlive the call.
    EXPECT_EQ(ecb.in_use, 0);
    EXPECT_EQ(ecb.completion_code, 0);
    close_socket(kSignalSocket);

    std::uint8_t buf[64] = {};
    // 30 header bytes and 4 data bytes make 34, which is also the value expected in the length
    // field.
    ASSERT_EQ(station.receive(buf, sizeof buf), 34);
    EXPECT_EQ(buf[0], 0xFF);
    EXPECT_EQ(buf[3], 34);  // length, low byte of big-endian word
    EXPECT_EQ(buf[5], 0);   // packet type
    // Byte 6 starts the destination network {1, 2, 3, 4}. The six node bytes follow at 10, and the
    // socket 0x8530 is at 16-17, high byte first.
    EXPECT_EQ(buf[6], 1);
    EXPECT_EQ(buf[16], 0x85);
    EXPECT_EQ(buf[17], 0x30);
    Header back;
    std::uint16_t length = 0;
    ASSERT_TRUE(decode_header({buf, 34}, &back, &length));
    EXPECT_EQ(length, 34);
    EXPECT_EQ(back.destination.socket, kSignalSocket);
    EXPECT_EQ(back.destination.node, h.destination.node);
    EXPECT_EQ(buf[30], 5);
    EXPECT_EQ(buf[33], 0x56);
}

TEST(Ipx, SendOnAClosedSocketFails) {
    Header h;
    Ecb ecb;
    ecb.socket = 0x4444;
    ecb.header = &h;
    send_packet(ecb);
    // A failed send must also clear in_use, or a caller polling that field would wait for ever.
    // The error shows only in the completion code.
    EXPECT_EQ(ecb.in_use, 0);
    EXPECT_NE(ecb.completion_code, 0);
}

TEST(SignalAddressFile, RoundTripsAndFeedsTheData) {
    const std::uint8_t file[13] = {0, 0, 0, 9, 127, 0, 0, 1, 0x9C, 0x40, 0xAB, 0xCD, 0xEF};
    SignalAddress a = decode_signal_address(std::span<const std::uint8_t, 13>(file, 13));
    EXPECT_EQ(a.network[3], 9);
    EXPECT_EQ(node_port(a.node), 40000);
    EXPECT_EQ(a.reply_socket, 0xABCD);
    EXPECT_EQ(a.tag, 0xEF);
    auto bytes = encode_signal_address(a);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), file));
    auto data = signal_data(3, a);
    EXPECT_EQ(data, (std::array<std::uint8_t, 4>{3, 0xAB, 0xCD, 0xEF}));
}

}  // namespace
}  // namespace qb::ipx
