// One message as the router reads it: sender, recipients, attachments, and
// what the router would make of it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "router/reader.h"
#include "router/router.h"

namespace qb::queue {

struct Recipient {
    std::string text;         // the address as written
    bool parsed = true;       // false: no router can route it
    bool destination = true;  // false: no inbox or gateway "out" for it
};

struct Attachment {
    std::string name;                   // as the message lists it
    std::string path;                   // in the parcel directory; "" when no plain name
    std::optional<std::uint64_t> size;  // none: missing
};

struct Summary {
    bool indexed = false;  // false: not even the header block could be read
    std::string sender;    // the sender's address text, "" when none
    std::vector<Recipient> recipients;
    std::vector<Attachment> attachments;
    std::uint64_t size = 0;
    std::uint64_t body_offset = 0;
    std::vector<std::string> headers;  // the header block's lines, when asked for
    std::string problem;               // why the router would set it aside, "" when it would not
};

struct SummaryOptions {
    std::string parcel_dir;                  // "" leaves attachment files unchecked
    const router::Router* router = nullptr;  // set: destinations are looked up
    bool headers = false;
    bool router_reads = true;  // the router's rules apply: say what it would refuse
};

// Reads the message from the source (none: it could not be opened).
Summary summarise(std::unique_ptr<router::ByteSource> source, const SummaryOptions& options);
Summary summarise_file(const std::string& path, const SummaryOptions& options);

}  // namespace qb::queue
