#include "platform/dos/local_drive.h"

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
#include "platform/dos/host_file.h"

namespace qb::dos {

using detail::lock_range;

namespace {

// Sharing modes are kept as open-file-description locks on bytes far past
// any real data. An open holds a shared lock on a byte for each thing it does
// (reads, writes, denies reading, denies writing, is of compatibility mode or
// not) and then looks for anyone else on each byte that conflicts: a reader
// on the deny-read byte, a compatibility open on the others' byte. Holding
// first and looking second means two racing opens never both pass.
constexpr off_t kShareBase = 0x7FFF'FFFF'0000'0000LL;
constexpr const char* kDosAttrXattr = "user.DOSATTRIB";

// The bytes, ordered so that the common modes hold and look in few runs.
constexpr unsigned kDeniesWrite = 1u << 0;
constexpr unsigned kReads = 1u << 1;
constexpr unsigned kSharing = 1u << 2;
constexpr unsigned kWrites = 1u << 3;
constexpr unsigned kDeniesRead = 1u << 4;
constexpr unsigned kCompat = 1u << 5;
constexpr int kShareBytes = 6;

// One fcntl per run of adjacent bytes in set. hold: take shared locks;
// otherwise: kSharingViolation when another open holds any of them.
Error share_bytes(int fd, unsigned set, bool hold) {
    for (int b = 0; b < kShareBytes;) {
        if (!(set & (1u << b))) {
            ++b;
            continue;
        }
        int e = b;
        while (e < kShareBytes && (set & (1u << e))) ++e;
        struct flock fl {};
        fl.l_type = hold ? F_RDLCK : F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = kShareBase + b;
        fl.l_len = e - b;
        if (fcntl(fd, hold ? F_OFD_SETLK : F_OFD_GETLK, &fl) != 0) {
            if (errno == EBADF) return kOk;  // a descriptor that cannot hold locks
            return errno == EAGAIN || errno == EACCES ? kSharingViolation : from_errno(errno);
        }
        if (!hold && fl.l_type != F_UNLCK) return kSharingViolation;
        b = e;
    }
    return kOk;
}

// DOS's sharing table. A compatibility open coexists only with other
// compatibility opens, except that reading a read-only file in that mode is
// deny-write reading; otherwise what one open does must not be what the
// other denies.
Error claim_share(int fd, std::uint8_t mode, bool read_only) {
    const int access = mode & 0x07;
    int share = mode & 0x70;
    const bool reads = access == kRead || access == kReadWrite;
    const bool writes = access == kWrite || access == kReadWrite;
    if (share == 0 && read_only && access == kRead) share = kDenyWrite;
    unsigned held = 0;
    unsigned looked = 0;
    if (share == 0) {
        held = kCompat;
        looked = kSharing;
    } else {
        const bool deny_read = share == kDenyAll || share == kDenyRead;
        const bool deny_write = share == kDenyAll || share == kDenyWrite;
        held = kSharing | (reads ? kReads : 0u) | (writes ? kWrites : 0u) |
               (deny_read ? kDeniesRead : 0u) | (deny_write ? kDeniesWrite : 0u);
        looked = kCompat | (reads ? kDeniesRead : 0u) | (writes ? kDeniesWrite : 0u) |
                 (deny_read ? kReads : 0u) | (deny_write ? kWrites : 0u);
    }
    if ((mode & kLookOnly) == 0)
        if (Error e = share_bytes(fd, held, true)) return e;
    return share_bytes(fd, looked, false);
}

// Every open and create of a file: the last component is never followed
// and a FIFO never blocks the open.
constexpr int kSafeOpen = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// An open that failed: a symlink at the name (ELOOP), a FIFO or socket
// without a peer (ENXIO) are not files.
Error open_error(int err) {
    return err == ELOOP || err == ENXIO ? kNotAFile : from_errno(err);
}

// Keeps a descriptor only when it holds a regular file. -1 with errno set
// otherwise. O_NONBLOCK, there for the FIFO, means nothing to a regular
// file's reads and writes, so it is left on: two calls less per open.
// What the look found goes to *found.
int only_regular(int fd, struct stat* found = nullptr) {
    if (fd < 0) return fd;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = ELOOP;
        return -1;
    }
    if (found) *found = st;
    return fd;
}

// Sharing locks need a descriptor open for both directions, so handles open
// read-write on the host when they may; the DOS access is enforced by File.
int host_open(const std::string& path, std::uint8_t mode, struct stat* found) {
    int fd = ::open(path.c_str(), O_RDWR | kSafeOpen);
    // Only a file that may not be written is tried again: a missing one is missing.
    const bool unwritable = errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY;
    if (fd < 0 && unwritable && (mode & 0x07) == kRead)
        fd = ::open(path.c_str(), O_RDONLY | kSafeOpen);
    return only_regular(fd, found);
}

Result<File> finish_open(int fd, std::string host, std::uint8_t mode, const struct stat& found) {
    if (fd < 0) return fail<File>(open_error(errno));
    Error e = claim_share(fd, mode, (found.st_mode & 0222) == 0);
    if (e != kOk) {
        ::close(fd);
        return fail<File>(e);
    }
    File f = FileFactory::make(fd, std::move(host), static_cast<std::int64_t>(found.st_size));
    FileFactory::set_identity(f, detail::identity_of(found));
    return f;
}

void apply_dos_attrs(const std::string& host, std::uint8_t attr);

Result<File> create_at(std::string host, int extra, std::uint8_t attr) {
    if (Error f = injected_fault(FaultOp::kCreates, host)) return fail<File>(f);
    // O_TRUNC does nothing to a FIFO or a device, and the descriptor is let
    // go before anything is written. Create-new made the file itself (it
    // fails on any name that exists, a symlink included): no look needed.
    int fd = ::open(host.c_str(), O_RDWR | O_CREAT | kSafeOpen | extra, 0666);
    if ((extra & O_EXCL) == 0) fd = only_regular(fd);
    if (fd < 0) return fail<File>(errno == EEXIST ? kFileExists : open_error(errno));
    // DOS gives the creator the file in compatibility mode.
    if (attr != 0) apply_dos_attrs(host, attr);
    return FileFactory::make(fd, std::move(host));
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
    const std::uint8_t kept = attr & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrShareable);
    mode_t mode = st.st_mode & 07777;
    if (attr & kAttrReadOnly)
        mode &= ~static_cast<mode_t>(0222);
    else
        mode |= S_IWUSR;
    // The sticky bit, which means nothing to a regular file here, marks one
    // that carries these bits, so that a search reads them only there.
    if (S_ISREG(st.st_mode)) {
        if (kept != 0)
            mode |= S_ISVTX;
        else
            mode &= ~static_cast<mode_t>(S_ISVTX);
    }
    chmod(host.c_str(), mode);
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "0x%x", kept);
    // File systems without user attributes simply lose these bits.
    if (kept == 0)
        removexattr(host.c_str(), kDosAttrXattr);
    else
        setxattr(host.c_str(), kDosAttrXattr, buf, static_cast<size_t>(n) + 1, 0);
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

namespace detail {

bool keeps_dos_bits(const struct stat& st) {
    return S_ISDIR(st.st_mode) || (st.st_mode & S_ISVTX) != 0;
}

std::uint8_t dos_attributes(const std::string& host, const struct stat& st) {
    std::uint8_t a = 0;
    if (keeps_dos_bits(st))
        a = read_xattr_bits(host) & (kAttrHidden | kAttrSystem | kAttrArchive | kAttrShareable);
    if ((st.st_mode & 0222) == 0) a |= kAttrReadOnly;
    if (S_ISDIR(st.st_mode)) a |= kAttrDirectory;
    return a;
}

std::string identity_of(const struct stat& st) {
    char buf[64];
    char* at = buf;
    const auto hex = [&at](unsigned long long v) {
        int n = v == 0 ? 1 : (67 - __builtin_clzll(v)) / 4;
        at += n;
        for (char* p = at; n-- > 0; v >>= 4) *--p = "0123456789abcdef"[v & 0xF];
    };
    hex(st.st_ino);
    *at++ = '.';
    hex(static_cast<unsigned long long>(st.st_ctim.tv_sec));
    *at++ = '.';
    hex(static_cast<unsigned long long>(st.st_ctim.tv_nsec));
    return std::string(buf, at);
}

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

Result<std::string> read_host_file(const std::string& host) {
    int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? std::string() : fail<std::string>(from_errno(errno));
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            return fail<std::string>(from_errno(err));
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

Error rename_over(const std::string& from, const std::string& to) {
    if (Error f = injected_fault(FaultOp::kRenames, from)) return f;
    struct stat st {};
    if (lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return kAccessDenied;
    if (::rename(from.c_str(), to.c_str()) != 0) return from_errno(errno);
    return fsync_dir_of(to);
}

Error replace_host_file(const std::string& host, std::string_view bytes) {
    const std::string temp = host + "." + std::to_string(getpid()) + ".new";
    ::unlink(temp.c_str());  // a stale one of an earlier run of this process id
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return from_errno(errno);
    std::size_t done = 0;
    Error e = kOk;
    while (done < bytes.size() && e == kOk) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) e = n < 0 ? from_errno(errno) : kDiskFull;
        if (n > 0) done += static_cast<std::size_t>(n);
    }
    if (e == kOk && sync_enabled() && ::fsync(fd) != 0) e = from_errno(errno);
    if (::close(fd) != 0 && e == kOk) e = from_errno(errno);
    if (e == kOk) e = rename_over(temp, host);
    if (e != kOk) ::unlink(temp.c_str());
    return e;
}

}  // namespace detail

Drive& local_drive() {
    static LocalDrive d;
    return d;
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

// The local drive: the host file system.

Result<File> LocalDrive::open(const Target& t, std::uint8_t mode) {
    return open_host(t.host, mode);
}

Result<File> LocalDrive::open_host(std::string host, std::uint8_t mode) {
    if (Error f = injected_fault(FaultOp::kOpens, host)) return fail<File>(f);
    struct stat found {};
    int fd = host_open(host, mode, &found);
    auto f = finish_open(fd, std::move(host), mode, found);
    if (f) FileFactory::set_access(*f, mode & 0x07);
    return f;
}

Result<File> LocalDrive::create(const Target& t, std::uint8_t attr, CreateHow how) {
    return create_host(t.host, attr, how);
}

Result<File> LocalDrive::create_host(std::string host, std::uint8_t attr, CreateHow how) {
    return create_at(std::move(host), how == CreateHow::kNew ? O_EXCL : O_TRUNC, attr);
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
    // unlink refuses a directory itself (EISDIR, or EPERM): error 5, no look first.
    return ::unlink(host.c_str()) == 0 ? kOk : from_errno(errno);
}

Error LocalDrive::rename(const Target& from, const Target& to) {
    if (Error f = injected_fault(FaultOp::kRenames, from.host)) return f;
    if (to.host == from.host) return kOk;  // the same entry: nothing to do
    // A case variant of to was found by its resolution, so the rename that
    // never replaces refuses it: no look first.
    return rename_noreplace(from.host, to.host);
}

Error LocalDrive::replace(const Target& from, const Target& to) {
    return detail::rename_over(from.host, to.host);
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
    return detail::dos_attributes(t.host, st);
}

Error LocalDrive::set_attributes(const Target& t, std::uint8_t attr) {
    if (attr & (kAttrDirectory | kAttrVolume)) return kAccessDenied;
    if (Error f = injected_fault(FaultOp::kAttribs, t.host)) return f;
    apply_dos_attrs(t.host, attr);
    return kOk;
}

Error LocalDrive::search(const Target&) {
    return kOk;
}

Error LocalDrive::start(const Target&) {
    return kOk;
}

}  // namespace qb::dos
