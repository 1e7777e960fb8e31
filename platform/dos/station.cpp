/*
 * Looks up the workstation's directory in the environment at each call and reads or rewrites files
 * directly in it. An update takes the lock first, then reads, lets the callback edit the text and
 * replaces the file; the FileLock object holds the lock until the function returns.
 */
#include "platform/dos/station.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/dos/host_file.h"

namespace qb::dos {
namespace {

bool plain_name(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Holds an exclusive lock on "<file>.lck" while it lives.
class FileLock {
  public:
    explicit FileLock(const std::string& file) {
        fd_ = ::open((file + ".lck").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) return;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // The lock belongs to this open of the file, not to the process, so two FileLocks within
        // one process exclude each other too. An interrupted wait starts again.
        while (fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
            if (errno == EINTR) continue;
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    // Closing releases the lock. The lock file stays: deleting it could leave two programs holding
    // locks on different files of one name.
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

}  // namespace

std::string station_directory() {
    const char* s = std::getenv("QBSTATION");
    return s != nullptr ? std::string(s) : std::string();
}

Result<std::string> read_station_file(std::string_view name) {
    const std::string dir = station_directory();
    if (dir.empty() || !plain_name(name)) return fail<std::string>(kPathNotFound);
    return detail::read_host_file(dir + "/" + std::string(name));
}

Error update_station_file(std::string_view name, const std::function<bool(std::string&)>& change) {
    const std::string dir = station_directory();
    if (dir.empty() || !plain_name(name)) return kPathNotFound;
    const std::string path = dir + "/" + std::string(name);
    FileLock lock(path);
    if (!lock.held()) return errno == ENOENT ? kPathNotFound : from_errno(errno);
    auto text = detail::read_host_file(path);
    if (!text) return text.error();
    // A declined change counts as success, so the callback has to carry its own error out.
    if (!change(*text)) return kOk;
    return detail::replace_host_file(path, *text);
}

}  // namespace qb::dos
