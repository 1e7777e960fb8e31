#include "platform/dos/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/dos/fault.h"
#include "platform/dos/local_drive.h"
#include "platform/dos/path.h"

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

namespace {

// Sharing modes are kept as open-file-description locks on two bytes far
// past any real data: a reader (or a denier of reading) locks the first, a
// writer (or a denier of writing) the second; denying means an exclusive lock.
constexpr off_t kShareBase = 0x7FFF'FFFF'0000'0000LL;
constexpr const char* kDosAttrXattr = "user.DOSATTRIB";

bool sync_enabled() {
    static const bool on = std::getenv("QB_NOSYNC") == nullptr;
    return on;
}

Error lock_range(int fd, short type, off_t start, off_t len) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return kOk;
    if (errno == EAGAIN || errno == EACCES) return kLockViolation;
    if (errno == EBADF) return kOk;  // a descriptor that cannot hold this lock: not honoured
    return from_errno(errno);
}

Error claim_share(int fd, std::uint8_t mode) {
    const int access = mode & 0x07;
    const int share = mode & 0x70;
    const bool reads = access == kRead || access == kReadWrite;
    const bool writes = access == kWrite || access == kReadWrite;
    const bool deny_read = share == kDenyAll || share == kDenyRead;
    const bool deny_write = share == kDenyAll || share == kDenyWrite;
    if (reads || deny_read) {
        if (lock_range(fd, deny_read ? F_WRLCK : F_RDLCK, kShareBase, 1) != kOk)
            return kSharingViolation;
    }
    if (writes || deny_write) {
        if (lock_range(fd, deny_write ? F_WRLCK : F_RDLCK, kShareBase + 1, 1) != kOk)
            return kSharingViolation;
    }
    return kOk;
}

// Every open and create of a file: the last component is never followed
// and a FIFO never blocks the open.
constexpr int kSafeOpen = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// An open that failed: a symlink at the name (ELOOP), a FIFO or socket
// without a peer (ENXIO) are not files.
Error open_error(int err) {
    return err == ELOOP || err == ENXIO ? kNotAFile : from_errno(err);
}

// Keeps a descriptor only when it holds a regular file, and makes it
// blocking again. -1 with errno set otherwise.
int only_regular(int fd) {
    if (fd < 0) return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Sharing locks need a descriptor open for both directions, so handles open
// read-write on the host when they may; the DOS access is enforced by File.
int host_open(const std::string& path, std::uint8_t mode) {
    int fd = ::open(path.c_str(), O_RDWR | kSafeOpen);
    if (fd < 0 && (mode & 0x07) == kRead) fd = ::open(path.c_str(), O_RDONLY | kSafeOpen);
    return only_regular(fd);
}

Result<File> finish_open(int fd, const std::string& host, std::uint8_t mode) {
    if (fd < 0) return fail<File>(open_error(errno));
    Error e = claim_share(fd, mode);
    if (e != kOk) {
        ::close(fd);
        return fail<File>(e);
    }
    return FileFactory::make(fd, host);
}

Error fsync_dir_of(const std::string& host) {
    if (!sync_enabled()) return kOk;
    std::size_t cut = host.find_last_of('/');
    std::string dir = cut == std::string::npos ? "." : (cut == 0 ? "/" : host.substr(0, cut));
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return from_errno(errno);
    int r = fsync(d);
    ::close(d);
    return r == 0 ? kOk : from_errno(errno);
}

void apply_dos_attrs(const std::string& host, std::uint8_t attr);

Result<File> create_at(const std::string& host, int extra, std::uint8_t attr) {
    if (Error f = injected_fault(FaultOp::kCreates, host)) return fail<File>(f);
    // O_TRUNC does nothing to a FIFO or a device, and the descriptor is let
    // go before anything is written.
    int fd = only_regular(::open(host.c_str(), O_RDWR | O_CREAT | kSafeOpen | extra, 0666));
    if (fd < 0) return fail<File>(errno == EEXIST ? kFileExists : open_error(errno));
    // DOS gives the creator the file in compatibility mode.
    if (attr != 0) apply_dos_attrs(host, attr);
    return FileFactory::make(fd, host);
}

std::uint8_t read_xattr_bits(const std::string& host) {
    char buf[64] = {};
    ssize_t n = getxattr(host.c_str(), kDosAttrXattr, buf, sizeof buf - 1);
    if (n <= 2 || buf[0] != '0' || (buf[1] != 'x' && buf[1] != 'X')) return 0;
    return static_cast<std::uint8_t>(std::strtoul(buf + 2, nullptr, 16));
}

void apply_dos_attrs(const std::string& host, std::uint8_t attr) {
    struct stat st {};
    if (lstat(host.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
    mode_t mode = st.st_mode & 07777;
    if (attr & kAttrReadOnly)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= S_IWUSR;
    chmod(host.c_str(), mode);
    const std::uint8_t kept = attr & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrShareable);
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "0x%x", kept);
    // File systems without user attributes simply lose these bits.
    if (kept == 0)
        removexattr(host.c_str(), kDosAttrXattr);
    else
        setxattr(host.c_str(), kDosAttrXattr, buf, static_cast<size_t>(n) + 1, 0);
}

std::uint8_t attrs_of(const std::string& host, const struct stat& st) {
    std::uint8_t a =
        read_xattr_bits(host) & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrShareable);
    if ((st.st_mode & 0222) == 0) a |= kAttrReadOnly;
    if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
    return a;
}

Error rename_noreplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return kOk;
    if (errno == EEXIST) return kAccessDenied;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return from_errno(errno);
    // File systems without the flag: link + unlink for files.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return kOk;
    }
    if (errno == EEXIST) return kAccessDenied;
    struct stat st {};
    if (stat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        if (lstat(to.c_str(), &st) == 0) return kAccessDenied;
        return ::rename(from.c_str(), to.c_str()) == 0 ? kOk : from_errno(errno);
    }
    return from_errno(errno);
}

}  // namespace

EntryKind detail::kind_of_mode(unsigned mode) {
    if (S_ISREG(mode)) return EntryKind::kFile;
    if (S_ISDIR(mode)) return EntryKind::kDirectory;
    if (S_ISLNK(mode)) return EntryKind::kSymlink;
    if (S_ISFIFO(mode)) return EntryKind::kFifo;
    if (S_ISSOCK(mode)) return EntryKind::kSocket;
    return EntryKind::kDevice;
}

File::~File() {
    close();
}

File::File(File&& o) noexcept
    : fd_(o.fd_), access_(o.access_), drive_(o.drive_), host_path_(std::move(o.host_path_)) {
    o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        close();
        fd_ = o.fd_;
        access_ = o.access_;
        drive_ = o.drive_;
        host_path_ = std::move(o.host_path_);
        o.fd_ = -1;
    }
    return *this;
}

Result<std::size_t> File::read(void* buf, std::size_t n) {
    if (fd_ < 0) return fail<std::size_t>(kInvalidHandle);
    if (access_ == kWrite) return fail<std::size_t>(kAccessDenied);
    if (Error f = injected_fault(FaultOp::kReads, host_path_)) return fail<std::size_t>(f);
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::read(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            return fail<std::size_t>(from_errno(errno));
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

Result<std::size_t> File::write(const void* buf, std::size_t n) {
    if (fd_ < 0) return fail<std::size_t>(kInvalidHandle);
    if (access_ == kRead) return fail<std::size_t>(kAccessDenied);
    if (injected_fault(FaultOp::kWrites, host_path_) != kOk) return std::size_t{0};
    if (n == 0)
        return truncate_here() == kOk ? Result<std::size_t>(std::size_t{0})
                                      : fail<std::size_t>(kAccessDenied);
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::write(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) break;  // short write
            return fail<std::size_t>(from_errno(errno));
        }
        if (r == 0) break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

Error File::read_exact(void* buf, std::size_t n) {
    auto r = read(buf, n);
    if (!r) return r.error();
    return *r == n ? kOk : kGeneralFailure;
}

Error File::write_exact(const void* buf, std::size_t n) {
    if (n == 0) return kOk;
    auto r = write(buf, n);
    if (!r) return r.error();
    return *r == n ? kOk : kDiskFull;
}

Result<std::uint64_t> File::seek(std::int64_t offset, Whence whence) {
    if (fd_ < 0) return fail<std::uint64_t>(kInvalidHandle);
    if (Error f = injected_fault(FaultOp::kSeeks, host_path_)) return fail<std::uint64_t>(f);
    int w = whence == Whence::kStart ? SEEK_SET : whence == Whence::kCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), w);
    if (r < 0) return fail<std::uint64_t>(errno == EINVAL ? kInvalidFunction : from_errno(errno));
    return static_cast<std::uint64_t>(r);
}

Result<std::uint64_t> File::position() {
    if (fd_ < 0) return fail<std::uint64_t>(kInvalidHandle);
    off_t r = ::lseek(fd_, 0, SEEK_CUR);
    if (r < 0) return fail<std::uint64_t>(from_errno(errno));
    return static_cast<std::uint64_t>(r);
}

Result<std::uint64_t> File::length() {
    if (fd_ < 0) return fail<std::uint64_t>(kInvalidHandle);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return fail<std::uint64_t>(from_errno(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

Error File::truncate_here() {
    auto pos = position();
    if (!pos) return pos.error();
    return ::ftruncate(fd_, static_cast<off_t>(*pos)) == 0 ? kOk : from_errno(errno);
}

Error File::lock(std::uint64_t offset, std::uint64_t len) {
    if (fd_ < 0) return kInvalidHandle;
    if (len == 0) return kOk;
    return lock_range(fd_, F_WRLCK, static_cast<off_t>(offset), static_cast<off_t>(len));
}

Error File::unlock(std::uint64_t offset, std::uint64_t len) {
    if (fd_ < 0) return kInvalidHandle;
    if (len == 0) return kOk;
    return lock_range(fd_, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(len));
}

Result<FileTime> File::time() {
    if (fd_ < 0) return fail<FileTime>(kInvalidHandle);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return fail<FileTime>(from_errno(errno));
    std::tm tm{};
    std::time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    return pack_time(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

bool File::on_network() const {
    return drive_ != nullptr && drive_->is_network();
}

Error File::set_time(FileTime ft) {
    if (fd_ < 0) return kInvalidHandle;
    return (drive_ != nullptr ? *drive_ : local_drive()).set_time(*this, ft);
}

Error LocalDrive::set_time(File& file, FileTime ft) {
    int y, mo, d, h, mi, s;
    unpack_time(ft, &y, &mo, &d, &h, &mi, &s);
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d == 0 ? 1 : d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = std::mktime(&tm);
    ts[0].tv_nsec = ts[1].tv_nsec = 0;
    return ::futimens(file.fd(), ts) == 0 ? kOk : from_errno(errno);
}

Error File::flush() {
    if (fd_ < 0) return kInvalidHandle;
    if (Error f = injected_fault(FaultOp::kFlushes, host_path_)) return f;
    if (!sync_enabled()) return kOk;
    return ::fsync(fd_) == 0 ? kOk : from_errno(errno);
}

Error File::close() {
    if (fd_ < 0) return kOk;
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? kOk : from_errno(errno);
}

Drive& local_drive() {
    static LocalDrive d;
    return d;
}

// Each operation resolves its name to a drive and asks that drive.

namespace {

Result<File> owned_by(Result<File> f, Drive* drive) {
    if (f) FileFactory::set_drive(*f, drive);
    return f;
}

Result<Target> resolve_dir(std::string_view dos_dir) {
    std::string dir(dos_dir);
    auto t = resolve(dir.empty() ? "." : dir, Need::kExisting);
    if (!t) return fail<Target>(t.error() == kFileNotFound ? kPathNotFound : t.error());
    return t;
}

}  // namespace

Result<File> open(std::string_view dos_path, std::uint8_t mode) {
    auto t = resolve(dos_path, Need::kExisting);
    if (!t) return fail<File>(t.error());
    return owned_by(t->drive->open(*t, mode), t->drive);
}

Result<File> create(std::string_view dos_path, std::uint8_t attr) {
    auto t = resolve(dos_path, Need::kAny);
    if (!t) return fail<File>(t.error());
    return owned_by(t->drive->create(*t, attr, CreateHow::kTruncate), t->drive);
}

Result<File> create_new(std::string_view dos_path, std::uint8_t attr) {
    auto t = resolve(dos_path, Need::kAny);
    if (!t) return fail<File>(t.error());
    return owned_by(t->drive->create(*t, attr, CreateHow::kNew), t->drive);
}

Result<File> create_unique(std::string_view dos_dir, std::string* path_out, std::uint8_t attr) {
    auto t = resolve_dir(dos_dir);
    if (!t) return fail<File>(t.error());
    std::string name;
    auto f = owned_by(t->drive->create_unique(*t, attr, &name), t->drive);
    if (f && path_out) {
        std::string dir(dos_dir);
        if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':')
            dir += '\\';
        *path_out = dir + name;
    }
    return f;
}

Error remove(std::string_view dos_path) {
    auto t = resolve(dos_path, Need::kExisting);
    if (!t) return t.error();
    return t->drive->remove(*t);
}

Error rename(std::string_view from, std::string_view to) {
    auto src = resolve(from, Need::kExisting);
    if (!src) return src.error();
    auto dst = resolve(to, Need::kAny);
    if (!dst) return dst.error();
    if (src->drive != dst->drive) return kNotSameDevice;
    return src->drive->rename(*src, *dst);
}

Error make_directory(std::string_view dos_path) {
    auto t = resolve(dos_path, Need::kAny);
    if (!t) return t.error();
    return t->drive->make_directory(*t);
}

Error remove_directory(std::string_view dos_path) {
    auto t = resolve(dos_path, Need::kExisting);
    if (!t) return t.error() == kFileNotFound ? kPathNotFound : t.error();
    return t->drive->remove_directory(*t);
}

Result<std::uint8_t> get_attributes(std::string_view dos_path) {
    auto t = resolve(dos_path, Need::kExisting);
    if (!t) return fail<std::uint8_t>(t.error());
    return t->drive->get_attributes(*t);
}

Error set_attributes(std::string_view dos_path, std::uint8_t attr) {
    auto t = resolve(dos_path, Need::kExisting);
    if (!t) return t.error();
    return t->drive->set_attributes(*t, attr);
}

bool exists(std::string_view dos_path) {
    return resolve(dos_path, Need::kExisting).ok();
}

bool is_directory(std::string_view dos_path) {
    auto t = resolve(dos_path, Need::kExisting);
    if (!t) return false;
    struct stat st {};
    return stat(t->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Result<File> create_temporary(std::string_view dos_path, EntryKind* removed, std::uint8_t attr) {
    if (removed) *removed = EntryKind::kNone;
    auto t = resolve(dos_path, Need::kAny);
    if (!t) return fail<File>(t.error());
    // Another writer may plant a name between the unlink and the create.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (lstat(t->host.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return fail<File>(kNotAFile);
            Error e = t->drive->remove(*t);
            if (e != kOk && e != kFileNotFound) return fail<File>(e);
            if (removed) *removed = detail::kind_of_mode(st.st_mode);
        }
        auto f = owned_by(t->drive->create(*t, attr, CreateHow::kNew), t->drive);
        if (f || f.error() != kFileExists) return f;
    }
    return fail<File>(kFileExists);
}

EntryKind entry_kind(std::string_view dos_path) {
    auto host = existing_host_path(dos_path);
    struct stat st {};
    if (!host || lstat(host->c_str(), &st) != 0) return EntryKind::kNone;
    return detail::kind_of_mode(st.st_mode);
}

std::string_view entry_kind_name(EntryKind kind) {
    switch (kind) {
        case EntryKind::kNone:
            return "nothing";
        case EntryKind::kFile:
            return "file";
        case EntryKind::kDirectory:
            return "directory";
        case EntryKind::kSymlink:
            return "symlink";
        case EntryKind::kFifo:
            return "FIFO";
        case EntryKind::kDevice:
            return "device";
        case EntryKind::kSocket:
            return "socket";
    }
    return "?";
}

// The local drive: the host file system.

Result<File> LocalDrive::open(const Target& t, std::uint8_t mode) {
    const std::string& host = t.host;
    if (Error f = injected_fault(FaultOp::kOpens, host)) return fail<File>(f);
    auto f = finish_open(host_open(host, mode), host, mode);
    if (f) FileFactory::set_access(*f, mode & 0x07);
    return f;
}

Result<File> LocalDrive::create(const Target& t, std::uint8_t attr, CreateHow how) {
    return create_at(t.host, how == CreateHow::kNew ? O_EXCL : O_TRUNC, attr);
}

Result<File> LocalDrive::create_unique(const Target& dir, std::uint8_t attr,
                                       std::string* name_out) {
    static std::mt19937 gen(static_cast<unsigned>(std::time(nullptr)) ^
                            static_cast<unsigned>(getpid()) * 2654435761u);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", static_cast<unsigned>(gen()));
        auto host = resolve_below(dir.host, {name}, Need::kAny);
        if (!host) return fail<File>(host.error());
        struct stat st {};
        if (lstat(host->c_str(), &st) == 0) continue;  // taken, in some case
        auto f = create_at(*host, O_EXCL, attr);
        if (f.ok()) {
            if (name_out) *name_out = name;
            return f;
        }
        if (f.error() != kFileExists) return f;
    }
    return fail<File>(kAccessDenied);
}

Error LocalDrive::remove(const Target& t) {
    const std::string& host = t.host;
    if (Error f = injected_fault(FaultOp::kDeletes, host)) return f;
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
    return ::unlink(host.c_str()) == 0 ? kOk : from_errno(errno);
}

Error LocalDrive::rename(const Target& from, const Target& to) {
    if (Error f = injected_fault(FaultOp::kRenames, from.host)) return f;
    if (to.host == from.host) return kOk;  // the same entry: nothing to do
    struct stat st {};
    if (lstat(to.host.c_str(), &st) == 0) return kAccessDenied;  // a case variant exists
    return rename_noreplace(from.host, to.host);
}

Error LocalDrive::make_directory(const Target& t) {
    const std::string& host = t.host;
    if (Error f = injected_fault(FaultOp::kMkdirs, host)) return f;
    struct stat st {};
    if (lstat(host.c_str(), &st) == 0) return kAccessDenied;
    return ::mkdir(host.c_str(), 0777) == 0 ? kOk : from_errno(errno);
}

Error LocalDrive::remove_directory(const Target& t) {
    if (Error f = injected_fault(FaultOp::kDeletes, t.host)) return f;
    return ::rmdir(t.host.c_str()) == 0 ? kOk : from_errno(errno);
}

Result<std::uint8_t> LocalDrive::get_attributes(const Target& t) {
    struct stat st {};
    if (stat(t.host.c_str(), &st) != 0) return fail<std::uint8_t>(from_errno(errno));
    return attrs_of(t.host, st);
}

Error LocalDrive::set_attributes(const Target& t, std::uint8_t attr) {
    if (attr & (kAttrDirectory | kAttrVolume)) return kAccessDenied;
    apply_dos_attrs(t.host, attr);
    return kOk;
}

Error LocalDrive::search(const Target&) {
    return kOk;
}

Error LocalDrive::start(const Target&) {
    return kOk;
}

FileTime pack_time(int year, int month, int day, int hour, int minute, int second) {
    FileTime t;
    if (year < 1980) year = 1980;
    if (year > 2107) year = 2107;
    t.date =
        static_cast<std::uint16_t>(((year - 1980) << 9) | ((month & 0x0F) << 5) | (day & 0x1F));
    t.time = static_cast<std::uint16_t>(((hour & 0x1F) << 11) | ((minute & 0x3F) << 5) |
                                        ((second / 2) & 0x1F));
    return t;
}

void unpack_time(FileTime t, int* year, int* month, int* day, int* hour, int* minute, int* second) {
    *year = 1980 + (t.date >> 9);
    *month = (t.date >> 5) & 0x0F;
    *day = t.date & 0x1F;
    *hour = t.time >> 11;
    *minute = (t.time >> 5) & 0x3F;
    *second = (t.time & 0x1F) * 2;
}

Error commit_rename(File& file, std::string_view from, std::string_view to) {
    if (!file.is_open()) {
        // Closed already by its writer: its data is flushed through a new handle.
        auto again = open(from, kRead | kDenyNone);
        if (!again) return again.error();
        file = std::move(*again);
    }
    if (Error e = file.flush()) return e;
    if (Error e = file.close()) return e;
    if (Error e = rename(from, to)) return e;
    auto host = host_path(to);
    return host ? fsync_dir_of(*host) : kOk;
}

Error flush_directory(std::string_view dos_dir) {
    auto host = existing_host_path(dos_dir);
    if (!host) return host.error() == kFileNotFound ? kPathNotFound : host.error();
    if (Error f = injected_fault(FaultOp::kFlushes, *host)) return f;
    if (!sync_enabled()) return kOk;
    int d = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return from_errno(errno);
    int r = fsync(d);
    ::close(d);
    return r == 0 ? kOk : from_errno(errno);
}

}  // namespace qb::dos
