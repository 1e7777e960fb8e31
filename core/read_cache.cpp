/*
 * Answers small reads of one file from a 512-byte window and keeps that file's position in
 * logical_, so that seeks move a number and not the file. The file's real position may therefore
 * differ from logical_, and sync_position must run before the file itself is read, written or let
 * go for further use. hand_over switches files with an empty window. Held inputs use the same
 * logical position but are read from their memory image.
 */
#include "core/read_cache.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/held.h"

namespace qb::core {

void ReadCache::sync_position() {
    if (file_ != nullptr) core::seek(*file_, static_cast<std::int64_t>(logical_), Whence::kStart);
}

void ReadCache::hand_over(File& file) {
    if (file_ == &file) return;
    // The old file gets its logical position back before it is let go. The new file's position and
    // length go into locals first, so a failure among these calls leaves no half-set state.
    sync_position();
    file_ = nullptr;  // stays let go if taking the new one fails
    std::uint64_t pos = core::position(file);
    std::uint64_t len = core::file_length(file);
    file_ = &file;
    logical_ = pos;
    length_ = len;
    window_start_ = pos;
    window_size_ = 0;
}

std::size_t ReadCache::read_some(File& file, void* buf, std::size_t n) {
    std::size_t held = 0;
    if (const char* rest = held_rest(file, &held)) {
        // A held input is in memory already: no window over it.
        const std::size_t got = std::min(n, held);
        std::memcpy(buf, rest, got);
        logical_ += got;
        return got;
    }
    // A large read does not take over a file that is not cached, so the current window survives
    // it. On the cached file the window also stays, since it is checked by file offsets.
    if (n > kSize) {
        if (!caches(file)) return core::read_some(file, buf, n);
        sync_position();
        std::size_t got = core::read_some(file, buf, n);
        logical_ += got;
        length_ = std::max(length_, logical_);
        return got;
    }
    hand_over(file);
    // With a window over 1000 to 1511, 20 bytes at 1500 would end at 1520, so the window is
    // refilled from 1500 and the read is not split.
    if (logical_ < window_start_ || logical_ + n > window_start_ + window_size_) {
        // Refill from the requested position; fewer bytes at the end of the file.
        window_size_ = 0;
        window_start_ = logical_;
        if (logical_ < length_) {
            sync_position();
            std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kSize, length_ - logical_));
            window_size_ = core::read_some(file, window_, want);
        }
    }
    // A position past the end of the file leaves the window empty, and the read gives 0 bytes.
    std::uint64_t end = window_start_ + window_size_;
    std::size_t got =
        logical_ >= end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, end - logical_));
    if (got > 0) std::memcpy(buf, window_ + (logical_ - window_start_), got);
    logical_ += got;
    return got;
}

const char* ReadCache::held_rest(File& file, std::size_t* size) {
    const held::Image* image = held::find(file);
    if (image == nullptr || image->output) return nullptr;
    hand_over(file);
    const std::string& bytes = image->bytes;
    // A seek may have gone past the end; the clamp then gives a size of 0 and not a wrapped
    // difference.
    const std::size_t at =
        static_cast<std::size_t>(std::min<std::uint64_t>(logical_, bytes.size()));
    *size = bytes.size() - at;
    return bytes.data() + at;
}

void ReadCache::read(File& file, void* buf, std::size_t n) {
    if (read_some(file, buf, n) != n) raise_run_time(kErrDosCall);
}

std::uint64_t ReadCache::seek(File& file, std::int64_t offset, Whence whence) {
    if (!caches(file)) return core::seek(file, offset, whence);
    std::int64_t base = 0;
    if (whence == Whence::kCurrent) base = static_cast<std::int64_t>(logical_);
    if (whence == Whence::kEnd) base = static_cast<std::int64_t>(length_);
    std::int64_t target = base + offset;
    // Raised before logical_ changes, so a refused seek leaves the position as it was. A target
    // past the end is accepted.
    if (target < 0) raise_run_time(kErrDosCall);
    logical_ = static_cast<std::uint64_t>(target);
    return logical_;
}

std::uint64_t ReadCache::position(File& file) {
    return caches(file) ? logical_ : core::position(file);
}

std::uint64_t ReadCache::length(File& file) {
    return caches(file) ? length_ : core::file_length(file);
}

void ReadCache::write(File& file, const void* buf, std::size_t n) {
    if (!caches(file)) {
        write_exact(file, buf, n);
        return;
    }
    sync_position();
    // Emptied before the write, so that not even a failing write leaves old bytes to be served.
    window_size_ = 0;
    write_exact(file, buf, n);
    logical_ += n;
    length_ = std::max(length_, logical_);
}

void ReadCache::forget(File& file) {
    if (!caches(file)) return;
    File* f = file_;
    // Let go before the seek, so the file is no longer cached even if the seek raises.
    file_ = nullptr;
    window_size_ = 0;
    core::seek(*f, static_cast<std::int64_t>(logical_), Whence::kStart);
}

void ReadCache::close(File& file) {
    // A file about to be closed needs no position.
    if (caches(file)) {
        file_ = nullptr;
        window_size_ = 0;
    }
    close_file(file);
}

}  // namespace qb::core
