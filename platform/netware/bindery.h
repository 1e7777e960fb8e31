// A server's bindery: its objects (users, groups, file servers), their
// properties, the users' password verifiers and the trustee assignments.
// Kept as one text file per server, written whole under a lock; every read
// goes through the codec below, which checks each field and length.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::netware {

using ObjectId = std::uint32_t;

inline constexpr std::uint16_t kTypeUser = 1;
inline constexpr std::uint16_t kTypeGroup = 2;
inline constexpr std::uint16_t kTypeFileServer = 4;

// The supervisor keeps the object ID it has on every server.
inline constexpr ObjectId kSupervisorId = 0x00000001;

// Directory rights byte.
inline constexpr std::uint8_t kRightRead = 0x01;
inline constexpr std::uint8_t kRightWrite = 0x02;
inline constexpr std::uint8_t kRightOpen = 0x04;
inline constexpr std::uint8_t kRightCreate = 0x08;
inline constexpr std::uint8_t kRightDelete = 0x10;
inline constexpr std::uint8_t kRightParental = 0x20;
inline constexpr std::uint8_t kRightSearch = 0x40;
inline constexpr std::uint8_t kRightModify = 0x80;
inline constexpr std::uint8_t kAllRights = 0xFF;

// Bindery access level of the supervisor (both nibbles 3) and of a user.
inline constexpr std::uint8_t kLevelSupervisor = 0x33;
inline constexpr std::uint8_t kLevelUser = 0x11;

inline constexpr std::size_t kMaxObjectName = 47;
inline constexpr std::size_t kNetAddressSize = 12;

// What the server keeps of a password: the salt and cost of the key
// derivation and the public half of the signing key derived from it.
struct Verifier {
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0;
    std::array<std::uint8_t, 16> salt{};
    std::array<std::uint8_t, 32> public_key{};
    bool operator==(const Verifier&) const = default;
};

struct Object {
    ObjectId id = 0;
    std::uint16_t type = 0;
    std::uint8_t level = kLevelUser;  // bindery access level
    std::string name;                 // upper case
    std::vector<ObjectId> members;    // GROUP_MEMBERS of a group
    std::vector<ObjectId> equals;     // SECURITY_EQUALS: its groups and equivalences
    std::string net_address;          // NET_ADDRESS of a file server (12 bytes) or empty
    std::optional<Verifier> password;
    bool operator==(const Object&) const = default;
};

struct Trustee {
    ObjectId object = 0;
    std::string directory;  // "VOLUME:" or "VOLUME:DIR\SUB", upper case
    std::uint8_t rights = 0;
    bool operator==(const Trustee&) const = default;
};

struct Bindery {
    std::uint64_t stamp = 0;  // raised by every write
    ObjectId next_id = 0x1A000001;
    std::vector<Object> objects;
    std::vector<Trustee> trustees;

    const Object* find(ObjectId id) const;
    const Object* find(std::string_view name, std::uint16_t type) const;
    Object* find(ObjectId id);
    Object* find(std::string_view name, std::uint16_t type);
    // Adds an object with a fresh ID (or the given one); nullptr when the
    // name is not a valid object name or the name and type exist already.
    Object* add(std::string_view name, std::uint16_t type, ObjectId id = 0);
    // Sets (rights != 0) or removes a trustee assignment.
    void set_trustee(ObjectId object, std::string_view directory, std::uint8_t rights);
    bool operator==(const Bindery&) const = default;
};

// Upper-cased object name, or nullopt when it is empty, too long or holds a
// character NetWare does not allow in one.
std::optional<std::string> object_name(std::string_view name);

// Canonical trustee directory of a volume path ("sys:/mail\x" -> "SYS:MAIL\X"),
// or nullopt when it is not VOLUME:PATH.
std::optional<std::string> trustee_directory(std::string_view volume_path);

std::string encode_bindery(const Bindery& b);
// nullopt when the text is damaged in any way.
std::optional<Bindery> decode_bindery(std::string_view text);

}  // namespace qb::netware
