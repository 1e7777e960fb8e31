/*
 * Holds the lookups and edits of a server's bindery and the text codec that stores it. The text is
 * a magic line followed by one record per line, with fields parted by spaces; property lines
 * belong to the object line before them, so their order matters. Decoding splits each line, hands
 * it to the parser for its key and gives up on the first bad one. Names and directories are
 * brought to one upper-case form on entry, and the decoder accepts only that form, which lets
 * lookups compare stored text directly.
 */
#include "platform/netware/bindery.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <utility>

#include "platform/dos/names.h"
#include "platform/dos/split.h"

namespace qb::netware {
namespace {

constexpr std::string_view kMagic = "QBBINDERY 1";
// 16 MiB, checked before any parsing starts.
constexpr std::size_t kMaxText = 16u << 20;
constexpr std::size_t kMaxList = 4096;

std::string hex(const std::uint8_t* p, std::size_t n) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Pads to eight digits, high byte first: 1 becomes "00000001".
std::string hex32(std::uint32_t v) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24),
                               static_cast<std::uint8_t>(v >> 16),
                               static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return hex(b, 4);
}

// Succeeds only when the whole field is one number. from_chars skips no spaces and takes no "0x",
// so "0x1F" stops at the x and fails the end test. Values too large for the type fail through ec.
template <class T>
bool parse_num(std::string_view s, T* out, int base, std::size_t max_len) {
    if (s.empty() || s.size() > max_len) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), *out, base);
    return ec == std::errc() && p == s.data() + s.size();
}

// Needs exactly two digits per byte. On failure the output may be partly filled, so callers must
// drop it.
bool parse_bytes(std::string_view s, std::uint8_t* out, std::size_t n) {
    if (s.size() != 2 * n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (!parse_num(s.substr(2 * i, 2), &out[i], 16, 2)) return false;
    return true;
}

bool parse_ids(const std::vector<std::string>& f, std::vector<ObjectId>* out) {
    // f[0] is the key, so the size is at least 1 and the subtraction cannot wrap. ID 0 is refused
    // below because it stands for "no ID" in this code.
    if (f.size() - 1 > kMaxList) return false;
    for (std::size_t i = 1; i < f.size(); ++i) {
        ObjectId id = 0;
        if (!parse_num(f[i], &id, 16, 8) || id == 0) return false;
        out->push_back(id);
    }
    return true;
}

bool parse_object(const std::vector<std::string>& f, Bindery* b) {
    Object o;
    if (f.size() != 5 || !parse_num(f[1], &o.id, 16, 8) || o.id == 0 ||
        !parse_num(f[2], &o.type, 16, 4) || !parse_num(f[3], &o.level, 16, 2))
        return false;
    auto name = object_name(f[4]);
    // The name must already be in canonical form: "BENCH" passes, "bench" does not. An object ID
    // that is already present is refused as well.
    if (!name || *name != f[4] || b->find(o.id) || b->find(o.name, o.type)) return false;
    o.name = *name;
    b->objects.push_back(std::move(o));
    return true;
}

bool parse_password(const std::vector<std::string>& f, Object* o) {
    Verifier v;
    if (f.size() != 5 || !parse_num(f[1], &v.opslimit, 10, 20) ||
        !parse_num(f[2], &v.memlimit, 10, 20) || !parse_bytes(f[3], v.salt.data(), v.salt.size()) ||
        !parse_bytes(f[4], v.public_key.data(), v.public_key.size()))
        return false;
    o->password = v;
    return true;
}

// The directory must equal its own canonical form, and rights of 0 are refused because set_trustee
// keeps no such entry.
bool parse_trustee(const std::vector<std::string>& f, Bindery* b) {
    Trustee t;
    if (f.size() != 4 || !parse_num(f[1], &t.object, 16, 8) || !parse_num(f[2], &t.rights, 16, 2))
        return false;
    auto dir = trustee_directory(f[3]);
    if (!dir || *dir != f[3] || t.rights == 0) return false;
    t.directory = *dir;
    b->trustees.push_back(std::move(t));
    return true;
}

bool parse_line(const std::vector<std::string>& f, Bindery* b) {
    const std::string& key = f[0];
    if (key == "stamp") return f.size() == 2 && parse_num(f[1], &b->stamp, 10, 20);
    if (key == "next") return f.size() == 2 && parse_num(f[1], &b->next_id, 16, 8);
    if (key == "object") return parse_object(f, b);
    if (key == "trustee") return parse_trustee(f, b);
    // The keys below describe the latest object, so they are damage when no object has come yet.
    // The keys above stand alone and must be tested first.
    if (b->objects.empty()) return false;
    Object& o = b->objects.back();
    if (key == "members") return o.members.empty() && parse_ids(f, &o.members);
    if (key == "equals") return o.equals.empty() && parse_ids(f, &o.equals);
    // A second password line for the same object is refused rather than replacing the first.
    if (key == "password") return !o.password && parse_password(f, &o);
    if (key == "address") {
        std::uint8_t a[kNetAddressSize];
        if (f.size() != 2 || !o.net_address.empty() || !parse_bytes(f[1], a, sizeof a))
            return false;
        // The string holds raw bytes, zeros included, so the length is passed explicitly.
        o.net_address.assign(reinterpret_cast<const char*>(a), sizeof a);
        return true;
    }
    return false;
}

void put_ids(std::string& s, const char* key, const std::vector<ObjectId>& ids) {
    if (ids.empty()) return;
    s += key;
    for (ObjectId id : ids) s += " " + hex32(id);
    s += "\n";
}

}  // namespace

// Spaces and control characters are refused along with the listed ones; a name is written unquoted
// in a space-separated line, so a space would break the record apart.
std::optional<std::string> object_name(std::string_view name) {
    if (name.empty() || name.size() > kMaxObjectName) return std::nullopt;
    std::string out;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F ||
            std::string_view("\\/:;,*?\"<>|.[]=+").find(c) != std::string_view::npos)
            return std::nullopt;
        out += dos::fold_upper(c);
    }
    return out;
}

std::optional<std::string> trustee_directory(std::string_view volume_path) {
    const auto colon = volume_path.find(':');
    // The volume name has 1 to 15 characters. With no colon, or with the colon first, there is no
    // volume and the path is refused.
    if (colon == std::string_view::npos || colon == 0 || colon > 15) return std::nullopt;
    std::string out;
    for (char c : volume_path.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return std::nullopt;
        out += dos::fold_upper(c);
    }
    out += ':';
    bool first = true;
    for (const auto& part : dos::detail::split_at(volume_path.substr(colon + 1), "\\/")) {
        // Refusing "." and ".." keeps a directory to one spelling and inside its volume, since
        // trustees are matched by comparing text.
        if (part == "." || part == ".." || part.find(':') != std::string::npos || part.size() > 64)
            return std::nullopt;
        if (!first) out += '\\';
        for (char c : part) {
            if (static_cast<unsigned char>(c) <= 0x20) return std::nullopt;
            out += dos::fold_upper(c);
        }
        first = false;
    }
    return out;
}

const Object* Bindery::find(ObjectId id) const {
    for (const auto& o : objects)
        if (o.id == id) return &o;
    return nullptr;
}

const Object* Bindery::find(std::string_view name, std::uint16_t type) const {
    // Stored names are upper case, so only the argument is folded. The sizes are compared first
    // because std::equal reads as many stored characters as the argument has.
    for (const auto& o : objects)
        if (o.type == type && o.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), o.name.begin(),
                       [](char a, char b) { return dos::fold_upper(a) == b; }))
            return &o;
    return nullptr;
}

Object* Bindery::find(ObjectId id) {
    // Reuses the const search; casting const away is sound because this object is not const here.
    return const_cast<Object*>(std::as_const(*this).find(id));
}

Object* Bindery::find(std::string_view name, std::uint16_t type) {
    return const_cast<Object*>(std::as_const(*this).find(name, type));
}

// The returned pointer points into the objects vector, so a later add may invalidate it; finish
// with it first.
Object* Bindery::add(std::string_view name, std::uint16_t type, ObjectId id) {
    auto n = object_name(name);
    if (!n || find(*n, type)) return nullptr;
    if (id == 0) {
        while (find(next_id)) ++next_id;
        // Skips IDs already taken, for example by an add with a given ID. With next_id 0x1A000001
        // in use, the new object gets 0x1A000002 and next_id becomes 0x1A000003.
        id = next_id++;
    } else if (find(id)) {
        return nullptr;
    }
    Object o;
    o.id = id;
    o.type = type;
    o.name = *n;
    objects.push_back(std::move(o));
    return &objects.back();
}

// Compares the directory exactly, so pass it through trustee_directory first; otherwise "sys:mail"
// would sit beside "SYS:MAIL" as a second entry. Removing an assignment that does not exist does
// nothing.
void Bindery::set_trustee(ObjectId object, std::string_view directory, std::uint8_t rights) {
    auto it = std::find_if(trustees.begin(), trustees.end(), [&](const Trustee& t) {
        return t.object == object && t.directory == directory;
    });
    if (it != trustees.end()) {
        if (rights == 0)
            trustees.erase(it);
        else
            it->rights = rights;
    } else if (rights != 0) {
        trustees.push_back({object, std::string(directory), rights});
    }
}

std::string encode_bindery(const Bindery& b) {
    std::string s(kMagic);
    s += "\nstamp " + std::to_string(b.stamp) + "\nnext " + hex32(b.next_id) + "\n";
    for (const auto& o : b.objects) {
        const std::uint8_t t[2] = {static_cast<std::uint8_t>(o.type >> 8),
                                   static_cast<std::uint8_t>(o.type)};
        s += "object " + hex32(o.id) + " " + hex(t, 2) + " " + hex(&o.level, 1) + " " + o.name +
             "\n";
        // Properties must directly follow their object line, because the decoder attaches them to
        // the last object read. Empty ones get no line.
        put_ids(s, "members", o.members);
        put_ids(s, "equals", o.equals);
        if (!o.net_address.empty())
            s += "address " +
                 hex(reinterpret_cast<const std::uint8_t*>(o.net_address.data()),
                     o.net_address.size()) +
                 "\n";
        if (o.password)
            s += "password " + std::to_string(o.password->opslimit) + " " +
                 std::to_string(o.password->memlimit) + " " +
                 hex(o.password->salt.data(), o.password->salt.size()) + " " +
                 hex(o.password->public_key.data(), o.password->public_key.size()) + "\n";
    }
    for (const auto& t : b.trustees)
        s += "trustee " + hex32(t.object) + " " + hex(&t.rights, 1) + " " + t.directory + "\n";
    return s;
}

std::optional<Bindery> decode_bindery(std::string_view text) {
    // The magic must be a full line, so a longer first line such as "QBBINDERY 10" is refused. The
    // required final newline guarantees that the search in the loop always finds a line end.
    if (text.size() > kMaxText || text.substr(0, kMagic.size()) != kMagic ||
        text.size() == kMagic.size() || text[kMagic.size()] != '\n' || text.back() != '\n')
        return std::nullopt;
    Bindery b;
    std::size_t pos = kMagic.size() + 1;
    while (pos < text.size()) {
        const auto end = text.find('\n', pos);
        const auto fields = dos::detail::split_at(text.substr(pos, end - pos), " ");
        if (fields.empty() || !parse_line(fields, &b)) return std::nullopt;
        pos = end + 1;
    }
    return b;
}

}  // namespace qb::netware
