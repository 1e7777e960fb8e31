// Internet messages into SMF: one message, parsed with GMime, becomes one
// SMF message for the router with its text part as the body and every
// other part as a parcel file under a safe DOS name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internet/settings.h"

namespace qb::internet {

// A mailbox of a header or the envelope, UTF-8.
struct Mailbox {
    std::string name;     // display name, may be empty
    std::string address;  // local@domain
};

struct InboundEnvelope {
    // The Quillbay recipients as the router reads them ("JSMITH @ QB").
    std::vector<std::string> recipients;
    // The envelope sender; stands in when the message has no From.
    Mailbox sender;
    // The SMF address text of an Internet mailbox, code page 437, one line;
    // empty when it has none.
    std::function<std::string(const Mailbox&)> smf_address;
    // The same for the sender (From, else the envelope's); smf_address when
    // not set.
    std::function<std::string(const Mailbox&)> smf_sender;
};

struct ParcelFile {
    std::string parcel_name;  // unique among the parcel directory's files
    std::string shown_name;   // the name the user sees
    std::string date;         // SMF date
    std::string bytes;        // the decoded content
};

struct InboundMessage {
    std::string text;  // the whole SMF file
    std::vector<ParcelFile> parcels;
};

// A converted message, or why it is set aside (message empty).
struct InboundResult {
    std::optional<InboundMessage> message;
    std::string set_aside;
};

// Whether a parcel name is in use already (compared without regard to case).
using NameTaken = std::function<bool(std::string_view)>;

// The conversion. Every header line written is shorter than the SMF
// reader's 527 bytes and holds no CR or LF from the message; no header is
// written empty. A message over a limit is set aside whole.
InboundResult convert_message(std::string_view bytes, const InboundEnvelope& envelope,
                              const Limits& limits, const NameTaken& taken);

}  // namespace qb::internet
