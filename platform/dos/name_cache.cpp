#include "platform/dos/name_cache.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/names.h"

namespace qb::dos::detail {
namespace {

constexpr std::size_t kMaxListings = 512;
constexpr long kRacyNanos = 50'000'000;  // coarse directory times on some file systems

// A listing kept by its time indexes only the names of mixed case. A name
// written in one case throughout (as these programs write them: the router
// in lower case, the translators in upper case) has as other spellings only
// its all-lower and all-upper forms, which a direct look-up finds; so a
// directory that changes under it costs nothing however large it grows.
// A watched listing, kept current by its events, indexes every name: it
// answers "no such name in any case" without a look at the directory.
//
// Names by the hash of their folded form, one entry per name: a name seen
// twice (in the listing and in an event that raced it) is kept once. One
// open-addressed table: an event costs no allocation for a DOS-sized name.
class Folded {
  public:
    // Calls f with every name stored under hash h (the same name in some
    // case, or another that shares its hash).
    template <class F>
    void each(std::uint64_t h, F f) const {
        if (slots_.empty()) return;
        for (std::size_t i = h & mask(); slots_[i].state != kEmpty; i = (i + 1) & mask())
            if (slots_[i].state == kFull && slots_[i].hash == h) f(slots_[i].name);
    }
    void add(std::uint64_t h, std::string_view name) {
        if (4 * (used_ + gone_ + 1) > 3 * slots_.size()) grow();
        Slot* free_slot = nullptr;
        std::size_t i = h & mask();
        for (; slots_[i].state != kEmpty; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (s.state == kFull && s.hash == h && s.name == name) return;
            if (s.state == kGone && free_slot == nullptr) free_slot = &s;
        }
        if (free_slot == nullptr) {
            free_slot = &slots_[i];
        } else {
            --gone_;
        }
        free_slot->hash = h;
        free_slot->name.assign(name);
        free_slot->state = kFull;
        ++used_;
    }
    void remove(std::uint64_t h, std::string_view name) {
        if (slots_.empty()) return;
        for (std::size_t i = h & mask(); slots_[i].state != kEmpty; i = (i + 1) & mask()) {
            Slot& s = slots_[i];
            if (s.state == kFull && s.hash == h && s.name == name) {
                s.state = kGone;
                s.name = std::string();
                --used_;
                ++gone_;
                return;
            }
        }
    }

  private:
    enum : std::uint8_t { kEmpty, kFull, kGone };
    struct Slot {
        std::uint64_t hash = 0;
        std::string name;
        std::uint8_t state = kEmpty;
    };
    std::size_t mask() const { return slots_.size() - 1; }
    // Twice the room for the names held; what was removed is dropped.
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, 2 * std::bit_ceil(used_ + 1)), Slot{});
        used_ = gone_ = 0;
        for (Slot& s : old) {
            if (s.state != kFull) continue;
            std::size_t i = s.hash & mask();
            while (slots_[i].state != kEmpty) i = (i + 1) & mask();
            slots_[i] = std::move(s);
            ++used_;
        }
    }
    std::vector<Slot> slots_;  // a power of two long
    std::size_t used_ = 0, gone_ = 0;
};

struct Listing {
    int wd = -1;                   // inotify watch, -1 when times are used instead
    struct timespec mtime {};      // directory time when listed (time mode)
    struct timespec listed_at {};  // when the listing was read (time mode)
    Folded folded;
    bool all_names() const { return wd >= 0; }
};

bool mixed_case(std::string_view name) {
    bool lower = false, upper = false;
    for (char c : name) {
        lower = lower || (c >= 'a' && c <= 'z');
        upper = upper || (c >= 'A' && c <= 'Z');
    }
    return lower && upper;
}

bool entry_exists(const std::string& dir, const std::string& name) {
    struct stat st {};
    std::string p = dir;
    if (p.empty() || p.back() != '/') p += '/';
    p += name;
    return lstat(p.c_str(), &st) == 0;
}

void keep_first(std::optional<std::string>* best, const std::string& candidate) {
    if (!*best || candidate < **best) *best = candidate;
}

bool remote_fs(const std::string& dir) {
    struct statfs fs {};
    if (statfs(dir.c_str(), &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x65735546UL:  // FUSE
            return true;
        default:
            return false;
    }
}

// A child forked without exec shares the parent's inotify descriptor, so
// each would take events the other needs: the child starts afresh.
bool forked_child = false;

class Cache {
    friend class ::qb::dos::detail::OneLook;

  public:
    Cache() {
        pthread_atfork(nullptr, nullptr, [] { forked_child = true; });
    }
    ~Cache() {
        if (fd_ >= 0) close(fd_);
    }

    void start_afresh_after_fork() {
        if (!forked_child) return;
        forked_child = false;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        listings_.clear();
        times_listed_.clear();
        by_wd_.clear();
        ++generation_;
    }

    // A watched listing's answer: the stored name, or "" for none in any
    // case; nothing when dir has no watched listing.
    std::optional<std::string_view> watched(const std::string& dir, std::string_view name,
                                            ListingMemo* memo) {
        Listing* l = listing_of(dir, memo);
        if (l == nullptr || !l->all_names()) return std::nullopt;  // no events to read for it
        const std::uint64_t before = generation_;
        drain();
        if (generation_ != before) {
            l = listing_of(dir, memo);
            if (l == nullptr || !l->all_names()) return std::nullopt;
        }
        const std::string* found = lookup(*l, name);
        return found ? std::string_view(*found) : std::string_view();
    }

    std::optional<std::string> find(const std::string& dir, const std::string& name) {
        if (auto w = watched(dir, name, nullptr)) {
            if (w->empty()) return std::nullopt;
            return std::string(*w);
        }
        std::optional<std::string> best;
        for (const std::string& form : {to_lower(name), to_upper(name)})
            if (form != name && entry_exists(dir, form)) keep_first(&best, form);
        Listing* l = current(dir);
        if (l == nullptr) return best;
        if (const std::string* found = lookup(*l, name)) keep_first(&best, *found);
        return best;
    }

    void forget(const std::string& dir) {
        auto it = listings_.find(dir);
        if (it == listings_.end()) return;
        drop(it);
    }

  private:
    using Map = std::unordered_map<std::string, Listing>;

    // dir's listing, through the caller's memo while no listing came or went.
    Listing* listing_of(const std::string& dir, ListingMemo* memo) {
        if (memo != nullptr && memo->generation == generation_)
            return static_cast<Listing*>(const_cast<void*>(memo->listing));
        auto it = listings_.find(dir);
        Listing* l = it != listings_.end() ? &it->second : nullptr;
        if (memo != nullptr) *memo = {generation_, l};
        return l;
    }

    // The first name in byte order of the slot that equals name without
    // regard to case (a hash shared with another name is no match).
    static const std::string* lookup(const Listing& l, std::string_view name) {
        const std::string* best = nullptr;
        l.folded.each(name_hash(name), [&](const std::string& stored) {
            if (same_name(stored, name) && (best == nullptr || stored < *best)) best = &stored;
        });
        return best;
    }

    Listing* current(const std::string& dir) {
        auto it = listings_.find(dir);
        if (it != listings_.end() && it->second.wd < 0 && !still_valid(dir, it->second)) {
            drop(it);
            it = listings_.end();
        }
        if (it != listings_.end()) return &it->second;
        if (listings_.size() >= kMaxListings) clear();
        Listing fresh;
        // A directory is first kept by its time; only one listed again is
        // watched. A short run (a translator's, with its few listings) then
        // makes no inotify instance, whose teardown at exit costs
        // milliseconds.
        if (++times_listed_[dir] < 2 || !watch(dir, &fresh)) {
            struct stat st {};
            if (stat(dir.c_str(), &st) != 0) return nullptr;
            fresh.mtime = st.st_mtim;
            clock_gettime(CLOCK_REALTIME, &fresh.listed_at);
        }
        if (!read_listing(dir, &fresh)) {
            if (fresh.wd >= 0) unwatch(fresh.wd);
            return nullptr;
        }
        auto [pos, inserted] = listings_.emplace(dir, std::move(fresh));
        (void)inserted;
        ++generation_;
        if (pos->second.wd >= 0) by_wd_[pos->second.wd] = &*pos;
        return &pos->second;
    }

    static bool still_valid(const std::string& dir, const Listing& l) {
        struct stat st {};
        if (stat(dir.c_str(), &st) != 0) return false;
        if (st.st_mtim.tv_sec != l.mtime.tv_sec || st.st_mtim.tv_nsec != l.mtime.tv_nsec)
            return false;
        // A change in the same clock tick as the listing would leave the time
        // unchanged: such a listing is not trusted.
        long long age = (l.listed_at.tv_sec - l.mtime.tv_sec) * 1'000'000'000LL +
                        (l.listed_at.tv_nsec - l.mtime.tv_nsec);
        return age > kRacyNanos;
    }

    bool watch(const std::string& dir, Listing* l) {
        if (fd_ == -2 || remote_fs(dir)) return false;
        if (fd_ < 0) {
            fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (fd_ < 0) {
                fd_ = -2;
                return false;
            }
        }
        int wd = inotify_add_watch(fd_, dir.c_str(),
                                   IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                       IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
        if (wd < 0) return false;
        // One watch per inode: a second path to the same directory shares it.
        if (auto old = by_wd_.find(wd); old != by_wd_.end()) {
            auto gone = listings_.find(old->second->first);
            by_wd_.erase(old);
            if (gone != listings_.end()) listings_.erase(gone);
            ++generation_;
        }
        l->wd = wd;
        return true;
    }

    void unwatch(int wd) {
        if (fd_ >= 0) inotify_rm_watch(fd_, wd);
        by_wd_.erase(wd);
    }

    static bool read_listing(const std::string& dir, Listing* l) {
        DIR* d = opendir(dir.c_str());
        if (d == nullptr) return false;
        while (struct dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            add(l, e->d_name);
        }
        closedir(d);
        return true;
    }

    static void add(Listing* l, std::string_view name) {
        if (!l->all_names() && !mixed_case(name)) return;
        l->folded.add(name_hash(name), name);
    }

    static void remove(Listing* l, std::string_view name) {
        l->folded.remove(name_hash(name), name);
    }

    // Inside a OneLook scope the events are read once: its names are looked
    // up as of one moment.
    int one_look_depth = 0;
    bool looked = false;

    void drain() {
        if (fd_ < 0) return;
        if (one_look_depth > 0) {
            if (looked) return;
            looked = true;
        }
        alignas(struct inotify_event) char buf[16384];
        for (;;) {
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return;
            for (char* p = buf; p < buf + n;) {
                auto* ev = reinterpret_cast<struct inotify_event*>(p);
                apply(*ev);
                p += sizeof(struct inotify_event) + ev->len;
            }
            // A read that left room took every event queued: no second call
            // just to hear that none is left.
            if (static_cast<std::size_t>(n) + sizeof(struct inotify_event) + NAME_MAX + 1 <=
                sizeof buf)
                return;
        }
    }

    void apply(const struct inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            clear();
            return;
        }
        auto w = by_wd_.find(ev.wd);
        if (w == by_wd_.end()) return;
        Listing& l = w->second->second;
        if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
            drop(listings_.find(w->second->first));
            return;
        }
        if (ev.len == 0) return;
        const std::string_view name(ev.name);
        if (ev.mask & (IN_CREATE | IN_MOVED_TO)) add(&l, name);
        if (ev.mask & (IN_DELETE | IN_MOVED_FROM)) remove(&l, name);
    }

    void drop(Map::iterator it) {
        if (it->second.wd >= 0) unwatch(it->second.wd);
        listings_.erase(it);
        ++generation_;
    }

    void clear() {
        while (!listings_.empty()) drop(listings_.begin());
        times_listed_.clear();
    }

    int fd_ = -1;  // -2: inotify unavailable
    Map listings_;
    std::unordered_map<std::string, int> times_listed_;
    // A watch's listing; an entry lives at one address until it is erased.
    std::unordered_map<int, Map::value_type*> by_wd_;
    // Counts every listing made or dropped: a memo of another count is stale.
    std::uint64_t generation_ = 1;
};

Cache& cache() {
    static Cache c;
    c.start_afresh_after_fork();
    return c;
}

}  // namespace

std::optional<std::string> find_case_variant(const std::string& host_dir, const std::string& name) {
    return cache().find(host_dir, name);
}

std::optional<std::string_view> watched_entry(const std::string& host_dir, std::string_view name,
                                              ListingMemo* memo) {
    return cache().watched(host_dir, name, memo);
}

OneLook::OneLook() {
    ++cache().one_look_depth;
}

OneLook::~OneLook() {
    Cache& c = cache();
    if (--c.one_look_depth == 0) c.looked = false;
}

void forget_listing(const std::string& host_dir) {
    cache().forget(host_dir);
}

}  // namespace qb::dos::detail
