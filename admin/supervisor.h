// Supervisor access to a server and the offer to attach to it, as the
// installation tools check a place on another server before they trust
// what they find there.
#pragma once
#include <string>
#include <string_view>

namespace qb::admin {

// The "server" of a canonical path on a local drive is its drive ("C:").
bool is_local_server(std::string_view server);
// The home server, or a local drive when the data directory is local too.
bool is_home_server(std::string_view server);
// A local drive always; a server when the workstation's connection to it
// has a bindery access level of at least 3 in both nibbles.
bool supervisor_access(const std::string& server);

// The question, "(Y/N) ", and the answer: keys already waiting are dropped,
// keys other than Y and N are ignored, the answer is shown upper-cased and
// the line ended.
bool ask_yes_no(std::string_view question);

// "ATTACH " and the server on the console, then the home server's ATTACH
// for it. Its result is not looked at: the caller checks the access again.
void run_attach(const std::string& server);

}  // namespace qb::admin
