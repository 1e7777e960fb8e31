#include "platform/netware/view.h"

#include <sys/stat.h>

#include <map>
#include <memory>

#include "platform/netware/server.h"
#include "platform/netware/store.h"

namespace qb::netware {
namespace {

struct Stamp {
    ino_t ino = 0;
    off_t size = -1;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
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
};

struct BinderyView {
    Stamp stamp;
    std::unique_ptr<ServerView> view;
};

struct Views {
    ShellView shell;
    std::map<std::string, BinderyView> binderies;
};

Views& views() {
    static Views v;
    return v;
}

ShellView& refresh_shell() {
    ShellView& s = views().shell;
    const std::string dir = station_dir();
    const Stamp now = dir.empty() ? Stamp{} : stamp_of(shell_path(dir));
    if (dir == s.dir && now == s.stamp) return s;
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
        if (auto rec = server_connection(*s.net, slot.server, slot.token);
            rec && rec->station == s.state->station)
            s.users[i] = rec->user;
    }
    return s;
}

}  // namespace

const ShellState* current_shell() {
    ShellView& s = refresh_shell();
    return s.state ? &*s.state : nullptr;
}

const Network* current_network() {
    ShellView& s = refresh_shell();
    return s.net.get();
}

ServerView* server_view(std::string_view server) {
    const Network* net = current_network();
    if (!net) return nullptr;
    const std::string path = net->bindery_path(server);
    if (path.empty()) return nullptr;
    BinderyView& v = views().binderies[path];
    const Stamp now = stamp_of(path);
    if (!v.view || !(now == v.stamp)) {
        v.stamp = now;
        auto b = net->bindery(server);
        v.view = b ? std::make_unique<ServerView>(std::move(*b)) : nullptr;
    }
    return v.view.get();
}

std::optional<ServerPath> split_server_path(std::string_view dos) {
    const auto slash = dos.find('\\');
    const auto colon = dos.find(':');
    if (slash == std::string_view::npos || colon == std::string_view::npos || colon < slash)
        return std::nullopt;
    ServerPath p{std::string(dos.substr(0, slash)), std::string(dos.substr(slash + 1))};
    while (p.directory.size() > colon - slash && p.directory.back() == '\\') p.directory.pop_back();
    auto dir = trustee_directory(p.directory);
    if (!dir) return std::nullopt;
    p.directory = *dir;
    return p;
}

std::optional<std::uint8_t> connection_rights(std::string_view server, std::string_view directory) {
    const auto user = connection_user(server);
    if (!user) return std::nullopt;
    if (*user == 0) return std::uint8_t{0};
    ServerView* v = server_view(server);
    if (!v) return std::uint8_t{0};
    return v->index.effective(*user, directory);
}

std::optional<ObjectId> connection_user(std::string_view server) {
    ShellView& s = refresh_shell();
    if (!s.state) return std::nullopt;
    const auto name = object_name(server);
    if (!name) return std::nullopt;
    for (int i = 0; i < kSlots; ++i)
        if (s.state->slots[i].server == *name) return s.users[i] ? s.users[i] : std::nullopt;
    return std::nullopt;
}

void forget_views() {
    views() = Views{};
}

}  // namespace qb::netware
