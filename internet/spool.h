// The Internet gateway's inbound spool: what the accept program takes from
// the mail server, waiting for the gateway's inbound program.
//
// Under gates\<g>:
//   spool\          accepted messages, complete, under names without extension
//   spool\tmp\      a message being accepted; renamed into spool when flushed
//   work\           the inbound program's files being written
//   held\           messages set aside whole, and HELD.LOG naming each with why
// The accept program, which runs as the mail server's user, makes spool and
// spool\tmp; the inbound program, run by the router, makes work and held.
//
// A spool file is an envelope, a blank line, and the message byte for byte
// as the mail server gave it:
//   Quillbay-Spool: 1
//   Sender: arthur@example.org        (empty for a delivery report)
//   Recipient: JSMITH @ QB            (one line a recipient)
//
//   <the message>
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::internet {

// Longest envelope read back.
inline constexpr std::size_t kMaxEnvelope = 64u << 10;

struct GatewayPlace {
    std::string root;  // the mail root
    std::string name;  // the gateway's directory name under gates
    std::string dir, in, in_parcels, public_dir;
    std::string spool, spool_temp, work, held;
};
// The places of a gateway directory (a DOS path <root>\gates\<g>); none
// when the path does not stand in a gates directory.
std::optional<GatewayPlace> gateway_place(std::string_view gateway_dir);

struct SpoolEnvelope {
    std::string sender;
    std::vector<std::string> recipients;
};
std::string envelope_text(const SpoolEnvelope& envelope);

struct SpoolFile {
    SpoolEnvelope envelope;
    std::size_t message_offset = 0;
};
// The envelope of a spool file's bytes; none when they do not begin with one.
std::optional<SpoolFile> parse_spool(std::string_view bytes);

}  // namespace qb::internet
