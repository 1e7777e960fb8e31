/*
 * Keeps file contents in memory under their descriptors. add prepares an empty image, read and
 * write_elsewhere move bytes at its one shared position, and remove lets it go while its slot
 * stays for the next file with that number. find in the header tells a live image from a let-go
 * one by its fd.
 */
#include "core/held.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qb::core::held {

std::vector<std::unique_ptr<Image>> g_images;

// Room kept in a let-go image for the next file of its descriptor.
constexpr std::size_t kKeptRoom = 64 * 1024;

Image& add(const dos::File& file, bool output) {
    auto& all = g_images;
    const auto fd = static_cast<std::size_t>(file.fd());
    if (fd >= all.size()) all.resize(fd + 1);
    // Each image is allocated on its own, so growing the table moves pointers only and an Image&
    // handed out earlier stays valid.
    if (all[fd] == nullptr) all[fd] = std::make_unique<Image>();
    Image& image = *all[fd];
    image.fd = file.fd();
    image.output = output;
    image.bytes.clear();
    image.position = 0;
    return image;
}

void remove(const dos::File& file) {
    Image* image = find(file);
    if (image == nullptr) return;
    image->fd = -1;
    // clear() keeps a string's room, so only a swap with an empty one gives a large buffer back.
    if (image->bytes.capacity() > kKeptRoom)
        std::string().swap(image->bytes);
    else
        image->bytes.clear();
}

std::size_t read(Image& image, void* buf, std::size_t n) {
    if (image.position >= image.bytes.size()) return 0;
    std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, image.bytes.size() - image.position));
    std::memcpy(buf, image.bytes.data() + image.position, got);
    image.position += got;
    return got;
}

void write_elsewhere(Image& image, const void* buf, std::size_t n) {
    // With 1024 bytes full, appending 1 makes end 1025 and reserves 2048.
    const std::uint64_t end = image.position + n;
    // Grown by doubling from a size most outputs fit in.
    if (end > image.bytes.capacity())
        image.bytes.reserve(
            std::max<std::size_t>(static_cast<std::size_t>(end),
                                  std::max<std::size_t>(1024, 2 * image.bytes.capacity())));
    if (image.position == image.bytes.size()) {
        image.bytes.append(static_cast<const char*>(buf), n);
    } else {
        // Growing first also fills any gap between the old end and the position with zeros.
        if (end > image.bytes.size()) image.bytes.resize(static_cast<std::size_t>(end));
        std::memcpy(image.bytes.data() + image.position, buf, n);
    }
    image.position = end;
}

}  // namespace qb::core::held
