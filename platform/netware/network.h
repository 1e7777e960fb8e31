// A network is a directory: NET/QBNET marks it, one subdirectory per
// server (NET/FS1), one per volume under that (NET/FS1/SYS), and beside
// the volumes the server's own files, whose names hold a "." so that no
// volume can be named like them: bindery.qbn and the connection records
// in conn.qbn/.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/netware/bindery.h"
#include "platform/netware/secret.h"

namespace qb::netware {

class Network {
  public:
    explicit Network(std::string root);
    const std::string& root() const { return root_; }

    // Makes root a network (an empty or missing directory).
    dos::Error create() const;
    bool valid() const;

    // A server with volume SYS, SYS:LOGIN, SYS:PUBLIC (attach_program copied
    // there as ATTACH.EXE when given), SYS:MAIL and SYS:MAIL\RP, a bindery
    // with SUPERVISOR, EVERYONE and itself, and every other server known to
    // it and it to them.
    dos::Error add_server(std::string_view name, const std::string& attach_program = "") const;
    dos::Error add_volume(std::string_view server, std::string_view volume) const;
    std::vector<std::string> servers() const;
    std::vector<std::string> volumes(std::string_view server) const;

    // Host directories ("" when the server or volume does not exist). Names
    // are matched without regard to case.
    std::string server_dir(std::string_view server) const;
    std::string volume_dir(std::string_view server, std::string_view volume) const;
    std::string bindery_path(std::string_view server) const;
    std::string connection_path(std::string_view server, std::string_view token) const;

    std::optional<Bindery> bindery(std::string_view server) const;
    // Changes the bindery under its lock; the stamp is raised on every write.
    dos::Error update_bindery(std::string_view server,
                              const std::function<dos::Error(Bindery&)>& fn) const;

    // A user (password verifier made here) with SYS:MAIL\<id> and its rights there.
    dos::Error add_user(std::string_view server, std::string_view name,
                        const Secret& password) const;
    dos::Error set_password(std::string_view server, std::string_view name,
                            const Secret& password) const;
    dos::Error add_group(std::string_view server, std::string_view name) const;
    dos::Error add_member(std::string_view server, std::string_view group,
                          std::string_view user) const;
    // user becomes security-equivalent to another user or a group.
    dos::Error add_equivalence(std::string_view server, std::string_view user,
                               std::string_view to) const;
    // A trustee grant on VOLUME:PATH (rights 0 removes it); the directory must exist.
    dos::Error grant(std::string_view server, std::string_view object, std::uint16_t type,
                     std::string_view volume_path, std::uint8_t rights) const;

    // Next station number of the network.
    int next_station() const;

  private:
    std::string root_;
};

// SYS:MAIL\<id> directory name: upper-case hex without leading zeros.
std::string mail_directory_name(ObjectId id);

// The owner of a file: the object that created it, kept with the file.
bool set_owner(int fd, ObjectId owner);
ObjectId owner_of(const std::string& host);

}  // namespace qb::netware
