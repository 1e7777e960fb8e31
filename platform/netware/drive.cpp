/*
 * Puts NetWare rights checks in front of the local drive's file operations. The provider resolves
 * a server and volume name to a host path and pairs it with the network drive. An operation on
 * that drive maps the host path back to its server and directory, compares the connection's rights
 * there with those it needs, and then passes the same target to the local drive. Nothing is
 * registered with the DOS layer until install_network runs, and it must run again when the current
 * network changes.
 */
#include "platform/netware/drive.h"

#include <map>

#include "platform/dos/drive.h"
#include "platform/dos/names.h"
#include "platform/netware/shell.h"
#include "platform/netware/view.h"

namespace qb::netware {
namespace {

// kOk when the connection holds every right asked for in that directory.
dos::Error allowed(const std::string& server, const std::string& dir, std::uint8_t need) {
    // No value means the rights could not be determined for that server and directory, which is
    // reported as a missing path rather than a denial.
    const auto rights = connection_rights(server, dir);
    if (!rights) return dos::kPathNotFound;
    // All needed bits must be present: rights 0x41 against a need of 0x03 leave 0x01, so access is
    // denied.
    return (*rights & need) == need ? dos::kOk : dos::kAccessDenied;
}

// Checks the directory that holds the target, for operations on a name within it. A host path that
// maps to no network place is denied.
dos::Error allowed_in_parent(const dos::Target& t, std::uint8_t need) {
    const auto p = network_place(t.host);
    return p ? allowed(p->server, p->parent, need) : dos::kAccessDenied;
}

// Checks the target itself as the directory, for operations that look into it or create something
// inside it.
dos::Error allowed_in_self(const dos::Target& t, std::uint8_t need) {
    const auto p = network_place(t.host);
    return p ? allowed(p->server, p->self, need) : dos::kAccessDenied;
}

// Only the low three bits give the access mode, so sharing flags such as kDenyNone do not matter.
// A value that is neither read nor write needs both rights.
std::uint8_t rights_for_open(std::uint8_t mode) {
    switch (mode & 0x07) {
        case dos::kRead:
            return kRightRead;
        case dos::kWrite:
            return kRightWrite;
        default:
            return kRightRead | kRightWrite;
    }
}

// A new file names the object of the connection that made it.
dos::Result<dos::File> owned(dos::Result<dos::File> f, const dos::Target& t) {
    // A failed create passes through untouched. A missing or zero user leaves the file without a
    // new owner but does not fail the create.
    if (!f) return f;
    if (const auto p = network_place(t.host))
        if (const auto user = connection_user(p->server); user && *user) set_owner(f->fd(), *user);
    return f;
}

class NetworkDrive final : public dos::Drive {
  public:
    bool is_network() const override { return true; }

    dos::Result<dos::File> open(const dos::Target& t, std::uint8_t mode) override {
        if (const dos::Error e = allowed_in_parent(t, rights_for_open(mode)); e != dos::kOk)
            return dos::fail<dos::File>(e);
        return dos::local_drive().open(t, mode);
    }
    dos::Result<dos::File> create(const dos::Target& t, std::uint8_t attr,
                                  dos::CreateHow how) override {
        // Truncating an existing file needs the write right, and a new name needs the create
        // right. The local drive is asked directly, so the answer does not depend on the user's
        // search right.
        const bool replaces =
            how == dos::CreateHow::kTruncate && dos::local_drive().get_attributes(t);
        if (const dos::Error e = allowed_in_parent(t, replaces ? kRightWrite : kRightCreate);
            e != dos::kOk)
            return dos::fail<dos::File>(e);
        return owned(dos::local_drive().create(t, attr, how), t);
    }
    dos::Result<dos::File> create_unique(const dos::Target& dir, std::uint8_t attr,
                                         std::string* name_out) override {
        // The target here is the directory that receives the file, not the file, hence the check
        // on itself.
        if (const dos::Error e = allowed_in_self(dir, kRightCreate); e != dos::kOk)
            return dos::fail<dos::File>(e);
        return owned(dos::local_drive().create_unique(dir, attr, name_out), dir);
    }
    dos::Error rename(const dos::Target& from, const dos::Target& to) override {
        if (const dos::Error e = may_move(from, to, false); e != dos::kOk) return e;
        return dos::local_drive().rename(from, to);
    }
    // replace_file: as a rename, and the old file at the target is erased.
    dos::Error replace(const dos::Target& from, const dos::Target& to) override {
        if (const dos::Error e = may_move(from, to, true); e != dos::kOk) return e;
        return dos::local_drive().replace(from, to);
    }
    // A move needs modify where the name leaves, create where it arrives in
    // another directory, and delete there when it erases an old file.
    dos::Error may_move(const dos::Target& from, const dos::Target& to, bool erases) {
        const auto a = network_place(from.host);
        const auto b = network_place(to.host);
        if (!a || !b) return dos::kAccessDenied;
        // Moves between servers are refused before any rights are looked up, since each server has
        // its own rights.
        if (a->server != b->server) return dos::kNotSameDevice;
        if (const dos::Error e = allowed(a->server, a->parent, kRightModify); e != dos::kOk)
            return e;
        if (erases)
            if (const dos::Error e = allowed(b->server, b->parent, kRightDelete); e != dos::kOk)
                return e;
        // A rename inside one directory needs only modify. Moving SYS:A\X to SYS:B\X needs modify
        // in SYS:A and create in SYS:B, plus delete in SYS:B when replacing.
        if (b->parent != a->parent)
            if (const dos::Error e = allowed(b->server, b->parent, kRightCreate); e != dos::kOk)
                return e;
        return dos::kOk;
    }
    dos::Error remove(const dos::Target& t) override {
        if (const dos::Error e = allowed_in_parent(t, kRightDelete); e != dos::kOk) return e;
        return dos::local_drive().remove(t);
    }
    dos::Error search(const dos::Target& dir) override {
        // Without file-scan rights a search finds nothing.
        const dos::Error e = allowed_in_self(dir, kRightSearch);
        if (e == dos::kAccessDenied) return dos::kNoMoreFiles;
        return e != dos::kOk ? e : dos::local_drive().search(dir);
    }
    dos::Result<std::uint8_t> get_attributes(const dos::Target& t) override {
        // Any failed check looks like a missing file, so a user without the search right cannot
        // tell whether the name exists.
        if (allowed_in_parent(t, kRightSearch) != dos::kOk)
            return dos::fail<std::uint8_t>(dos::kFileNotFound);
        return dos::local_drive().get_attributes(t);
    }
    dos::Error set_attributes(const dos::Target& t, std::uint8_t attr) override {
        if (const dos::Error e = allowed_in_parent(t, kRightModify); e != dos::kOk) return e;
        return dos::local_drive().set_attributes(t, attr);
    }
    dos::Error set_time(dos::File& file, dos::FileTime time) override {
        // An open file carries only its host path, so a temporary target is built around it to
        // reuse the check.
        if (const dos::Error e = allowed_in_parent({this, file.host_path(), ""}, kRightModify);
            e != dos::kOk)
            return e;
        return dos::local_drive().set_time(file, time);
    }
    dos::Error make_directory(const dos::Target& t) override {
        if (const dos::Error e = allowed_in_parent(t, kRightCreate); e != dos::kOk) return e;
        return dos::local_drive().make_directory(t);
    }
    dos::Error remove_directory(const dos::Target& t) override {
        if (const dos::Error e = allowed_in_parent(t, kRightDelete); e != dos::kOk) return e;
        return dos::local_drive().remove_directory(t);
    }
    dos::Error start(const dos::Target& program) override {
        if (const dos::Error e = allowed_in_parent(program, kRightRead); e != dos::kOk) return e;
        return dos::local_drive().start(program);
    }
};

class Provider final : public dos::NetworkProvider {
  public:
    dos::Result<dos::Target> resolve(const dos::NetName& n, dos::Need need) override {
        std::string server = n.server.empty() ? shell().default_server() : dos::to_upper(n.server);
        const std::string volume = dos::to_upper(n.volume);
        // Asks only whether the server has a connection; rights are left to the drive's own
        // operations.
        if (server.empty() || !connection_user(server))
            return dos::fail<dos::Target>(dos::kPathNotFound);
        const Network* net = current_network();
        // The root is part of the key, so after a switch to another network the old entries no
        // longer match.
        const std::string key = net->root() + "|" + server + "|" + volume;
        auto it = volumes_.find(key);
        // An empty result is looked up again on each call, so a volume that appears later is
        // found; only directories that were found are kept.
        if (it == volumes_.end() || it->second.empty()) {
            it = volumes_.insert_or_assign(key, net->volume_dir(server, volume)).first;
            if (it->second.empty()) return dos::fail<dos::Target>(dos::kPathNotFound);
        }
        auto host = dos::resolve_below(it->second, n.parts, need);
        if (!host) return dos::fail<dos::Target>(host.error());
        // The target points at the drive inside the static provider, which outlives it. The path
        // text uses the server chosen above, so a name given without a server still comes out
        // complete.
        return dos::Target{&drive_, std::move(*host),
                           dos::server_path_text({server, volume, n.parts})};
    }
    std::vector<std::string> off_limits() const override {
        std::vector<std::string> out;
        if (const Network* net = current_network()) out.push_back(net->root());
        if (const std::string station = station_dir(); !station.empty()) out.push_back(station);
        return out;
    }

  private:
    NetworkDrive drive_;
    std::map<std::string, std::string> volumes_;
};

Provider& provider() {
    // Built on first use, because boot.cpp calls install_network during static initialisation,
    // when a plain global here might not exist yet.
    static Provider p;
    return p;
}

}  // namespace

void install_network() {
    // Drops cached views first so that none from an earlier network is used. Without a current
    // network, registering nullptr takes the provider out.
    forget_views();
    dos::register_network(current_network() ? &provider() : nullptr);
}

// Returns 0 when the path does not resolve to something existing or lies on a local drive.
ObjectId file_owner(std::string_view dos_path) {
    auto t = dos::resolve(dos_path, dos::Need::kExisting);
    if (!t || !t->drive->is_network()) return 0;
    return owner_of(t->host);
}

}  // namespace qb::netware
