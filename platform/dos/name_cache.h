// Case-insensitive name lookup in host directories, backed by cached
// listings kept current through inotify (or the directory's modification
// time where the file system does not report other hosts' changes).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qb::dos::detail {

// The actual name in host_dir that equals name without regard to case, or
// nothing. The exact name is not tried here; callers try it first.
std::optional<std::string> find_case_variant(const std::string& host_dir, const std::string& name);

// Where a caller that looks in one directory again and again keeps where
// its listing stood: a look with it finds the listing without a search for
// it. Stale as soon as any listing is made or dropped; one memo a directory.
struct ListingMemo {
    std::uint64_t generation = 0;  // 0: never filled
    const void* listing = nullptr;
};

// Where host_dir's listing is watched (kept current by its events): the
// name stored there that equals name without regard to case, or "" when
// none does, at the cost of no look at the directory. Nothing otherwise.
// The view is good until the next call into the cache.
std::optional<std::string_view> watched_entry(const std::string& host_dir, std::string_view name,
                                              ListingMemo* memo = nullptr);

// While one lives, the watched listings are brought up to date only once:
// the names of one operation (a rename's two) are looked up as of one
// moment, as a single look at the directories would.
class OneLook {
  public:
    OneLook();
    ~OneLook();
    OneLook(const OneLook&) = delete;
    OneLook& operator=(const OneLook&) = delete;
};

// Forgets a directory's listing (after a change the cache may not see).
void forget_listing(const std::string& host_dir);

}  // namespace qb::dos::detail
