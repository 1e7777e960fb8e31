// Files held in memory, for the translators' file services (files.h): an
// input read whole once, then served without a call; an output built in
// memory and written with one call. Known by descriptor, so a held File
// may be moved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/file.h"

namespace qb::core::held {

struct Image {
    int fd = -1;
    bool output = false;
    std::string bytes;
    std::uint64_t position = 0;
};

// The image of a file, or nullptr when it is not held.
Image* find(const dos::File& file);
Image& add(const dos::File& file, bool output);
void remove(const dos::File& file);

// Reads at the image's position (fewer bytes at its end); the count.
std::size_t read(Image& image, void* buf, std::size_t n);
// Writes at the image's position, growing it.
void write(Image& image, const void* buf, std::size_t n);

}  // namespace qb::core::held
