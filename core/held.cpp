#include "core/held.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace qb::core::held {
namespace {

// A translator holds a few files at a time: the message or note, the
// catalog and the output.
std::vector<Image>& images() {
    static std::vector<Image> all;
    return all;
}

}  // namespace

Image* find(const dos::File& file) {
    if (!file.is_open()) return nullptr;
    for (Image& image : images())
        if (image.fd == file.fd()) return &image;
    return nullptr;
}

Image& add(const dos::File& file, bool output) {
    remove(file);
    images().push_back(Image{file.fd(), output, {}, 0});
    return images().back();
}

void remove(const dos::File& file) {
    std::erase_if(images(), [&](const Image& image) { return image.fd == file.fd(); });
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
    std::uint64_t end = image.position + n;
    if (end > image.bytes.size()) {
        // Grown by doubling from a size most outputs fit in.
        if (end > image.bytes.capacity())
            image.bytes.reserve(
                std::max<std::size_t>(static_cast<std::size_t>(end),
                                      std::max<std::size_t>(1024, 2 * image.bytes.capacity())));
        image.bytes.resize(static_cast<std::size_t>(end));
    }
    std::memcpy(image.bytes.data() + image.position, buf, n);
    image.position = end;
}

}  // namespace qb::core::held
