// Effective rights of a user in a directory, as a 3.x server computes them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/netware/bindery.h"

namespace qb::netware {

// The objects whose trustee rights a user holds: itself, everything in its
// security-equivalence list (its groups among them) and EVERYONE.
std::vector<ObjectId> rights_holders(const Bindery& b, ObjectId user);

// True for the supervisor and whoever is security-equivalent to it.
bool is_supervisor_equivalent(const Bindery& b, ObjectId user);

// One bindery made ready for many rights questions: trustees indexed by
// directory, answers remembered per user and directory.
class RightsIndex {
  public:
    explicit RightsIndex(const Bindery& b);
    // Rights byte in a trustee directory ("SYS:" or "SYS:MAIL\RP"): all for
    // a supervisor equivalent; otherwise, for each holder, the rights of the
    // nearest directory up the path with an assignment for it, joined; the
    // open bit added when read, write or create is there.
    std::uint8_t effective(ObjectId user, std::string_view directory);

  private:
    const Bindery& bindery_;
    std::unordered_map<std::string, std::vector<std::pair<ObjectId, std::uint8_t>>> by_dir_;
    std::unordered_map<ObjectId, std::vector<ObjectId>> holders_;
    std::unordered_map<std::string, std::uint8_t> answers_;
};

// Rights as letters ("RWOCEAFM", "-" for a missing one) and back: the
// letters in any order and case, or ALL; nullopt for anything else.
std::string rights_text(std::uint8_t rights);
std::optional<std::uint8_t> parse_rights(std::string_view letters);

// The same for a single question.
std::uint8_t effective_rights(const Bindery& b, ObjectId user, std::string_view directory);

}  // namespace qb::netware
