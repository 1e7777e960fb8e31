// Listens for new-mail signals (IPX socket 0x8530 over UDP) and prints one
// line per signal. For the demo and the tests.
//
//   ipxlisten [--host A.B.C.D] [--port N] [--address-file PATH]
//             [--reply HHHH] [--tag HH] [--count N] [--timeout SECONDS]
//
// --address-file writes the workstation's 13-byte signal address file (host
// path) naming this listener; --reply and --tag fill its bytes 10-11 and 12.
// Ends after --count signals (exit 0) or --timeout seconds without one (exit 2).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ipx/ipx.h"
#include "platform/ipx/signal_address.h"

namespace {

// Negative count means no limit and negative timeout means wait for ever. Port 0 leaves the choice
// of a free port to the kernel.
struct Options {
    std::string host = "127.0.0.1";
    unsigned port = 0;
    std::string address_file;
    unsigned reply = 0;
    unsigned tag = 0;
    long count = -1;
    int timeout = -1;
};

// Takes arguments strictly in pairs, so each option needs a value. Numbers go through strtoul or
// strtol without an end pointer: text without digits reads as 0. Reply and tag are read as
// hexadecimal, the rest as decimal.
bool parse(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string k = argv[i];
        const char* v = argv[i + 1];
        if (k == "--host")
            o->host = v;
        else if (k == "--port")
            o->port = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (k == "--address-file")
            o->address_file = v;
        else if (k == "--reply")
            o->reply = static_cast<unsigned>(std::strtoul(v, nullptr, 16));
        else if (k == "--tag")
            o->tag = static_cast<unsigned>(std::strtoul(v, nullptr, 16));
        else if (k == "--count")
            o->count = std::strtol(v, nullptr, 10);
        else if (k == "--timeout")
            o->timeout = static_cast<int>(std::strtol(v, nullptr, 10));
        else
            return false;
    }
    // The loop stops before a last option that has no value, and the parity test catches it:
    // "ipxlisten --port 9 --tag" has argc 4, which is even, so it is refused. The ranges are
    // checked here because main narrows these values to 16 and 8 bits.
    return argc % 2 == 1 && o->port <= 0xFFFF && o->reply <= 0xFFFF && o->tag <= 0xFF;
}

// Returns a bound UDP socket that the caller owns, or -1 with nothing left open. The host must be
// a dotted IPv4 address, since inet_pton resolves no names.
int bind_socket(const Options& o, sockaddr_in* bound) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(o.port));
    if (inet_pton(AF_INET, o.host.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    // Reads the address back because with port 0 the real port is known only after the bind; main
    // puts it into the address file and the first output line.
    socklen_t len = sizeof *bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(bound), &len);
    return fd;
}

// Prints one packet; true when it was a new-mail signal.
bool report(const std::uint8_t* packet, std::size_t size) {
    bool signal = false;
    qb::ipx::Header h;
    std::uint16_t length = 0;
    // The length field in the header must match the datagram size exactly, so a cut or padded
    // packet is ignored. The length is compared only after the header has decoded.
    if (!qb::ipx::decode_header({packet, size}, &h, &length) || length != size) {
        std::printf("ignored: not an IPX packet (%zu bytes)\n", size);
    } else if (h.destination.socket != qb::ipx::kSignalSocket || size != qb::ipx::kHeaderSize + 4) {
        std::printf("ignored: socket %04X, %zu data bytes\n", h.destination.socket,
                    size - qb::ipx::kHeaderSize);
    } else {
        // The four bytes are in the order signal_data builds them: kind, reply socket high byte,
        // reply socket low byte, tag.
        const std::uint8_t* d = packet + qb::ipx::kHeaderSize;
        std::printf("signal: kind %u, data %02X %02X %02X\n", d[0], d[1], d[2], d[3]);
        signal = true;
    }
    std::fflush(stdout);
    return signal;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: ipxlisten [--host A.B.C.D] [--port N] [--address-file PATH]"
                     " [--reply HHHH] [--tag HH] [--count N] [--timeout SECONDS]\n");
        return 1;
    }
    sockaddr_in bound{};
    int fd = bind_socket(o, &bound);
    if (fd < 0) {
        std::perror("ipxlisten: bind");
        return 1;
    }
    qb::ipx::SignalAddress sa;
    // node_of takes address and port in host byte order, hence the conversions. This must follow
    // the bind, or the file would name port 0. The network number stays zero.
    sa.node = qb::ipx::node_of(ntohl(bound.sin_addr.s_addr), ntohs(bound.sin_port));
    sa.reply_socket = static_cast<std::uint16_t>(o.reply);
    sa.tag = static_cast<std::uint8_t>(o.tag);
    if (!o.address_file.empty() && !qb::ipx::write_signal_address(o.address_file, sa)) {
        std::perror("ipxlisten: address file");
        return 1;
    }
    // Printed after the address file is written and flushed at once, so a script that waits for
    // this line can rely on the file and the port.
    std::printf("listening on %s:%u\n", o.host.c_str(), ntohs(bound.sin_port));
    std::fflush(stdout);
    // Only real signals advance the counter; ignored packets do not. A count of 0 ends at once
    // with exit code 0.
    for (long seen = 0; o.count < 0 || seen < o.count;) {
        pollfd p{fd, POLLIN, 0};
        // poll wants milliseconds, so 5 seconds become 5000. A failed poll ends the program with 2
        // just as a timeout does.
        if (::poll(&p, 1, o.timeout < 0 ? -1 : o.timeout * 1000) <= 0) return 2;
        std::array<std::uint8_t, qb::ipx::kHeaderSize + qb::ipx::kMaxData> buf{};
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n >= 0 && report(buf.data(), static_cast<std::size_t>(n))) ++seen;
    }
    return 0;
}
