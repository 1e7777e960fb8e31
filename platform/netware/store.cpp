/*
 * Reads small files whole and changes them by replacement, with a lock file beside each one to
 * keep writers in turn. An update takes the lock, reads, lets the caller edit the text and writes
 * only if it differs. Readers take no lock.
 */
#include "platform/netware/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/host_file.h"

namespace qb::netware {

std::optional<std::string> read_whole(const std::string& host, std::size_t max_bytes) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // The error test comes first, so a negative count is never cast to a size. A file of
        // exactly max_bytes still passes.
        if (n < 0 || out.size() + static_cast<std::size_t>(n) > max_bytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

dos::Error write_whole(const std::string& host, std::string_view bytes) {
    return dos::detail::replace_host_file(host, bytes);
}

dos::Error with_lock(const std::string& lock_host, const std::function<dos::Error()>& fn) {
    int fd = ::open(lock_host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return dos::from_errno(errno);
    // A length of zero covers the whole file. These locks belong to the process, so a nested call
    // on the same lock file would release the outer lock when it closes.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd, F_SETLKW, &fl) != 0) {
        if (errno != EINTR) {
            // Saved because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return dos::from_errno(err);
        }
    }
    const dos::Error e = fn();
    ::close(fd);  // drops the lock
    return e;
}

dos::Error update_whole(const std::string& host,
                        const std::function<dos::Error(std::string& text)>& fn) {
    // The lock sits in a separate file because writing renames a new file over the old one, and a
    // lock on the old one would not hold back later writers.
    return with_lock(host + ".lck", [&]() -> dos::Error {
        std::string text = read_whole(host).value_or("");
        const std::string before = text;
        if (const dos::Error e = fn(text); e != dos::kOk) return e;
        return text == before ? dos::kOk : write_whole(host, text);
    });
}

}  // namespace qb::netware
