/*
 * Implements file handles over host descriptors and the operations on DOS path names. A path
 * operation resolves its name to a Target, a drive with a host path, and hands the work to that
 * drive; the File that comes back remembers the drive for later questions. Handle methods then
 * work on the descriptor directly, turning errno into DOS errors and asking injected_fault first
 * where a failure can be staged. The functions at the end build durable replacement from these
 * parts: flush, close, rename, in that order.
 */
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
#include <type_traits>
#include <utility>

#include "platform/dos/clock.h"
#include "platform/dos/fault.h"
#include "platform/dos/host_file.h"
#include "platform/dos/local_drive.h"
#include "platform/dos/name_cache.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::dos {

using detail::fsync_dir_of;
using detail::lock_range;
using detail::sync_enabled;

// What is left after the tests, character and block devices, counts as kDevice.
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

// A move does not count as a use of the handle, so the length found at opening travels along. The
// source gives up its descriptor, or its destructor would close the file under the new owner.
File::File(File&& o) noexcept
    : fd_(o.fd_),
      opened_length_(o.opened_length_),
      access_(o.access_),
      drive_(o.drive_),
      host_path_(std::move(o.host_path_)),
      identity_(std::move(o.identity_)) {
    o.fd_ = -1;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // The file held until now is closed first, and the result of that close is lost; call
        // close() beforehand where it matters.
        close();
        fd_ = o.fd_;
        opened_length_ = o.opened_length_;
        access_ = o.access_;
        drive_ = o.drive_;
        host_path_ = std::move(o.host_path_);
        identity_ = std::move(o.identity_);
        o.fd_ = -1;
    }
    return *this;
}

// Loops until n bytes are in or the file ends, since one host read may return less. A host error
// after some bytes reports only the error, though the position has already moved past those bytes.
Result<std::size_t> File::read(void* buf, std::size_t n) {
    opened_length_ = -1;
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
    opened_length_ = -1;
    if (fd_ < 0) return fail<std::size_t>(kInvalidHandle);
    if (access_ == kRead) return fail<std::size_t>(kAccessDenied);
    // An injected write fault looks like a full disk: nothing is taken and no error is given,
    // which write_exact then turns into kDiskFull.
    if (injected_fault(FaultOp::kWrites, host_path_) != kOk) return std::size_t{0};
    // As in DOS, writing 0 bytes cuts or extends the file to the current position. Whatever goes
    // wrong there is reported as kAccessDenied.
    if (n == 0)
        return truncate_here() == kOk ? Result<std::size_t>(std::size_t{0})
                                      : fail<std::size_t>(kAccessDenied);
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
        ssize_t r = ::write(fd_, p + done, n - done);
        if (r < 0) {
            if (errno == EINTR) continue;
            // A full disk is a short count, not an error: with room for 1000 of 4096 bytes the
            // call succeeds with 1000. Callers of write must compare the count or use write_exact.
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
    // This must not reach write(), where a count of 0 would set the end of the file at the current
    // position.
    if (n == 0) return kOk;
    auto r = write(buf, n);
    if (!r) return r.error();
    return *r == n ? kOk : kDiskFull;
}

Result<std::uint64_t> File::seek(std::int64_t offset, Whence whence) {
    opened_length_ = -1;
    if (fd_ < 0) return fail<std::uint64_t>(kInvalidHandle);
    if (Error f = injected_fault(FaultOp::kSeeks, host_path_)) return fail<std::uint64_t>(f);
    int w = whence == Whence::kStart ? SEEK_SET : whence == Whence::kCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(fd_, static_cast<off_t>(offset), w);
    // The host answers EINVAL when the resulting position would be negative; DOS programs see that
    // as error 1.
    if (r < 0) return fail<std::uint64_t>(errno == EINVAL ? kInvalidFunction : from_errno(errno));
    return static_cast<std::uint64_t>(r);
}

Result<std::uint64_t> File::position() {
    if (fd_ < 0) return fail<std::uint64_t>(kInvalidHandle);
    // Moving by 0 from the current place only asks for the position, so the length remembered from
    // opening stays valid.
    off_t r = ::lseek(fd_, 0, SEEK_CUR);
    if (r < 0) return fail<std::uint64_t>(from_errno(errno));
    return static_cast<std::uint64_t>(r);
}

Result<std::uint64_t> File::length() {
    if (fd_ < 0) return fail<std::uint64_t>(kInvalidHandle);
    // Valid only while the handle is untouched: read, write, seek, locking, set_time, flush and
    // close set it back to -1, after which the host is asked.
    if (opened_length_ >= 0) return static_cast<std::uint64_t>(opened_length_);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return fail<std::uint64_t>(from_errno(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

Error File::truncate_here() {
    opened_length_ = -1;
    // A position beyond the end makes the file longer, and the gap reads as zeros; the position
    // itself does not move.
    auto pos = position();
    if (!pos) return pos.error();
    return ::ftruncate(fd_, static_cast<off_t>(*pos)) == 0 ? kOk : from_errno(errno);
}

Error File::lock(std::uint64_t offset, std::uint64_t len) {
    opened_length_ = -1;
    if (fd_ < 0) return kInvalidHandle;
    // Host record locks take a length of 0 as everything up to the end of the file and beyond, so
    // an empty range is answered here and never passed on.
    if (len == 0) return kOk;
    return lock_range(fd_, F_WRLCK, static_cast<off_t>(offset), static_cast<off_t>(len));
}

Error File::unlock(std::uint64_t offset, std::uint64_t len) {
    opened_length_ = -1;
    if (fd_ < 0) return kInvalidHandle;
    if (len == 0) return kOk;
    return lock_range(fd_, F_UNLCK, static_cast<off_t>(offset), static_cast<off_t>(len));
}

// DOS times are local times without a zone. The host counts years from 1900 and months from 0,
// hence the two corrections.
FileTime detail::mtime_of(const struct stat& st) {
    const std::tm tm = local_time(st.st_mtime);
    return pack_time(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

Result<FileTime> File::time() {
    if (fd_ < 0) return fail<FileTime>(kInvalidHandle);
    struct stat st {};
    if (fstat(fd_, &st) != 0) return fail<FileTime>(from_errno(errno));
    return detail::mtime_of(st);
}

bool File::on_network() const {
    return drive_ != nullptr && drive_->is_network();
}

Error File::set_time(FileTime ft) {
    opened_length_ = -1;
    if (fd_ < 0) return kInvalidHandle;
    return (drive_ != nullptr ? *drive_ : local_drive()).set_time(*this, ft);
}

Result<File> open_program_image() {
    // The kernel resolves this link to the running executable itself, so neither PATH nor the
    // current directory plays a part.
    const int fd = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail<File>(from_errno(errno));
    File f = FileFactory::make(fd, "/proc/self/exe");
    // Matches the descriptor's read-only mode, so that write() refuses with kAccessDenied before
    // it tries the host.
    FileFactory::set_access(f, kRead);
    return f;
}

// One execute bit is enough, whether for owner, group or others; a closed file or a failed look
// counts as not runnable.
bool is_runnable(const File& file) {
    struct stat st {};
    return file.is_open() && fstat(file.fd(), &st) == 0 && (st.st_mode & 0111) != 0;
}

// Shifting the read bits right by two puts them on the execute bits of the same class: mode 0640
// gives 0110 and ends as 0750. Bits already set are kept.
Error make_runnable(File& file) {
    if (!file.is_open()) return kInvalidHandle;
    struct stat st {};
    if (fstat(file.fd(), &st) != 0) return from_errno(errno);
    // Whoever may read it may run it.
    const mode_t mode = (st.st_mode & 07777) | ((st.st_mode & 0444) >> 2);
    return fchmod(file.fd(), mode) == 0 ? kOk : from_errno(errno);
}

Error File::flush() {
    opened_length_ = -1;
    if (fd_ < 0) return kInvalidHandle;
    // Asked before the sync setting, so that a staged flush failure shows even when real syncing
    // is switched off.
    if (Error f = injected_fault(FaultOp::kFlushes, host_path_)) return f;
    if (!sync_enabled()) return kOk;
    return ::fsync(fd_) == 0 ? kOk : from_errno(errno);
}

Error File::close() {
    opened_length_ = -1;
    if (fd_ < 0) return kOk;
    int r = ::close(fd_);
    // The handle is given up even when the host reports an error: Linux has released the number by
    // then, and a second close could hit a file opened since. Closing a closed File is kOk.
    fd_ = -1;
    return r == 0 ? kOk : from_errno(errno);
}

// Each operation resolves its name to a drive and asks that drive.

namespace {

// Notes the drive on a successful open, which on_network and set_time consult later; a failure
// passes through unchanged.
Result<File> owned_by(Result<File> f, Drive* drive) {
    if (f) FileFactory::set_drive(*f, drive);
    return f;
}

Result<Target> resolve_dir(std::string_view dos_dir) {
    std::string dir(dos_dir);
    auto t = detail::resolve_for_operation(dir.empty() ? "." : dir, Need::kExisting);
    // A missing directory is error 3 in DOS, where a missing file is error 2.
    if (!t) return fail<Target>(t.error() == kFileNotFound ? kPathNotFound : t.error());
    return t;
}

// A name missing as written (and the open or delete of one) is told by the
// host: only then is it looked for in another case.
bool missing(Error e) {
    return e == kFileNotFound || e == kPathNotFound;
}

Error error_of(Error e) {
    return e;
}
Error error_of(const Result<File>& f) {
    return f ? kOk : f.error();
}
// Lets on_existing return early whatever its operation returns, a plain Error or a Result<File>.
// The branch must be chosen at compile time, as the other one would not convert.
template <class R>
R failure(Error e) {
    if constexpr (std::is_same_v<R, Error>)
        return e;
    else
        return fail<File>(e);
}

// Does op on an existing name: as written, then, when the host says that
// is missing, as found in another case (a network drive looks by itself).
// op may take the target's host path: the target is not used after it.
template <class Op>
auto on_existing(std::string_view dos_path, Op op) {
    using R = decltype(op(std::declval<Target&>()));
    auto t = detail::resolve_for_operation(dos_path, Need::kAsWritten);
    if (!t) return failure<R>(t.error());
    R r = op(*t);
    if (!missing(error_of(r)) || t->drive->is_network()) return r;
    // Resolved afresh rather than reused, because the first try may have moved the host path out
    // of the target. The operation can therefore run twice, and must leave nothing behind when it
    // reports a missing name.
    t = detail::resolve_for_operation(dos_path, Need::kExisting);
    if (!t) return failure<R>(t.error());
    return op(*t);
}

// A local file keeps its target's host path; no copy is made of it.
bool on_local(const Target& t) {
    return t.drive == &local_drive();
}

}  // namespace

Result<File> open(std::string_view dos_path, std::uint8_t mode) {
    // An open claims its share unless it says otherwise.
    const auto how = static_cast<std::uint8_t>(mode & ~kLookOnly);
    return on_existing(dos_path, [&](Target& t) {
        if (on_local(t)) return LocalDrive::open_host(std::move(t.host), how);
        return owned_by(t.drive->open(t, how), t.drive);
    });
}

Result<File> open_without_claim(std::string_view dos_path, std::uint8_t mode) {
    return on_existing(dos_path, [&](Target& t) {
        // Only a local open gets kLookOnly added; another drive receives the caller's mode as it
        // is.
        if (on_local(t))
            return LocalDrive::open_host(std::move(t.host),
                                         static_cast<std::uint8_t>(mode | kLookOnly));
        return owned_by(t.drive->open(t, mode), t.drive);
    });
}

Result<File> create(std::string_view dos_path, std::uint8_t attr) {
    auto t = detail::resolve_for_operation(dos_path, Need::kAny);
    if (!t) return fail<File>(t.error());
    return owned_by(t->drive->create(*t, attr, CreateHow::kTruncate), t->drive);
}

Result<File> create_new(std::string_view dos_path, std::uint8_t attr) {
    auto t = detail::resolve_for_operation(dos_path, Need::kAny);
    if (!t) return fail<File>(t.error());
    return owned_by(t->drive->create(*t, attr, CreateHow::kNew), t->drive);
}

Result<File> create_new_as_written(std::string_view dos_path, std::uint8_t attr) {
    auto t = detail::resolve_for_operation(dos_path, Need::kAsWritten);
    // A server name is only ever resolved as an existing one: a network
    // drive looks for the name in its own way.
    if (!t && t.error() == kFileNotFound) return create_new(dos_path, attr);
    if (!t) return fail<File>(t.error());
    if (on_local(*t)) return LocalDrive::create_host(std::move(t->host), attr, CreateHow::kNew);
    return owned_by(t->drive->create(*t, attr, CreateHow::kNew), t->drive);
}

Result<File> create_unique(std::string_view dos_dir, std::string* path_out, std::uint8_t attr) {
    auto t = resolve_dir(dos_dir);
    if (!t) return fail<File>(t.error());
    std::string name;
    auto f = owned_by(t->drive->create_unique(*t, attr, &name), t->drive);
    // Set only on success, and built on the directory as the caller wrote it, so the path can be
    // passed straight back to these functions.
    if (f && path_out) *path_out = join_path(dos_dir, name);
    return f;
}

Error remove(std::string_view dos_path) {
    return on_existing(dos_path, [](const Target& t) { return t.drive->remove(t); });
}

Error rename(std::string_view from, std::string_view to) {
    // A name taken at to meanwhile is refused by the rename itself.
    detail::OneLook once;
    // The target is resolved once, outside on_existing, and serves both tries at the source. The
    // lambda must therefore leave it intact.
    auto dst = detail::resolve_for_operation(to, Need::kAny);
    if (!dst) return dst.error();
    return on_existing(from, [&](const Target& src) {
        // A rename never turns into a copy: two drives give error 17, and the caller has to copy
        // and delete.
        if (src.drive != dst->drive) return kNotSameDevice;
        return src.drive->rename(src, *dst);
    });
}

Error make_directory(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kAny);
    if (!t) return t.error();
    return t->drive->make_directory(*t);
}

Error remove_directory(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kExisting);
    if (!t) return t.error() == kFileNotFound ? kPathNotFound : t.error();
    return t->drive->remove_directory(*t);
}

Result<std::uint8_t> get_attributes(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kExisting);
    if (!t) return fail<std::uint8_t>(t.error());
    return t->drive->get_attributes(*t);
}

Error set_attributes(std::string_view dos_path, std::uint8_t attr) {
    auto t = detail::resolve_for_operation(dos_path, Need::kExisting);
    if (!t) return t.error();
    return t->drive->set_attributes(*t, attr);
}

// False means only that the name did not resolve; an error on the way looks the same as a missing
// file.
bool exists(std::string_view dos_path) {
    return detail::resolve_for_operation(dos_path, Need::kExisting).ok();
}

bool exists_as_written(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kAsWritten);
    if (!t) return t.error() == kFileNotFound ? exists(dos_path) : false;
    if (t->drive->is_network()) return exists(dos_path);
    struct stat st {};
    // Looks at the entry itself, so a symlink whose target is gone still counts as standing there.
    return lstat(t->host.c_str(), &st) == 0;
}

bool is_directory(std::string_view dos_path) {
    auto t = detail::resolve_for_operation(dos_path, Need::kExisting);
    if (!t) return false;
    struct stat st {};
    // Follows a symlink, unlike entry_kind: a link to a directory is a directory here but kSymlink
    // there.
    return stat(t->host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// Tries to create the name and, when it is taken, removes what stands there and tries again. Three
// rounds bound the contest with another writer that keeps taking the name; after them the answer
// is kFileExists.
Result<File> temporary_at(std::string_view dos_path, Need need, EntryKind* removed,
                          std::uint8_t attr) {
    if (removed) *removed = EntryKind::kNone;
    auto t = detail::resolve_for_operation(dos_path, need);
    // A server name is only ever resolved as an existing one.
    if (!t && t.error() == kFileNotFound && need == Need::kAsWritten)
        t = detail::resolve_for_operation(dos_path, Need::kAny);
    if (!t) return fail<File>(t.error());
    // Create-new first: a name that is free (the usual case) costs no look.
    // Another writer may plant a name between the unlink and the create.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto f = owned_by(t->drive->create(*t, attr, CreateHow::kNew), t->drive);
        if (f || f.error() != kFileExists) return f;
        struct stat st {};
        // The name was taken a moment ago but cannot be looked at now, most simply because its
        // owner deleted it; the next round tries the create again.
        if (lstat(t->host.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) return fail<File>(kNotAFile);
        Error e = t->drive->remove(*t);
        // A name that has vanished by itself is as good as one removed here.
        if (e != kOk && e != kFileNotFound) return fail<File>(e);
        if (removed) *removed = detail::kind_of_mode(st.st_mode);
    }
    return fail<File>(kFileExists);
}

}  // namespace

Result<File> create_temporary(std::string_view dos_path, EntryKind* removed, std::uint8_t attr) {
    return temporary_at(dos_path, Need::kAny, removed, attr);
}

Result<File> create_temporary_as_written(std::string_view dos_path, EntryKind* removed) {
    return temporary_at(dos_path, Need::kAsWritten, removed, 0);
}

Result<std::string> file_identity(std::string_view dos_path) {
    auto host = existing_host_path(dos_path);
    if (!host) return fail<std::string>(host.error());
    struct stat st {};
    // The entry itself is examined, so a symlink is refused as kNotAFile and does not answer with
    // its target's identity.
    if (lstat(host->c_str(), &st) != 0) return fail<std::string>(from_errno(errno));
    if (!S_ISREG(st.st_mode)) return fail<std::string>(kNotAFile);
    return detail::identity_of(st);
}

// kNone covers a failed look as well as a free name, so it does not prove that the name can be
// created.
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
    // Reached only by a value outside the enumeration. Without a default case, a compiler can warn
    // when a new kind is left out above.
    return "?";
}

// Seven bits hold the year, hence the limits 1980 and 2107; the other fields are only masked, not
// checked. 2024-03-15 13:45:31 packs to date 44<<9 | 3<<5 | 15 = 22639 and time 13<<11 | 45<<5 |
// 15 = 28079, and unpacks with 30 seconds.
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

// Nothing is validated: a zero date gives month 0 and day 0 of 1980. All six pointers must be
// valid.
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
    // The data must be on disk before the new name points to it, or a crash could leave the final
    // name on an incomplete file. A failure up to and including the rename leaves the file under
    // its old name.
    if (Error e = file.flush()) return e;
    if (Error e = file.close()) return e;
    if (Error e = rename(from, to)) return e;
    auto host = host_path(to);
    // The rename itself lasts only once the directory is flushed. An error from here comes after
    // the rename, so the file already stands under its new name.
    return host ? fsync_dir_of(*host) : kOk;
}

Error replace_file(File& file, std::string_view from, std::string_view to) {
    if (!file.is_open()) {
        auto again = open(from, kRead | kDenyNone);
        if (!again) return again.error();
        file = std::move(*again);
    }
    if (Error e = file.flush()) return e;
    if (Error e = file.close()) return e;
    auto src = detail::resolve_for_operation(from, Need::kExisting);
    if (!src) return src.error();
    auto dst = detail::resolve_for_operation(to, Need::kAny);
    if (!dst) return dst.error();
    if (src->drive != dst->drive) return kNotSameDevice;
    // Both names lead to the same host file, so the flush above was all there was to do.
    if (src->host == dst->host) return kOk;
    return src->drive->replace(*src, *dst);
}

Error flush_directory(std::string_view dos_dir) {
    auto host = existing_host_path(dos_dir);
    if (!host) return host.error() == kFileNotFound ? kPathNotFound : host.error();
    if (Error f = injected_fault(FaultOp::kFlushes, *host)) return f;
    if (!sync_enabled()) return kOk;
    // O_DIRECTORY makes the open fail for anything but a directory, which from_errno reports as
    // kPathNotFound.
    int d = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return from_errno(errno);
    int r = fsync(d);
    ::close(d);
    return r == 0 ? kOk : from_errno(errno);
}

}  // namespace qb::dos
