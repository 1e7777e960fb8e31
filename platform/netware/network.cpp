/*
 * Keeps a simulated network as a directory tree on the host, with servers and volumes as
 * directories, one bindery text per server and the creator of a file in an extended attribute.
 * Names go through server_dir, volume_dir and entry, which give "" on failure, so callers test for
 * an empty path. Changes to a bindery pass through update_bindery as a callback, which edits the
 * decoded value and decides by its result whether it is stored. A root must pass create before
 * add_server accepts it, and a server must exist before volumes, users or grants can be added to
 * it.
 */
#include "platform/netware/network.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "platform/dos/names.h"
#include "platform/dos/split.h"
#include "platform/netware/store.h"
#include "platform/netware/view.h"

namespace qb::netware {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "QBNET";
constexpr std::string_view kMarkerText = "QBNETWORK 1\n";
constexpr const char* kOwnerXattr = "user.qb.owner";
// The open bit is left out here and in kReadScan because RightsIndex::effective adds it wherever
// read, write or create is held.
constexpr std::uint8_t kUserMailRights =
    kRightRead | kRightWrite | kRightCreate | kRightDelete | kRightSearch | kRightModify;
constexpr std::uint8_t kReadScan = kRightRead | kRightSearch;

bool is_dir(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// An entry of dir matching name without regard to case ("" when none);
// the upper-case spelling, which this layer creates, is tried first.
std::string entry(const std::string& dir, std::string_view name) {
    // Refusing "/", "." and ".." keeps the result a direct child of dir; without this a name could
    // climb out of the network's tree.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
        return "";
    const std::string up = dos::to_upper(name);
    if (is_dir(dir + "/" + up)) return dir + "/" + up;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return "";
    std::string found;
    // Only directories match, so a plain file of the same name is passed over and the scan goes
    // on.
    while (dirent* e = ::readdir(d))
        if (dos::to_upper(e->d_name) == up && is_dir(dir + "/" + e->d_name)) {
            found = dir + "/" + e->d_name;
            break;
        }
    ::closedir(d);
    return found;
}

// Dotted names are the server's own entries, such as conn.qbn, and are no volumes. A directory
// that can't be opened gives an empty list.
std::vector<std::string> subdirs(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string n = e.path().filename().string();
        if (n.find('.') == std::string::npos && e.is_directory(ec)) out.push_back(n);
    }
    // The host returns entries in no fixed order; add_server derives network addresses from
    // positions in this list, so it has to be sorted.
    std::sort(out.begin(), out.end());
    return out;
}

// mkdir makes one level at a time, so the caller lists parents before children, as "SYS" before
// "SYS/MAIL". A directory that is already there counts as made.
dos::Error make_dirs(const std::string& base, std::initializer_list<const char*> rels) {
    for (const char* rel : rels) {
        const std::string p = base + "/" + rel;
        if (::mkdir(p.c_str(), 0755) != 0 && errno != EEXIST) return dos::from_errno(errno);
    }
    return dos::kOk;
}

// Four bytes of network number, six of node and two of socket, high byte first. Networks count
// from 1: index 0 gives 00 00 00 01, and index 299 gives 300, stored as 00 00 01 2C.
std::string net_address(std::size_t index) {
    std::string a(kNetAddressSize, '\0');
    const auto net = static_cast<std::uint32_t>(index + 1);
    a[0] = static_cast<char>(net >> 24);
    a[1] = static_cast<char>(net >> 16);
    a[2] = static_cast<char>(net >> 8);
    a[3] = static_cast<char>(net);
    a[9] = 1;                         // node 00 00 00 00 00 01
    a[10] = static_cast<char>(0x04);  // socket 0451h
    a[11] = static_cast<char>(0x51);
    return a;
}

// An existing target is replaced, and the copy gets mode 0755 whatever mode the source had.
dos::Error copy_program(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) return dos::from_errno(ec.value());
    fs::permissions(to, fs::perms(0755), ec);
    return dos::kOk;
}

}  // namespace

// Eight hex digits and the terminator fill buf. Id 26 gives "1A" and id 0 gives "0". The same
// spelling names the mail directory, appears in its trustee path and is the owner text that
// owner_of reads back.
std::string mail_directory_name(ObjectId id) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%X", id);
    return buf;
}

// Paths are built as root_ + "/" + name, so trailing slashes are dropped: "NET//" becomes "NET". A
// lone "/" stays.
Network::Network(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

dos::Error Network::create() const {
    std::error_code ec;
    fs::create_directories(root_, ec);
    if (ec) return dos::from_errno(ec.value());
    // Tested before emptiness, since a finished network is not empty: calling create again
    // succeeds and leaves the marker alone, while a directory with other content is refused.
    if (valid()) return dos::kOk;
    if (!fs::is_empty(root_, ec)) return dos::kAccessDenied;
    return write_whole(root_ + "/" + kMarker, kMarkerText);
}

// The marker must match to the last byte, newline included. One that can't be read counts as empty
// text and so fails the comparison.
bool Network::valid() const {
    return read_whole(root_ + "/" + kMarker, 64).value_or("") == kMarkerText;
}

std::vector<std::string> Network::servers() const {
    return valid() ? subdirs(root_) : std::vector<std::string>{};
}

std::vector<std::string> Network::volumes(std::string_view server) const {
    const std::string dir = server_dir(server);
    return dir.empty() ? std::vector<std::string>{} : subdirs(dir);
}

// The name must first pass object_name; the match on disk then ignores case, so "fs1" finds FS1.
std::string Network::server_dir(std::string_view server) const {
    if (!object_name(server)) return "";
    return entry(root_, server);
}

std::string Network::volume_dir(std::string_view server, std::string_view volume) const {
    const std::string dir = server_dir(server);
    // conn.qbn is a directory beside the volumes, and without the test for "." it would resolve as
    // one.
    if (dir.empty() || volume.find('.') != std::string_view::npos) return "";
    return entry(dir, volume);
}

std::string Network::bindery_path(std::string_view server) const {
    const std::string dir = server_dir(server);
    return dir.empty() ? "" : dir + "/bindery.qbn";
}

// A token is 1 to 64 hex digits, which leaves no room for "/" or "..", so the path always names an
// entry directly in conn.qbn. Anything else gives "". The record itself need not exist.
std::string Network::connection_path(std::string_view server, std::string_view token) const {
    const std::string dir = server_dir(server);
    if (dir.empty() || token.empty() || token.size() > 64 ||
        !std::all_of(token.begin(), token.end(), [](char c) { return std::isxdigit(c); }))
        return "";
    return dir + "/conn.qbn/" + std::string(token);
}

// nullopt covers three cases alike: no such server, a bindery that can't be read, and a text that
// doesn't decode.
std::optional<Bindery> Network::bindery(std::string_view server) const {
    const std::string p = bindery_path(server);
    if (p.empty()) return std::nullopt;
    auto text = read_whole(p);
    return text ? decode_bindery(*text) : std::nullopt;
}

// Read, change and write happen inside one update_whole call. fn may keep what it learns in
// captured variables, but those count only when kOk comes back.
dos::Error Network::update_bindery(std::string_view server,
                                   const std::function<dos::Error(Bindery&)>& fn) const {
    const std::string p = bindery_path(server);
    if (p.empty()) return dos::kPathNotFound;
    // The destructor runs after update_whole has returned, on failure as well as success, so views
    // are forgotten only once the new text has had its chance to be stored.
    struct Forget {
        ~Forget() { forget_views(); }
    } forget;
    return update_whole(p, [&](std::string& text) -> dos::Error {
        // Empty text starts a new bindery, which is how add_server fills its first one. Text that
        // is there but doesn't decode is an error, so a damaged bindery is not replaced by an
        // empty one.
        std::optional<Bindery> b = text.empty() ? Bindery{} : decode_bindery(text);
        if (!b) return dos::kGeneralFailure;
        // An error from fn leaves before text is assigned, so half-made changes to the decoded
        // copy are dropped and the stamp stays as it was.
        if (const dos::Error e = fn(*b); e != dos::kOk) return e;
        ++b->stamp;
        text = encode_bindery(*b);
        return dos::kOk;
    });
}

dos::Error Network::add_server(std::string_view name, const std::string& attach_program) const {
    auto server = object_name(name);
    if (!valid() || !server) return dos::kPathNotFound;
    // server_dir ignores case, so FS1 is refused where a directory "fs1" exists already.
    if (!server_dir(*server).empty()) return dos::kAccessDenied;
    const std::string dir = root_ + "/" + *server;
    if (::mkdir(dir.c_str(), 0755) != 0) return dos::from_errno(errno);
    if (const dos::Error e = make_dirs(
            dir, {"conn.qbn", "SYS", "SYS/LOGIN", "SYS/PUBLIC", "SYS/MAIL", "SYS/MAIL/RP"});
        e != dos::kOk)
        return e;
    if (!attach_program.empty())
        if (const dos::Error e = copy_program(attach_program, dir + "/SYS/PUBLIC/ATTACH.EXE");
            e != dos::kOk)
            return e;
    // Read after the mkdir above, so the list holds the new server too; its own bindery entry and
    // the search for self below depend on that.
    const std::vector<std::string> all = servers();
    dos::Error e = update_bindery(*server, [&](Bindery& b) -> dos::Error {
        Object* sup = b.add("SUPERVISOR", kTypeUser, kSupervisorId);
        sup->level = kLevelSupervisor;
        const ObjectId everyone = b.add("EVERYONE", kTypeGroup)->id;
        // The supervisor is looked up again by id, since sup was obtained before another object
        // was added. Membership is written on both sides: equals in the user, members in the
        // group.
        b.find(kSupervisorId)->equals.push_back(everyone);
        b.find(everyone)->members.push_back(kSupervisorId);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (Object* fsrv = b.add(all[i], kTypeFileServer)) fsrv->net_address = net_address(i);
        // Everyone may read and search LOGIN and PUBLIC, but in MAIL only create, so other users'
        // mail directories can't be listed through this grant.
        b.set_trustee(everyone, "SYS:LOGIN", kReadScan);
        b.set_trustee(everyone, "SYS:PUBLIC", kReadScan);
        b.set_trustee(everyone, "SYS:MAIL", kRightCreate);
        return dos::kOk;
    });
    const auto self = std::find(all.begin(), all.end(), *server) - all.begin();
    for (const auto& other : all) {
        // After the first failure the remaining servers are skipped, and that error is returned.
        if (e != dos::kOk || other == *server) continue;
        e = update_bindery(other, [&](Bindery& b) -> dos::Error {
            if (Object* fsrv = b.add(*server, kTypeFileServer))
                fsrv->net_address = net_address(static_cast<std::size_t>(self));
            return dos::kOk;
        });
    }
    return e;
}

dos::Error Network::add_volume(std::string_view server, std::string_view volume) const {
    const std::string dir = server_dir(server);
    // The ":" is added so that trustee_directory can check and normalize the name, then cut off
    // again for the host: "DATA" is checked as "DATA:". A result shorter than two characters holds
    // no name.
    auto v = trustee_directory(std::string(volume) + ":");
    if (dir.empty()) return dos::kPathNotFound;
    if (!v || v->size() < 2) return dos::kAccessDenied;
    const std::string p = dir + "/" + v->substr(0, v->size() - 1);
    return ::mkdir(p.c_str(), 0755) == 0 ? dos::kOk : dos::from_errno(errno);
}

dos::Error Network::add_user(std::string_view server, std::string_view name,
                             const Secret& password) const {
    // The costly password hash is made before update_bindery, so the bindery isn't held up by it.
    Verifier v;
    if (!make_verifier(password, &v)) return dos::kGeneralFailure;
    ObjectId id = 0;
    dos::Error e = update_bindery(server, [&](Bindery& b) -> dos::Error {
        Object* u = b.add(name, kTypeUser);
        if (!u) return dos::kAccessDenied;
        // Kept outside the callback because the mail directory below is named after the id, which
        // exists only once the object has been added.
        id = u->id;
        u->password = v;
        if (Object* everyone = b.find("EVERYONE", kTypeGroup)) {
            everyone->members.push_back(id);
            b.find(id)->equals.push_back(everyone->id);
        }
        b.set_trustee(id, "SYS:MAIL\\" + mail_directory_name(id), kUserMailRights);
        return dos::kOk;
    });
    if (e != dos::kOk) return e;
    const std::string mail = volume_dir(server, "SYS") + "/MAIL/" + mail_directory_name(id);
    // A mail directory left from before is accepted; errno is looked at only when mkdir has
    // failed.
    return ::mkdir(mail.c_str(), 0755) == 0 || errno == EEXIST ? dos::kOk : dos::from_errno(errno);
}

dos::Error Network::set_password(std::string_view server, std::string_view name,
                                 const Secret& password) const {
    Verifier v;
    if (!make_verifier(password, &v)) return dos::kGeneralFailure;
    return update_bindery(server, [&](Bindery& b) -> dos::Error {
        Object* u = b.find(name, kTypeUser);
        if (!u) return dos::kFileNotFound;
        u->password = v;
        return dos::kOk;
    });
}

dos::Error Network::add_group(std::string_view server, std::string_view name) const {
    return update_bindery(server, [&](Bindery& b) -> dos::Error {
        return b.add(name, kTypeGroup) ? dos::kOk : dos::kAccessDenied;
    });
}

// The link has two halves, and rights_holders reads only the user's equals; a member listed in the
// group alone would gain nothing by it. Each half is checked separately, so repeating the call
// adds no duplicates and completes a link with one half absent.
dos::Error Network::add_member(std::string_view server, std::string_view group,
                               std::string_view user) const {
    return update_bindery(server, [&](Bindery& b) -> dos::Error {
        Object* g = b.find(group, kTypeGroup);
        Object* u = b.find(user, kTypeUser);
        if (!g || !u) return dos::kFileNotFound;
        if (std::find(g->members.begin(), g->members.end(), u->id) == g->members.end())
            g->members.push_back(u->id);
        if (std::find(u->equals.begin(), u->equals.end(), g->id) == u->equals.end())
            u->equals.push_back(g->id);
        return dos::kOk;
    });
}

// The relation runs one way: only user's list changes. A user named to is preferred over a group
// of that name, and equivalence to oneself is refused.
dos::Error Network::add_equivalence(std::string_view server, std::string_view user,
                                    std::string_view to) const {
    return update_bindery(server, [&](Bindery& b) -> dos::Error {
        Object* u = b.find(user, kTypeUser);
        const Object* t = b.find(to, kTypeUser);
        if (!t) t = b.find(to, kTypeGroup);
        if (!u || !t || t == u) return dos::kFileNotFound;
        if (std::find(u->equals.begin(), u->equals.end(), t->id) == u->equals.end())
            u->equals.push_back(t->id);
        return dos::kOk;
    });
}

dos::Error Network::grant(std::string_view server, std::string_view object, std::uint16_t type,
                          std::string_view volume_path, std::uint8_t rights) const {
    auto dir = trustee_directory(volume_path);
    if (!dir) return dos::kPathNotFound;
    const auto colon = dir->find(':');
    std::string host = volume_dir(server, dir->substr(0, colon));
    // Walks the path one part at a time, ignoring case: for "SYS:PUBLIC\TOOLS" it finds SYS, then
    // PUBLIC, then TOOLS. The first part that is absent empties host, and the rest are skipped.
    for (const auto& part : dos::detail::split_at(dir->substr(colon + 1), "\\"))
        if (!host.empty()) host = entry(host, part);
    if (host.empty()) return dos::kPathNotFound;
    return update_bindery(server, [&](Bindery& b) -> dos::Error {
        // Type 0 means either kind: a user is looked for first, then a group.
        const Object* o = type ? b.find(object, type) : b.find(object, kTypeUser);
        if (!o && !type) o = b.find(object, kTypeGroup);
        if (!o) return dos::kFileNotFound;
        b.set_trustee(o->id, *dir, rights);
        return dos::kOk;
    });
}

// The file holds the number to hand out next. Numbers run from 1 to 250: 250 is given out and 251
// stored, which the next call turns back into 1. Empty or unreadable digits also start at 1.
int Network::next_station() const {
    int station = 0;
    update_whole(root_ + "/stations.qbn", [&](std::string& text) -> dos::Error {
        station = std::atoi(text.c_str());
        if (station < 1 || station > 250) station = 1;
        text = std::to_string(station + 1) + "\n";
        return dos::kOk;
    });
    return station;
}

bool set_owner(int fd, ObjectId owner) {
    const std::string v = mail_directory_name(owner);
    return ::fsetxattr(fd, kOwnerXattr, v.data(), v.size(), 0) == 0;
}

// Gives 0 for no attribute, more than eight characters or any character that isn't a hex digit.
// "1A" is read as 1 * 16 + 10 = 26. A symbolic link is not followed; the link itself is asked.
ObjectId owner_of(const std::string& host) {
    char buf[16] = {};
    const ssize_t n = ::lgetxattr(host.c_str(), kOwnerXattr, buf, sizeof buf - 1);
    if (n <= 0 || n > 8) return 0;
    ObjectId id = 0;
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buf[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
        id = id * 16 + static_cast<ObjectId>(std::isdigit(static_cast<unsigned char>(c))
                                                 ? c - '0'
                                                 : dos::fold_upper(c) - 'A' + 10);
    }
    return id;
}

}  // namespace qb::netware
