// Files held in memory, for the translators' file services (files.h): an
// input read whole once, then served without a call; an output built in
// memory and written with one call. Known by descriptor, so a held File
// may be moved.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/file.h"

namespace qb::core::held {

struct Image {
    int fd = -1;
    bool output = false;
    std::string bytes;
    std::uint64_t position = 0;
};

// Indexed by descriptor: a lookup is made for every read and write of a
// translation, so it is inline. A slot's image stays allocated when let go
// (its fd -1), for the next file under that descriptor.
extern std::vector<std::unique_ptr<Image>> g_images;

// The image of a file, or nullptr when it is not held.
inline Image* find(const dos::File& file) {
    const int fd = file.fd();
    if (fd < 0 || static_cast<std::size_t>(fd) >= g_images.size()) return nullptr;
    Image* image = g_images[static_cast<std::size_t>(fd)].get();
    return image != nullptr && image->fd == fd ? image : nullptr;
}
Image& add(const dos::File& file, bool output);
void remove(const dos::File& file);

// Reads at the image's position (fewer bytes at its end); the count.
std::size_t read(Image& image, void* buf, std::size_t n);
// Writes at the image's position, growing it.
void write_elsewhere(Image& image, const void* buf, std::size_t n);
inline void write(Image& image, const void* buf, std::size_t n) {
    // The common case: appended within the room the image has.
    if (image.position == image.bytes.size() && image.bytes.size() + n <= image.bytes.capacity()) {
        image.bytes.append(static_cast<const char*>(buf), n);
        image.position += n;
        return;
    }
    write_elsewhere(image, buf, n);
}

}  // namespace qb::core::held
