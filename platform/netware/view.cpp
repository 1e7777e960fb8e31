/*
 * Caches the shell state and the binderies for the whole process, and answers from them who is
 * logged in where and with which rights. Questions pass through refresh_shell(), which rebuilds
 * the shell view when the station directory or the stamp of its shell file differs;
 * server_view_in() does the same for one bindery. Binderies are kept apart from the shell view, so
 * a new shell state does not discard them. A returned pointer holds only until a later call
 * rebuilds what it points to or forget_views() drops it.
 */
#include "platform/netware/view.h"

#include <sys/stat.h>

#include <cctype>
#include <map>
#include <memory>

#include "platform/dos/names.h"
#include "platform/dos/split.h"
#include "platform/netware/server.h"
#include "platform/netware/store.h"

namespace qb::netware {
namespace {

struct Stamp {
    ino_t ino = 0;
    // No file has a negative size, so -1 marks one that could not be found.
    off_t size = -1;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    return {st.st_ino, st.st_size, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec};
}

struct ShellView {
    std::string dir;
    Stamp stamp;
    std::optional<ShellState> state;
    std::unique_ptr<Network> net;
    // Per slot: the user of its connection as the server recorded it.
    std::array<std::optional<ObjectId>, kSlots> users;
    // std::less<> lets find() take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> bindery_paths;
};

struct BinderyView {
    Stamp stamp;
    std::unique_ptr<ServerView> view;
};

struct Views {
    ShellView shell;
    // Keyed by the bindery's path, not by server name, so servers of the same name on two networks
    // stay apart.
    std::map<std::string, BinderyView> binderies;
};

Views& views() {
    static Views v;
    return v;
}

ShellView& refresh_shell() {
    ShellView& s = views().shell;
    const std::string dir = station_dir();
    // Taken before the file is read: a change made during the read then shows as a new stamp at
    // the next call.
    const Stamp now = dir.empty() ? Stamp{} : stamp_of(shell_path(dir));
    if (dir == s.dir && now == s.stamp) return s;
    // Starts from an empty view so that no user, network or path of the old state survives.
    s = ShellView{};
    s.dir = dir;
    s.stamp = now;
    if (now.size < 0) return s;
    s.state = load_shell();
    if (!s.state) return s;
    s.net = std::make_unique<Network>(s.state->network);
    for (int i = 0; i < kSlots; ++i) {
        const Slot& slot = s.state->slots[i];
        if (slot.server.empty()) continue;
        // A slot counts as attached only if the server has a record for its token and that record
        // names this station. Otherwise its user stays empty.
        if (auto rec = server_connection(*s.net, slot.server, slot.token);
            rec && rec->station == s.state->station)
            s.users[i] = rec->user;
    }
    return s;
}

// The name is compared as it stands, so it must be spelled as in the slot; connection_user() makes
// it canonical first.
std::optional<ObjectId> user_in(const ShellView& s, std::string_view server) {
    if (!s.state) return std::nullopt;
    for (int i = 0; i < kSlots; ++i)
        if (s.state->slots[i].server == server) return s.users[i];
    return std::nullopt;
}

// The bindery's path is found once per shell state; its stat tells whether
// the bindery changed since.
ServerView* server_view_in(ShellView& s, std::string_view server) {
    if (!s.net) return nullptr;
    auto p = s.bindery_paths.find(server);
    // An empty path is remembered too, so a server without one is not looked up again until the
    // shell state changes.
    if (p == s.bindery_paths.end())
        p = s.bindery_paths.emplace(std::string(server), s.net->bindery_path(server)).first;
    const std::string& path = p->second;
    if (path.empty()) return nullptr;
    BinderyView& v = views().binderies[path];
    const Stamp now = stamp_of(path);
    // With no view the bindery is tried again at each call, even when the stamp is unchanged.
    if (!v.view || !(now == v.stamp)) {
        v.stamp = now;
        auto b = s.net->bindery(server);
        v.view = b ? std::make_unique<ServerView>(std::move(*b)) : nullptr;
    }
    return v.view.get();
}

}  // namespace

const ShellState* current_shell() {
    ShellView& s = refresh_shell();
    return s.state ? &*s.state : nullptr;
}

const Network* current_network() {
    return refresh_shell().net.get();
}

ServerView* server_view(std::string_view server) {
    return server_view_in(refresh_shell(), server);
}

// With root /n, the path /n/fs1/sys/mail/x gives server FS1, self SYS:MAIL\X and parent SYS:MAIL.
std::optional<Place> network_place(const std::string& host) {
    const Network* net = current_network();
    if (!net) return std::nullopt;
    const std::string& root = net->root();
    // The character after the root must be a slash, or /net2 would pass as part of /net.
    if (host.size() <= root.size() || host.compare(0, root.size(), root) != 0 ||
        host[root.size()] != '/')
        return std::nullopt;
    const auto parts = dos::detail::split_at(std::string_view(host).substr(root.size()), "/");
    if (parts.size() < 2) return std::nullopt;
    Place p{dos::to_upper(parts[0]), dos::to_upper(parts[1]) + ":", ""};
    for (std::size_t i = 2; i < parts.size(); ++i) {
        p.parent = p.self;
        // The first directory follows the colon directly; only later ones need a backslash.
        if (i > 2) p.self += '\\';
        p.self += dos::to_upper(parts[i]);
    }
    if (p.parent.empty()) p.parent = p.self;
    return p;
}

std::optional<std::uint8_t> connection_rights(std::string_view server, std::string_view directory) {
    ShellView& s = refresh_shell();
    const auto user = user_in(s, server);
    if (!user) return std::nullopt;
    if (*user == 0) return std::uint8_t{0};
    ServerView* v = server_view_in(s, server);
    // An unreadable bindery gives no rights. nullopt would tell the caller that there is no
    // connection.
    if (!v) return std::uint8_t{0};
    return v->index.effective(*user, directory);
}

std::optional<ObjectId> connection_user(std::string_view server) {
    const auto name = object_name(server);
    if (!name) return std::nullopt;
    return user_in(refresh_shell(), *name);
}

void forget_views() {
    views() = Views{};
}

}  // namespace qb::netware
