// What every part of the router shares: settings, the event log, the mail
// root and the source list, and the generator behind the unique names.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "router/events.h"

namespace qb::router {

struct Settings {
    bool once = false;
    bool gateway_mode = false;
    bool quiet = false;
    int pause_seconds = 60;
    std::string log_path;  // empty: no log
    std::string program_name;
};

enum SourceKind : std::uint8_t { kSendQueue = 0, kGateway = 1 };

struct SourceEntry {
    SourceKind kind = kSendQueue;
    bool has_program = false;
    std::string name;  // lower case, at most 8 characters
};

struct Router {
    Settings settings;
    EventLog log;
    std::string root;                  // "c:\...", lower case
    std::vector<SourceEntry> sources;  // send queue first, then gateways
    std::minstd_rand random;

    // The gateway entry named like the workgroup, or null.
    const SourceEntry* find_gateway(std::string_view workgroup) const;
    // root + "\" + each part.
    std::string path(std::initializer_list<std::string_view> parts) const;
};

}  // namespace qb::router
