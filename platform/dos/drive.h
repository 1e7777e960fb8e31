// One drive interface, several drives.
//
// Every file operation resolves its DOS name to the drive that serves it and
// asks that drive. The local drive is the host file system (C: and letters
// mapped to host directories). A higher layer may register a network: it
// resolves server names (SERVER\VOLUME:PATH, VOLUME:PATH on the default
// server, and letters mapped to server paths) to a drive of its own, which
// checks what it must and then does the work through the local drive on the
// volume's host directory. This layer never knows more of the network than
// this interface.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/file.h"

namespace qb::dos {

class Drive;

// A DOS name resolved to the drive that serves it.
struct Target {
    Drive* drive = nullptr;
    std::string host;  // the host path the name stands for
    std::string dos;   // full DOS form: "C:\X\Y", "F:\X" or "FS1\SYS:X\Y"
};

// Whether the last component of a name must exist. kAsWritten (local names):
// the last component as written, not looked for, for an operation that is
// itself the look (an open, a delete) and resolves again with kExisting
// when the host says the name is not there; a server name resolves as
// with kExisting.
enum class Need { kAny, kExisting, kAsWritten };

enum class CreateHow { kTruncate, kNew };

class Drive {
  public:
    virtual ~Drive() = default;
    virtual bool is_network() const = 0;

    virtual Result<File> open(const Target& file, std::uint8_t mode) = 0;
    virtual Result<File> create(const Target& file, std::uint8_t attr, CreateHow how) = 0;
    // A fresh name in an existing directory; the name chosen goes to *name_out.
    virtual Result<File> create_unique(const Target& dir, std::uint8_t attr,
                                       std::string* name_out) = 0;
    // Both targets are on this drive. Never replaces (error 5).
    virtual Error rename(const Target& from, const Target& to) = 0;
    // Renames over an existing name and flushes the directory (replace_file).
    virtual Error replace(const Target& from, const Target& to) = 0;
    virtual Error remove(const Target& file) = 0;
    // Whether a directory may be listed: kOk, or the error the search ends
    // with (kNoMoreFiles for a directory whose listing must show nothing).
    virtual Error search(const Target& dir) = 0;
    virtual Result<std::uint8_t> get_attributes(const Target& entry) = 0;
    virtual Error set_attributes(const Target& entry, std::uint8_t attr) = 0;
    // Gives an open file of this drive its date and time.
    virtual Error set_time(File& file, FileTime time) = 0;
    virtual Error make_directory(const Target& dir) = 0;
    virtual Error remove_directory(const Target& dir) = 0;
    // Whether a program may be started from here; the start is the layer's.
    virtual Error start(const Target& program) = 0;
};

// A bit DOS reserves in an open's mode, set only by this layer: the open
// looks for the opens it conflicts with but claims no share itself.
inline constexpr std::uint8_t kLookOnly = 0x08;

// The host file system, for a network drive to do its work through.
Drive& local_drive();

// Resolves a DOS name of any form to its drive and host path. Errors: 3 for
// a missing directory on the way (or a server name without a network), 2
// for a missing last component when it must exist, 15 for an unknown drive,
// 5 for a local name that reaches a network's own host directory.
Result<Target> resolve(std::string_view dos_path, Need need);

namespace detail {
// As resolve, for this layer's own file operations: a local name's
// Target::dos is left empty, since the local drive works by host path alone.
Result<Target> resolve_for_operation(std::string_view dos_path, Need need);
}  // namespace detail

// The host path of components below a host directory, each found without
// regard to case (the local drive's resolution, for a network's volumes).
// ".." and "." must be folded already.
Result<std::string> resolve_below(const std::string& host_root,
                                  const std::vector<std::string>& parts, Need need);

// A server name taken apart: "." and ".." are folded and ".." never climbs
// above the volume's root. server is "" for VOLUME:PATH on the default server.
struct NetName {
    std::string server;
    std::string volume;
    std::vector<std::string> parts;
};

// "SERVER\VOLUME:A\B" (no "\" right after the colon).
std::string server_path_text(const NetName& name);

// A network that serves server names. Registered by the layer above.
class NetworkProvider {
  public:
    virtual ~NetworkProvider() = default;
    // The target a server name stands for: its drive, host path, and DOS form
    // (server_path_text with the server filled in). Errors as resolve's; 3
    // when the server is unknown or not attached.
    virtual Result<Target> resolve(const NetName& name, Need need) = 0;
    // Host directories that no local name may reach, symlinks included.
    virtual std::vector<std::string> off_limits() const = 0;
};

// Installs the network (nullptr removes it). The provider must outlive its
// registration; off_limits() is read here, once.
void register_network(NetworkProvider* provider);

}  // namespace qb::dos
