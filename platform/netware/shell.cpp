/*
 * Answers a program's questions about its servers and carries out attach, login and detach. The
 * Shell object has no data of its own: reads go through current_shell() and the server views, and
 * changes to the slots go through update_shell, which drops the cached views afterwards. A server
 * must hold a slot before login can use it, and login then swaps the slot's token for the one the
 * server returns. Slot numbers are 1 to 8 for callers and 0 to 7 in the array, with 0 meaning
 * none.
 */
#include "platform/netware/shell.h"

#include <cctype>

#include "platform/dos/drive.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/split.h"
#include "platform/netware/server.h"
#include "platform/netware/view.h"

namespace qb::netware {
namespace {

// An invalid name turns into "", which is also how a free slot looks. Callers therefore test for
// an empty name before they compare it with slots.
std::string upper_name(std::string_view server) {
    return netware::object_name(server).value_or("");
}

// Frees the slot of a server and closes its connection on the server.
void drop_slot(std::string_view server) {
    const Network* net = current_network();
    if (!net) return;
    const Network copy = *net;
    update_shell([&](ShellState& s) -> dos::Error {
        for (int i = 0; i < kSlots; ++i)
            if (s.slots[i].server == server) {
                server_detach(copy, server, s.slots[i].token);
                s.slots[i] = {};
                // The index is one less than the slot number: dropping index 2 clears a preferred
                // value of 3. Otherwise the preferred connection would point at a free slot.
                if (s.preferred == i + 1) s.preferred = 0;
            }
        return dos::kOk;
    });
}

}  // namespace

const Shell& shell() {
    static const Shell s;
    return s;
}

bool Shell::present() const {
    return current_shell() != nullptr && current_network()->valid();
}

int Shell::station_number() const {
    const ShellState* s = current_shell();
    return s ? s->station : 0;
}

std::string Shell::slot_server(int slot) const {
    const ShellState* s = current_shell();
    if (!s || slot < 1 || slot > kSlots) return "";
    return s->slots[slot - 1].server;
}

int Shell::slot_of(std::string_view server) const {
    const ShellState* s = current_shell();
    const std::string name = upper_name(server);
    // Without the empty test, an invalid name would match the first free slot and be reported as
    // attached.
    if (!s || name.empty()) return 0;
    for (int i = 0; i < kSlots; ++i)
        if (s->slots[i].server == name) return i + 1;
    return 0;
}

int Shell::preferred() const {
    const ShellState* s = current_shell();
    return s ? s->preferred : 0;
}

dos::Error Shell::set_preferred(int slot) const {
    if (slot < 0 || slot > kSlots) return dos::kInvalidFunction;
    return update_shell([&](ShellState& s) -> dos::Error {
        // Checked inside the update, against the state being changed. An error here leaves the
        // saved state alone; slot 0 skips the test and clears the preference.
        if (slot != 0 && s.slots[slot - 1].server.empty()) return dos::kInvalidFunction;
        s.preferred = slot;
        return dos::kOk;
    });
}

std::string Shell::default_server() const {
    const ShellState* s = current_shell();
    if (!s) return "";
    // The state file may name a preferred slot that is free, since decoding checks only its range.
    // In that case the first filled slot is used.
    if (s->preferred != 0 && !s->slots[s->preferred - 1].server.empty())
        return s->slots[s->preferred - 1].server;
    for (const auto& slot : s->slots)
        if (!slot.server.empty()) return slot.server;
    return "";
}

std::string Shell::user_name(std::string_view server) const {
    const auto user = connection_user(server);
    // User 0 means attached but not logged in, so the name stays empty then too.
    ServerView* v = user && *user ? server_view(server) : nullptr;
    const Object* o = v ? v->bindery.find(*user) : nullptr;
    return o ? o->name : "";
}

bool Shell::server_version_3(std::string_view server) const {
    // Holding a slot is the whole test; no version is asked of the server.
    return slot_of(server) != 0;
}

bool Shell::is_supervisor(std::string_view server) const {
    const auto user = connection_user(server);
    ServerView* v = user && *user ? server_view(server) : nullptr;
    const Object* o = v ? v->bindery.find(*user) : nullptr;
    if (!o) return false;
    const std::uint8_t level =
        is_supervisor_equivalent(v->bindery, o->id) ? kLevelSupervisor : o->level;
    // The low and the high nibble must each reach 3. A level of 0x33 passes, while 0x31 fails on
    // its low nibble.
    return (level & 0x0F) >= 3 && (level >> 4) >= 3;
}

std::optional<ObjectInfo> Shell::object_name(std::string_view server, ObjectId id) const {
    const auto user = connection_user(server);
    ServerView* v = user && *user ? server_view(server) : nullptr;
    const Object* o = v ? v->bindery.find(id) : nullptr;
    if (!o) return std::nullopt;
    return ObjectInfo{o->name, o->type};
}

std::uint8_t Shell::effective_rights(std::string_view dos_path) const {
    auto t = dos::resolve(dos_path, dos::Need::kExisting);
    if (!t) return 0;
    if (!t->drive->is_network()) return kAllRights;
    auto p = network_place(t->host);
    // A path on a network drive that cannot be placed on a server gets no rights, unlike a local
    // one, which gets them all.
    if (!p) return 0;
    return connection_rights(p->server, p->self).value_or(0);
}

bool Shell::add_trustee(std::string_view object, std::uint16_t type, std::string_view dos_path,
                        std::uint8_t rights) const {
    auto t = dos::resolve(dos_path, dos::Need::kExisting);
    if (!t || !t->drive->is_network() || !dos::is_directory(t->dos)) return false;
    auto p = network_place(t->host);
    const Network* net = current_network();
    if (!p || !net) return false;
    const auto mine = connection_rights(p->server, p->self).value_or(0);
    // The caller's own rights on the directory decide this, before the grant is tried.
    if (!(mine & kRightParental)) return false;
    const Network copy = *net;
    const bool ok = copy.grant(p->server, object, type, p->self, rights) == dos::kOk;
    // Cached views may still hold the old rights, so they go whether or not the grant worked.
    forget_views();
    return ok;
}

dos::Result<int> Shell::attach(std::string_view server) const {
    const std::string name = upper_name(server);
    // This test comes first because current_network() is dereferenced below without a check of its
    // own.
    if (!present()) return dos::fail<int>(dos::kInvalidFunction);
    if (name.empty() || !server_known(name)) return dos::fail<int>(dos::kPathNotFound);
    if (const int slot = slot_of(name); slot != 0) return slot;
    const Network net = *current_network();
    int slot = 0;
    const dos::Error e = update_shell([&](ShellState& s) -> dos::Error {
        // Picks the lowest free slot while the state is locked, so two programs cannot claim the
        // same one. With slots 1 and 2 taken, index 2 gives slot 3.
        for (int i = 0; i < kSlots && slot == 0; ++i)
            if (s.slots[i].server.empty()) slot = i + 1;
        if (slot == 0) return dos::kTooManyOpenFiles;
        auto token = server_attach(net, name, s.station);
        // The server could not write its record, so the error goes back and the slot stays free in
        // the saved state.
        if (!token) return token.error();
        s.slots[slot - 1] = {name, *token};
        return dos::kOk;
    });
    if (e != dos::kOk) return dos::fail<int>(e);
    return slot;
}

dos::Error Shell::login(std::string_view server, std::string_view user,
                        const Secret& password) const {
    const std::string name = upper_name(server);
    const auto who = netware::object_name(user);
    const int slot = slot_of(name);
    if (slot == 0) return dos::kPathNotFound;
    const Network net = *current_network();
    // Kept as a copy, because the same token is signed in the proof, given up at the server and
    // compared once more before the slot is changed.
    const std::string token = current_shell()->slots[slot - 1].token;
    // The server hands out the challenge; only the proof comes back to it.
    const Challenge c = server_begin_login(net, name, who.value_or(""));
    Proof proof{};
    std::optional<std::string> fresh;
    // Either branch ends the old token: server_finish_login removes its record itself, and the
    // other branch does so when the name is invalid or no proof could be made.
    if (who && prove(password, c, login_context(name, *who, token), &proof))
        fresh = server_finish_login(net, name, token, *who, c, proof);
    else
        server_detach(net, name, token);
    if (!fresh) {
        // The record behind the slot's token is gone by now, so the slot has to be freed as well.
        drop_slot(name);
        return dos::kAccessDenied;
    }
    return update_shell([&](ShellState& s) -> dos::Error {
        // Another program may have changed the slot since the token was read. The new token is
        // stored only if server and old token are both still there.
        if (s.slots[slot - 1].server != name || s.slots[slot - 1].token != token)
            return dos::kAccessDenied;
        s.slots[slot - 1].token = *fresh;
        return dos::kOk;
    });
}

dos::Error Shell::attach_login(std::string_view server, std::string_view user,
                               const Secret& password) const {
    auto slot = attach(server);
    if (!slot) return slot.error();
    // When the server already has a slot, attach returns it and the login runs on that connection.
    // A failed login then closes the earlier connection too.
    return login(server, user, password);
}

void Shell::detach(std::string_view server) const {
    const std::string name = upper_name(server);
    if (!name.empty() && slot_of(name) != 0) drop_slot(name);
}

std::optional<DriveDirectory> Shell::drive_directory(char letter) const {
    const auto m = dos::drive_mapping(letter);
    if (!m || m->server_path.empty()) return std::nullopt;
    // The drive's root and its current directory, as the server names them
    // (in upper case, as a server does).
    std::string path = m->server_path;
    for (const auto& part : dos::detail::split_at(m->cwd, "\\/")) path = dos::join_path(path, part);
    path = dos::to_upper(path);
    const auto slash = path.find('\\');
    const auto colon = path.find(':');
    std::string server = path.substr(0, slash);
    // A backslash ahead of the colon marks a leading server name: "FS1\SYS:DATA" has them at 3 and
    // 7 and splits into FS1 and "SYS:DATA". In "SYS:MHS\EXE" the colon comes first, so the default
    // server is taken and the path stays whole.
    if (slash == std::string::npos || colon < slash) {
        server = default_server();
        if (server.empty()) return std::nullopt;
        return DriveDirectory{server, path};
    }
    return DriveDirectory{upper_name(server), path.substr(slash + 1)};
}

dos::Error Shell::set_file_attributes(std::string_view dos_path, std::uint8_t attr) const {
    return dos::set_attributes(dos_path, attr);
}

bool Shell::server_known(std::string_view server) const {
    const std::string name = upper_name(server);
    if (name.empty() || !present()) return false;
    std::string current = default_server();
    // With no connection yet, as on a first attach, the server is looked up in its own bindery.
    if (current.empty()) current = name;
    ServerView* v = server_view(current);
    const Object* o = v ? v->bindery.find(name, kTypeFileServer) : nullptr;
    // The entry alone is not enough; its address must have the full length.
    return o && o->net_address.size() == kNetAddressSize;
}

}  // namespace qb::netware
