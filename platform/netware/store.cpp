#include "platform/netware/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/netware/secret.h"

namespace qb::netware {
namespace {

bool sync_enabled() {
    static const bool on = std::getenv("QB_NOSYNC") == nullptr;
    return on;
}

void sync_dir_of(const std::string& host) {
    if (!sync_enabled()) return;
    const auto slash = host.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : host.substr(0, slash + 1);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::optional<std::string> read_whole(const std::string& host, std::size_t max_bytes) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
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
    const std::string tmp = host + ".tmp" + random_hex(4);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return dos::from_errno(errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(tmp.c_str());
            return dos::from_errno(err);
        }
        done += static_cast<std::size_t>(n);
    }
    if ((sync_enabled() && ::fsync(fd) != 0) || ::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return dos::from_errno(err);
    }
    // Replacing is the point here: readers must see one whole table.
    if (::rename(tmp.c_str(), host.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return dos::from_errno(err);
    }
    sync_dir_of(host);
    return dos::kOk;
}

dos::Error with_lock(const std::string& lock_host, const std::function<dos::Error()>& fn) {
    int fd = ::open(lock_host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return dos::from_errno(errno);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    while (::fcntl(fd, F_SETLKW, &fl) != 0) {
        if (errno != EINTR) {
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
    return with_lock(host + ".lck", [&]() -> dos::Error {
        std::string text = read_whole(host).value_or("");
        const std::string before = text;
        if (const dos::Error e = fn(text); e != dos::kOk) return e;
        return text == before ? dos::kOk : write_whole(host, text);
    });
}

}  // namespace qb::netware
