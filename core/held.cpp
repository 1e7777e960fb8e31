#include "core/held.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace qb::core::held {
namespace {

// Indexed by descriptor: descriptors are small and a lookup is made for
// every read and write of a translation.
std::vector<std::unique_ptr<Image>> g_images;

std::vector<std::unique_ptr<Image>>& images() {
    return g_images;
}

}  // namespace

Image* find(const dos::File& file) {
    const int fd = file.fd();
    auto& all = images();
    if (fd < 0 || static_cast<std::size_t>(fd) >= all.size()) return nullptr;
    return all[static_cast<std::size_t>(fd)].get();
}

Image& add(const dos::File& file, bool output) {
    auto& all = images();
    const auto fd = static_cast<std::size_t>(file.fd());
    if (fd >= all.size()) all.resize(fd + 1);
    all[fd] = std::make_unique<Image>(Image{file.fd(), output, {}, 0});
    return *all[fd];
}

void remove(const dos::File& file) {
    const int fd = file.fd();
    auto& all = images();
    if (fd >= 0 && static_cast<std::size_t>(fd) < all.size())
        all[static_cast<std::size_t>(fd)].reset();
}

std::size_t read(Image& image, void* buf, std::size_t n) {
    if (image.position >= image.bytes.size()) return 0;
    std::size_t got =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, image.bytes.size() - image.position));
    std::memcpy(buf, image.bytes.data() + image.position, got);
    image.position += got;
    return got;
}

void write(Image& image, const void* buf, std::size_t n) {
    const std::uint64_t end = image.position + n;
    // Grown by doubling from a size most outputs fit in.
    if (end > image.bytes.capacity())
        image.bytes.reserve(
            std::max<std::size_t>(static_cast<std::size_t>(end),
                                  std::max<std::size_t>(1024, 2 * image.bytes.capacity())));
    if (image.position == image.bytes.size()) {
        image.bytes.append(static_cast<const char*>(buf), n);
    } else {
        if (end > image.bytes.size()) image.bytes.resize(static_cast<std::size_t>(end));
        std::memcpy(image.bytes.data() + image.position, buf, n);
    }
    image.position = end;
}

}  // namespace qb::core::held
