// The 512-byte read cache of a translation: it serves one file at a time
// (the message or the template catalog, read in many small pieces) and
// hands itself over when another file is read.
//
// The cached file is known by address: a File must stay where it is while
// cached, and must be let go (forget / close) before it is closed or moved.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/files.h"

namespace qb::core {

class ReadCache {
  public:
    static constexpr std::size_t kSize = 512;

    // Exactly n bytes from the file's logical position; a short read
    // raises 1. Reads over 512 bytes go straight to the file.
    void read(File& file, void* buf, std::size_t n);
    // Up to n bytes (fewer only at the end of the file); the count.
    std::size_t read_some(File& file, void* buf, std::size_t n);
    // The bytes of a held input from the logical position on, without a
    // copy (the file becomes the cached one); nullptr for another file.
    const char* held_rest(File& file, std::size_t* size);
    // On the cached file only the logical position moves; on another file
    // this is a plain seek. The new position.
    std::uint64_t seek(File& file, std::int64_t offset, Whence whence);
    std::uint64_t position(File& file);
    std::uint64_t length(File& file);
    // A write to the cached file positions it and empties the window first.
    void write(File& file, const void* buf, std::size_t n);

    // Positions the cached file at its logical position and lets it go.
    void forget(File& file);
    // Lets the file go and closes it.
    void close(File& file);

    bool caches(const File& file) const { return file_ == &file; }

  private:
    void hand_over(File& file);
    void sync_position();

    File* file_ = nullptr;
    std::uint64_t logical_ = 0;  // where the next read starts
    std::uint64_t length_ = 0;   // file length when taken over
    std::uint64_t window_start_ = 0;
    std::size_t window_size_ = 0;
    unsigned char window_[kSize] = {};
};

}  // namespace qb::core
