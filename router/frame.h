// The program frame: command line, mail root, gateway discovery, the
// routing cycle and the pause.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "router/router.h"

namespace qb::router {

// Settings from the arguments (without the program name); none on a usage error.
std::optional<Settings> parse_command_line(const std::vector<std::string>& args);
// The -s value as the router reads it: a 16-bit decimal, 0 when not a number.
int pause_value(const std::string& text);

// Finds the mail root from MAIL or MV; raises the fatal events.
void find_mail_root(Router& router);
// The same from a value written as MAIL is (tools that take the root as an option).
void find_mail_root(Router& router, const std::string& value);
// The source list: the gateways under "gates", then the send queue in front.
void discover_sources(Router& router);

// The whole program; returns its exit code.
int run_router(int argc, char** argv);

}  // namespace qb::router
