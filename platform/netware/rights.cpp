/*
 * Answers what a user may do in a directory by walking from that directory up to its volume and
 * joining what the user and its equivalents were granted. RightsIndex groups the trustees by
 * directory once, then remembers holders and answers, so it pays off for repeated questions. The
 * letter functions turn a rights byte into text and letters into a byte.
 */
#include "platform/netware/rights.h"
#include "platform/dos/names.h"

#include <algorithm>
#include <cctype>

namespace qb::netware {
namespace {

// "SYS:A\B" -> "SYS:A" -> "SYS:" -> "".
std::string parent_of(const std::string& dir) {
    const auto slash = dir.rfind('\\');
    if (slash != std::string::npos) return dir.substr(0, slash);
    const auto colon = dir.find(':');
    // "SYS:" itself must fall through to "", or the walk in effective would never end.
    if (colon != std::string::npos && colon + 1 < dir.size()) return dir.substr(0, colon + 1);
    return "";
}

}  // namespace

// Equivalence goes one step only: the lists of the objects found are not followed. An unknown user
// holds nothing, and an id appears once.
std::vector<ObjectId> rights_holders(const Bindery& b, ObjectId user) {
    std::vector<ObjectId> out;
    const Object* u = b.find(user);
    if (!u) return out;
    out.push_back(user);
    for (ObjectId id : u->equals)
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    if (const Object* everyone = b.find("EVERYONE", kTypeGroup))
        if (std::find(out.begin(), out.end(), everyone->id) == out.end())
            out.push_back(everyone->id);
    return out;
}

bool is_supervisor_equivalent(const Bindery& b, ObjectId user) {
    const Object* u = b.find(user);
    if (!u || u->type != kTypeUser) return false;
    return user == kSupervisorId ||
           std::find(u->equals.begin(), u->equals.end(), kSupervisorId) != u->equals.end();
}

// Keeps a reference, so the bindery must outlive the index. Changes made to it later don't reach
// by_dir_ or remembered answers; build a new index after them.
RightsIndex::RightsIndex(const Bindery& b) : bindery_(b) {
    for (const auto& t : b.trustees) by_dir_[t.directory].emplace_back(t.object, t.rights);
}

std::uint8_t RightsIndex::effective(ObjectId user, std::string_view directory) {
    std::string key = std::to_string(user) + "|";
    key += directory;
    if (auto it = answers_.find(key); it != answers_.end()) return it->second;
    std::uint8_t rights = 0;
    if (is_supervisor_equivalent(bindery_, user)) {
        rights = kAllRights;
    } else {
        auto h = holders_.find(user);
        if (h == holders_.end()) h = holders_.emplace(user, rights_holders(bindery_, user)).first;
        // A copy, because holders are struck off as they are settled. With W for the user on
        // SYS:A\B and R for EVERYONE on SYS:, a question about SYS:A\B takes W at once, finds
        // nothing on SYS:A, takes R on SYS: and then adds open.
        std::vector<ObjectId> pending = h->second;
        for (std::string dir(directory); !dir.empty() && !pending.empty(); dir = parent_of(dir)) {
            auto it = by_dir_.find(dir);
            if (it == by_dir_.end()) continue;
            // A holder leaves at its nearest assignment, so a grant further up no longer counts
            // for it: R on SYS:A hides RW on SYS:.
            std::erase_if(pending, [&](ObjectId id) {
                for (const auto& [object, r] : it->second)
                    if (object == id) {
                        rights |= r;
                        return true;
                    }
                return false;
            });
        }
        if (rights & (kRightRead | kRightWrite | kRightCreate)) rights |= kRightOpen;
    }
    // Bounds the memory; dropped answers are simply worked out again.
    if (answers_.size() > 4096) answers_.clear();
    answers_.emplace(std::move(key), rights);
    return rights;
}

namespace {
constexpr std::string_view kLetters = "RWOCEAFM";  // bit 0 first
}

// Bits 0 and 6 give "R-----F-".
std::string rights_text(std::uint8_t rights) {
    std::string s;
    for (std::size_t i = 0; i < kLetters.size(); ++i) s += rights & (1u << i) ? kLetters[i] : '-';
    return s;
}

std::optional<std::uint8_t> parse_rights(std::string_view letters) {
    // Tested first because L is no rights letter and would be rejected below.
    if (letters == "ALL" || letters == "all") return kAllRights;
    if (letters.empty()) return std::nullopt;
    std::uint8_t r = 0;
    for (char c : letters) {
        const auto at = kLetters.find(dos::fold_upper(c));
        if (at == std::string_view::npos) return std::nullopt;
        r = static_cast<std::uint8_t>(r | (1u << at));
    }
    return r;
}

std::uint8_t effective_rights(const Bindery& b, ObjectId user, std::string_view directory) {
    return RightsIndex(b).effective(user, directory);
}

}  // namespace qb::netware
