/*
 * Works out the paths of a gateway's inbound mail from its directory, and writes and reads the
 * envelope that heads a spool file. envelope_text and parse_spool share the line prefixes below,
 * so a change to one of them affects both directions and the files already waiting in the spool.
 * No state is kept between calls.
 */
#include "internet/spool.h"

#include "mailtree/mailtree.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::internet {
namespace {

constexpr std::string_view kMagic = "Quillbay-Spool: 1";
constexpr std::string_view kSender = "Sender: ";
constexpr std::string_view kRecipient = "Recipient: ";

// A directory path without a separator at its end (a drive's root keeps it).
std::string without_separator(std::string dir) {
    while (dir.size() > 1 && dos::is_separator(dir.back()) && dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

}  // namespace

std::optional<GatewayPlace> gateway_place(std::string_view gateway_dir) {
    auto full = dos::full_path(gateway_dir);
    if (!full) return std::nullopt;
    // The path is taken apart from its end: C:\mail\gates\inet gives the name inet, then gates,
    // then the root C:\mail. The middle part must be the gates directory, in any case of letters.
    const auto [gates_dir, name] = dos::split_dir_name(without_separator(*full));
    const auto [root, gates] = dos::split_dir_name(without_separator(gates_dir));
    if (name.empty() || !dos::same_name(gates, mailtree::kGates) || root.empty())
        return std::nullopt;
    GatewayPlace p;
    p.root = without_separator(root);
    p.name = name;
    const mailtree::GatewayDirs dirs = mailtree::gateway(p.root, name);
    p.dir = without_separator(*full);
    p.in = dirs.in;
    p.in_parcels = dirs.in_parcels;
    p.public_dir = dirs.public_dir;
    p.spool = dos::join_path(p.dir, mailtree::kGatewaySpool);
    p.spool_temp = dos::join_path(p.spool, mailtree::kGatewaySpoolTemp);
    p.work = dos::join_path(p.dir, mailtree::kGatewayWork);
    p.held = dos::join_path(p.dir, mailtree::kGatewayHeld);
    return p;
}

// The values are written as given, so each must be free of line breaks to be read back as one
// line.
std::string envelope_text(const SpoolEnvelope& envelope) {
    std::string out(kMagic);
    out.append("\n").append(kSender).append(envelope.sender).append("\n");
    for (const std::string& r : envelope.recipients) out.append(kRecipient).append(r).append("\n");
    return out + "\n";
}

std::optional<SpoolFile> parse_spool(std::string_view bytes) {
    // The blank line that ends the envelope must lie within this prefix, so a large message is
    // never searched through.
    const std::string_view head = bytes.substr(0, kMaxEnvelope);
    const std::size_t end = head.find("\n\n");
    if (end == std::string_view::npos) return std::nullopt;
    SpoolFile out;
    out.message_offset = end + 2;
    // The last line keeps its newline, so the find in the loop always succeeds. For
    // "Quillbay-Spool: 1\nSender: \n\nHi", end is 26, rest has 27 characters and the message
    // starts at 28.
    std::string_view rest = head.substr(0, end + 1);
    bool first = true;
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol + 1);
        if (first) {
            if (line != kMagic) return std::nullopt;
            first = false;
        } else if (line.starts_with(kSender)) {
            out.envelope.sender = line.substr(kSender.size());
        } else if (line.starts_with(kRecipient)) {
            out.envelope.recipients.emplace_back(line.substr(kRecipient.size()));
        } else {
            // One unknown line makes the whole envelope invalid. An envelope without recipients is
            // not refused here.
            return std::nullopt;
        }
    }
    return out;
}

}  // namespace qb::internet
