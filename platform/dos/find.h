// Directory search (DOS find first / find next) with DOS wildcards.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/file.h"

namespace qb::dos {

struct FoundEntry {
    std::string name;  // as stored on disk
    std::uint8_t attr = 0;
    FileTime time;
    std::uint64_t size = 0;
};

// A matching entry that a search passed over because it is neither a
// regular file nor a directory (those a search for files skips, as DOS does).
struct PassedOver {
    std::string name;
    EntryKind kind = EntryKind::kNone;
};

// The caller's search record. Entries come in byte-wise name order. The
// directory is read in batches of the next names in that order, so memory
// stays bounded however large the directory is; an entry removed during the
// walk is skipped, one added behind the current name is found.
class Search {
  public:
    // Find first. attr as DOS: 0 finds plain files only; kAttrDirectory adds
    // directories; hidden / system add those. Returns 18 when nothing matches,
    // 3 when the directory does not exist.
    Error first(std::string_view dos_pattern, std::uint8_t attr);
    // Find next: 18 after the last entry.
    Error next();
    const FoundEntry& entry() const { return entry_; }
    // Directory part of the pattern, with separator ("" when none).
    const std::string& directory() const { return dir_; }
    // Told of every symlink, FIFO, device or socket that matches and is
    // passed over, as the walk meets it. When directories are asked for, a
    // symlink to a directory counts as a directory.
    void on_passed_over(std::function<void(const PassedOver&)> handler) {
        passed_over_ = std::move(handler);
    }

    static constexpr std::size_t kBatch = 8192;

  private:
    bool fill_batch();
    Error advance();

    std::string dir_;
    std::string host_dir_;
    // An open descriptor, closed when replaced or dropped.
    struct Descriptor {
        int fd = -1;
        Descriptor() = default;
        Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
        Descriptor& operator=(Descriptor&& other) noexcept {
            if (this != &other) reset(std::exchange(other.fd, -1));
            return *this;
        }
        ~Descriptor() { reset(); }
        void reset(int next = -1);
    };
    Descriptor dir_fd_;  // the directory searched, for looks at its entries by name
    std::string pattern_;
    std::uint8_t attr_ = 0;
    std::vector<std::string> batch_;  // next names in order, at most kBatch
    std::size_t index_ = 0;
    bool batch_was_full_ = false;
    std::string cursor_;  // last name taken into a batch
    FoundEntry entry_;
    std::function<void(const PassedOver&)> passed_over_;
};

// DOS wildcard match of one name against a pattern ('?', '*', "*." for no
// extension; a pattern without a dot matches names without an extension).
bool wildcard_match(std::string_view pattern, std::string_view name);

}  // namespace qb::dos
