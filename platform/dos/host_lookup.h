// Host paths of names below a host directory, each component found
// without regard to case: the exact name first, then the name index; a
// directory reached in another case than written is remembered.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/name_cache.h"

namespace qb::dos::detail {

// What a directory that names are resolved in again and again keeps of
// its last resolution, each part good while its generation holds.
struct DirMemo {
    std::uint64_t found_generation = 0;  // of the directories found
    const std::string* found = nullptr;  // the directory's entry there, if any
    ListingMemo found_listing;           // the listing of *found
    ListingMemo own_listing;             // the listing of the directory as written
};

// dir, a "/" unless it ends in one, and name.
std::string join_host(std::string_view dir, std::string_view name);
bool host_is_dir(const std::string& p);
// A directory's host path as written: its components joined onto the root.
std::string joined_host(const std::string& root, std::span<const std::string> parts);

// Resolves the last component of a name in its directory: dir_parts below
// root, joined as written in parent. need_last: it must exist; as_written:
// it is taken as written, in the directory as last found. memo: the
// directory's, when it has one.
Result<std::string> resolve_in(const std::string& root, std::span<const std::string> dir_parts,
                               const std::string& parent, std::string_view last, bool need_last,
                               bool as_written, DirMemo* memo = nullptr);
// Resolves components one by one (see resolve_in).
Result<std::string> resolve_host(const std::string& root, const std::vector<std::string>& parts,
                                 bool need_last, bool as_written = false);

// The real host path of a name: its longest existing head made real, and
// the rest as written.
std::string real_path_of(const std::string& host);

}  // namespace qb::dos::detail
