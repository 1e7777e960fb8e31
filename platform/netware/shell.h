// The NetWare shell services of a workstation: connection slots, the
// preferred connection, login and logout, bindery questions and rights.
// Present when QBSTATION names a workstation that is on a network.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"
#include "platform/netware/bindery.h"
#include "platform/netware/network.h"
#include "platform/netware/secret.h"
#include "platform/netware/station.h"

namespace qb::netware {

struct DriveDirectory {
    std::string server;
    std::string volume_path;  // "SYS:MHS\EXE"
};

struct ObjectInfo {
    std::string name;
    std::uint16_t type = 0;
};

class Shell {
  public:
    // Station number request: true when a shell answers.
    bool present() const;
    int station_number() const;

    // Connection slots, 1..8: the server in a slot ("" when free), a server's slot (0: none).
    std::string slot_server(int slot) const;
    int slot_of(std::string_view server) const;

    // Preferred connection (0: none). Requests that name a server pick its
    // connection for themselves and leave the preferred one as it was.
    int preferred() const;
    dos::Error set_preferred(int slot) const;
    // The server of the preferred connection, else of the first one.
    std::string default_server() const;

    // Login name of this workstation on a server; "" when not attached.
    std::string user_name(std::string_view server) const;
    // Version 3.00 or later (every server here is).
    bool server_version_3(std::string_view server) const;
    // Both nibbles of the bindery access level 3 or more.
    bool is_supervisor(std::string_view server) const;
    std::optional<ObjectInfo> object_name(std::string_view server, ObjectId id) const;

    // Rights byte on a directory of any form; FFh for an existing local path,
    // 0 for a network path without a connection or that does not exist.
    std::uint8_t effective_rights(std::string_view dos_path) const;
    // Needs parental rights there (or a supervisor); true on success.
    bool add_trustee(std::string_view object, std::uint16_t type, std::string_view dos_path,
                     std::uint8_t rights) const;

    // Attaches a free slot and logs in. A failed login detaches again; all
    // slots taken, an unknown server or a wrong password fail.
    dos::Error attach_login(std::string_view server, std::string_view user,
                            const Secret& password) const;
    // Attaches without logging in (the slot of the server when attached already).
    dos::Result<int> attach(std::string_view server) const;
    dos::Error login(std::string_view server, std::string_view user, const Secret& password) const;
    // Closes the connection; a server without a slot is ignored.
    void detach(std::string_view server) const;

    // Server and VOLUME:PATH of a drive mapped to a server.
    std::optional<DriveDirectory> drive_directory(char letter) const;
    dos::Error set_file_attributes(std::string_view dos_path, std::uint8_t attr) const;

    // The server is known: its NET_ADDRESS can be read in the current
    // server's bindery (any server's own when there is no connection).
    bool server_known(std::string_view server) const;
};

// The shell of this process.
const Shell& shell();

}  // namespace qb::netware
