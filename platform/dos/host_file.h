// Inside the host layer: what the file handles and the local drive share.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "platform/dos/file.h"

namespace qb::dos {

struct FileFactory {
    // length: what an open's look at an existing file found (-1: none).
    static File make(int fd, std::string host, std::int64_t length = -1) {
        File f;
        f.fd_ = fd;
        f.host_path_ = std::move(host);
        f.opened_length_ = length;
        return f;
    }
    static void set_access(File& f, std::uint8_t a) { f.access_ = a; }
    static void set_identity(File& f, std::string identity) { f.identity_ = std::move(identity); }
    static void set_drive(File& f, Drive* d) { f.drive_ = d; }
};

namespace detail {

// The DOS attributes of a host entry from its status: read-only from the
// write bits, directory from the type, hidden, system, archive and
// shareable from a user attribute, read only where the entry is marked as
// carrying one (a directory, or a file with the sticky bit).
std::uint8_t dos_attributes(const std::string& host, const struct stat& st);
// Whether an entry carries bits that dos_attributes reads through its host
// path (otherwise the path may be left empty).
bool keeps_dos_bits(const struct stat& st);
// A file's modification time as DOS keeps it.
FileTime mtime_of(const struct stat& st);

// A file's identity (File::identity) from its status: its inode and the
// time its inode last changed, to the nanosecond. A file made later under
// the same name, even on a reused inode, has another change time.
std::string identity_of(const struct stat& st);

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
