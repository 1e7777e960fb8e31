/*
 * Sends the new-mail packet for a delivered note. notify opens the signal socket, reads the
 * workstation's address from a file beside the user directory and, if that works, sends one packet
 * and waits for it. Failures end quietly, because the note is already delivered.
 */
#include "inbound/signal.h"

#include <array>

#include "core/errors.h"
#include "core/files.h"
#include "mailtree/mailtree.h"
#include "platform/ipx/ipx.h"
#include "platform/ipx/signal_address.h"

namespace qb::inbound {
namespace {

// Reads the 13-byte address file; false when it is missing or short.
bool read_signal_address(const std::string& path, ipx::SignalAddress* out) {
    std::array<std::uint8_t, ipx::kSignalAddressSize> bytes{};
    core::File file;
    try {
        file = core::open_read(path);
        core::read_exact(file, bytes.data(), bytes.size());
        core::close_file(file);
    } catch (const core::Raised&) {
        core::close_file(file);
        return false;
    }
    *out = ipx::decode_signal_address(bytes);
    return true;
}

void send_signal(const ipx::SignalAddress& to, std::uint8_t kind) {
    ipx::Address destination{to.network, to.node, to.reply_socket};
    ipx::Node immediate{};
    if (ipx::get_local_target(destination, &immediate) != 0) return;
    ipx::Header header;
    header.packet_type = 0;
    // The route was looked up with the reply socket, but the packet itself goes to the signal
    // socket.
    header.destination = {to.network, to.node, ipx::kSignalSocket};
    auto data = ipx::signal_data(kind, to);
    ipx::Ecb ecb;
    ecb.socket = ipx::kSignalSocket;
    ecb.immediate = immediate;
    ecb.header = &header;
    ecb.data = data;
    ipx::send_packet(ecb);
    // The driver still uses ecb, header and data, which are locals, so returning earlier would
    // leave it with dead stack memory.
    while (ecb.in_use != 0) {
        // the driver clears in_use when the send completes
    }
}

}  // namespace

void notify(const RunRecord& run) {
    if (!ipx::installed()) return;
    // Only a full socket table stops the signal; other results of the open go on.
    if (ipx::open_socket(ipx::kSignalSocket) == ipx::kSocketTableFull) return;
    ipx::SignalAddress to;
    if (read_signal_address(mailtree::signal_file_beside(run.user_dir), &to))
        send_signal(to, run.note_kind);
    ipx::close_socket(ipx::kSignalSocket);
}

}  // namespace qb::inbound
