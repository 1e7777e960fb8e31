/*
 * Keeps one short text record per connection in a file chosen by server name and random token, and
 * runs the server half of the login on top of it. Attaching writes a record with user 0. Beginning
 * a login stores nothing, so the caller has to carry the challenge over to the finish step.
 * Finishing removes the old record whatever the outcome and writes a logged-in one under a new
 * token, which the caller must use from then on.
 */
#include "platform/netware/server.h"

#include <unistd.h>

#include <charconv>

#include "platform/dos/split.h"
#include "platform/netware/store.h"

namespace qb::netware {

std::string encode_connection(const ConnectionRecord& r) {
    return "QBCONN 1\nstation " + std::to_string(r.station) + "\nuser " +
           mail_directory_name(r.user) + "\n";
}

std::optional<ConnectionRecord> decode_connection(std::string_view text) {
    const auto lines = dos::detail::split_at(text, "\n");
    if (lines.size() != 3 || lines[0] != "QBCONN 1") return std::nullopt;
    ConnectionRecord r;
    auto field = [&](const std::string& line, std::string_view key, auto* out, int base) {
        // The value may have 1 to 11 characters after the key and one space. For "station 12" the
        // key is 7 long, the space sits at index 7 and the digits start at index 8.
        if (line.size() <= key.size() + 1 || line.size() > key.size() + 12 ||
            line.compare(0, key.size(), key) != 0 || line[key.size()] != ' ')
            return false;
        const char* b = line.data() + key.size() + 1;
        const char* e = line.data() + line.size();
        auto [p, ec] = std::from_chars(b, e, *out, base);
        // Parsing has to stop exactly at the end of the line, so "12x" is refused along with
        // values that overflow the field.
        return ec == std::errc() && p == e;
    };
    if (!field(lines[1], "station", &r.station, 10) || !field(lines[2], "user", &r.user, 16))
        return std::nullopt;
    return r;
}

dos::Result<std::string> server_attach(const Network& net, std::string_view server, int station) {
    const std::string token = random_hex(16);
    const std::string path = net.connection_path(server, token);
    if (path.empty()) return dos::fail<std::string>(dos::kPathNotFound);
    if (const dos::Error e = write_whole(path, encode_connection({station, 0})); e != dos::kOk)
        return dos::fail<std::string>(e);
    return token;
}

std::optional<ConnectionRecord> server_connection(const Network& net, std::string_view server,
                                                  std::string_view token) {
    const std::string path = net.connection_path(server, token);
    if (path.empty()) return std::nullopt;
    auto text = read_whole(path, 256);
    return text ? decode_connection(*text) : std::nullopt;
}

void server_detach(const Network& net, std::string_view server, std::string_view token) {
    const std::string path = net.connection_path(server, token);
    if (!path.empty()) ::unlink(path.c_str());
}

// Both sides must build the same bytes or the signature fails. FS1, ALICE and token AB12 give
// "QBLOGIN|FS1|ALICE|AB12".
std::string login_context(std::string_view server, std::string_view user, std::string_view token) {
    std::string c = "QBLOGIN|";
    c += server;
    c += '|';
    c += user;
    c += '|';
    c += token;
    return c;
}

Challenge server_begin_login(const Network& net, std::string_view server, std::string_view user) {
    auto b = net.bindery(server);
    // A missing bindery and an unknown name both end as a null user, which make_challenge still
    // answers.
    const Object* u = b ? b->find(user, kTypeUser) : nullptr;
    return make_challenge(u, server);
}

std::optional<std::string> server_finish_login(const Network& net, std::string_view server,
                                               std::string_view token, std::string_view user,
                                               const Challenge& c, const Proof& proof) {
    auto b = net.bindery(server);
    // Read before the detach below, which unlinks this very record. The detach comes ahead of the
    // checks, so a token serves for one attempt only.
    auto conn = server_connection(net, server, token);
    const Object* u = b ? b->find(user, kTypeUser) : nullptr;
    server_detach(net, server, token);
    // An object without a verifier (a fresh SUPERVISOR) cannot log in at all.
    if (!conn || !u || !u->password ||
        !check_proof(*u->password, c, login_context(server, u->name, token), proof))
        return std::nullopt;
    const std::string fresh = random_hex(16);
    // The station number carries over from the old record; only the user changes.
    conn->user = u->id;
    if (write_whole(net.connection_path(server, fresh), encode_connection(*conn)) != dos::kOk)
        return std::nullopt;
    return fresh;
}

}  // namespace qb::netware
