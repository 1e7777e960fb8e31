// The server's side of a connection: a record per connection in the
// server's directory, named by a random token the workstation holds. The
// server, not the workstation, says who a connection is logged in as.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"
#include "platform/netware/network.h"
#include "platform/netware/secret.h"

namespace qb::netware {

struct ConnectionRecord {
    int station = 0;
    ObjectId user = 0;  // 0 while attached but not logged in
};

std::string encode_connection(const ConnectionRecord& r);
std::optional<ConnectionRecord> decode_connection(std::string_view text);

// Opens a connection for a station; the token names it.
dos::Result<std::string> server_attach(const Network& net, std::string_view server, int station);
std::optional<ConnectionRecord> server_connection(const Network& net, std::string_view server,
                                                  std::string_view token);
void server_detach(const Network& net, std::string_view server, std::string_view token);

// The login exchange. begin hands out the challenge for a user name; finish
// checks the proof and on success gives the connection a new token, logged
// in as that user (the old token is void either way).
Challenge server_begin_login(const Network& net, std::string_view server, std::string_view user);
std::optional<std::string> server_finish_login(const Network& net, std::string_view server,
                                               std::string_view token, std::string_view user,
                                               const Challenge& c, const Proof& proof);

// What a proof is bound to: the server, the user and the connection.
std::string login_context(std::string_view server, std::string_view user, std::string_view token);

}  // namespace qb::netware
