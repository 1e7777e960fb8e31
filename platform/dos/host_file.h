// Inside the host layer: what the file handles and the local drive share.
#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/dos/file.h"

namespace qb::dos {

struct FileFactory {
    static File make(int fd, std::string host) {
        File f;
        f.fd_ = fd;
        f.host_path_ = std::move(host);
        return f;
    }
    static void set_access(File& f, std::uint8_t a) { f.access_ = a; }
    static void set_drive(File& f, Drive* d) { f.drive_ = d; }
};

namespace detail {

// Whether flushes reach the disk (QB_NOSYNC turns them off).
bool sync_enabled();
Error lock_range(int fd, short type, off_t start, off_t len);
// Flushes the directory holding a host path.
Error fsync_dir_of(const std::string& host);
// A host file's bytes, "" when it does not exist.
Result<std::string> read_host_file(const std::string& host);
// Replaces a host file whole: the bytes under a temporary name beside it,
// flushed, renamed over the old name, and the directory flushed.
Error replace_host_file(const std::string& host, std::string_view bytes);
// Renames over an existing name and flushes the directory.
Error rename_over(const std::string& from, const std::string& to);

}  // namespace detail
}  // namespace qb::dos
