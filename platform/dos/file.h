// DOS file handles: open with sharing modes, create, create-unique, exact
// reads and writes, seek, length, byte-range locks, dates, attributes,
// delete and a rename that never replaces.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::dos {

class Drive;

// Open mode byte of DOS function 3Dh: access in bits 0-2, sharing in bits 4-6.
inline constexpr std::uint8_t kRead = 0x00;
inline constexpr std::uint8_t kWrite = 0x01;
inline constexpr std::uint8_t kReadWrite = 0x02;
inline constexpr std::uint8_t kCompat = 0x00;
inline constexpr std::uint8_t kDenyAll = 0x10;
inline constexpr std::uint8_t kDenyWrite = 0x20;
inline constexpr std::uint8_t kDenyRead = 0x30;
inline constexpr std::uint8_t kDenyNone = 0x40;

// File attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolume = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrShareable = 0x80;

enum class Whence { kStart, kCurrent, kEnd };

// Only regular files are opened or created, and the last component of a
// name is never followed: a symlink, FIFO, device, socket or directory
// where a file is expected gives this error (5, access denied), and nothing
// is read or written through it. Directories on the way may be symlinks.
inline constexpr Error kNotAFile = kAccessDenied;

// What stands at a name, its last component not followed.
enum class EntryKind : std::uint8_t { kNone, kFile, kDirectory, kSymlink, kFifo, kDevice, kSocket };
EntryKind entry_kind(std::string_view dos_path);
// "file", "directory", "symlink", "FIFO", "device", "socket" ("nothing" for kNone).
std::string_view entry_kind_name(EntryKind kind);
namespace detail {
EntryKind kind_of_mode(unsigned host_mode);  // st_mode of the host
}

// DOS packed date and time: date = (year-1980)<<9 | month<<5 | day,
// time = hour<<11 | minute<<5 | second/2.
struct FileTime {
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    bool operator==(const FileTime&) const = default;
};

// An open file. Move-only; closes on destruction.
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool is_open() const { return fd_ >= 0; }
    const std::string& host_path() const { return host_path_; }
    int fd() const { return fd_; }
    // Whether the file was opened through a network drive.
    bool on_network() const;
    // What tells the file that open() found from any other that stands or
    // will stand under its name (a file put in its place later has another);
    // "" for a handle that create() made.
    const std::string& identity() const { return identity_; }

    // Reads up to n bytes; the count read (0 at end of file).
    Result<std::size_t> read(void* buf, std::size_t n);
    // Writes n bytes; the count written (fewer when the disk is full).
    Result<std::size_t> write(const void* buf, std::size_t n);
    // Exactly n bytes or an error: short read -> kGeneralFailure, short write -> kDiskFull.
    Error read_exact(void* buf, std::size_t n);
    Error write_exact(const void* buf, std::size_t n);

    Result<std::uint64_t> seek(std::int64_t offset, Whence whence);
    Result<std::uint64_t> position();
    // Position kept. Asked of a handle from open() before anything else is
    // done with it, it is the length the open found, with no look again.
    Result<std::uint64_t> length();
    Error truncate_here();  // DOS: a write of 0 bytes sets the end of file

    Error lock(std::uint64_t offset, std::uint64_t len);
    Error unlock(std::uint64_t offset, std::uint64_t len);

    Result<FileTime> time();
    Error set_time(FileTime t);

    // Flushes data to stable storage (skipped when QB_NOSYNC is set).
    Error flush();
    Error close();

  private:
    friend struct FileFactory;
    int fd_ = -1;
    std::int64_t opened_length_ = -1;  // until the handle is first used; -1: unknown
    std::uint8_t access_ = kReadWrite;
    Drive* drive_ = nullptr;  // the drive that opened it (nullptr: local)
    std::string host_path_;
    std::string identity_;
};

// Open an existing file (DOS 3Dh). mode = access | share.
Result<File> open(std::string_view dos_path, std::uint8_t mode);
// An open (as open()) of a file that is read at once and then kept only in
// memory: it fails where that open would, but claims no share, so it costs
// one look at the other opens instead of a claim and a look. Others may
// open the file meanwhile as if it were closed. On a network drive it is
// open().
Result<File> open_without_claim(std::string_view dos_path, std::uint8_t mode);
// Create or truncate (DOS 3Ch) with attributes.
Result<File> create(std::string_view dos_path, std::uint8_t attr = 0);
// Create only when no file of that name exists (DOS 5Bh): error 80 otherwise.
Result<File> create_new(std::string_view dos_path, std::uint8_t attr = 0);
// Create-new under the name exactly as written, with no look for it in
// another case: for a program's own numbered temporaries, which a name
// differing only in case beside them does not disturb (error 80 for the
// name itself). A directory that only takes such files is then never
// listed, so its changes cost nothing to follow.
Result<File> create_new_as_written(std::string_view dos_path, std::uint8_t attr = 0);
// Create a file with a fresh name in a directory (DOS 5Ah). dir is a DOS
// directory path ("" = current); the chosen DOS path is stored in *path_out.
Result<File> create_unique(std::string_view dos_dir, std::string* path_out, std::uint8_t attr = 0);
// A writer's temporary name: whatever stands there (a stale file, a
// symlink, a FIFO) is removed without being followed and the file is made
// afresh with create-new; a directory there gives kNotAFile. What was
// removed goes to *removed (kNone when the name was free).
Result<File> create_temporary(std::string_view dos_path, EntryKind* removed = nullptr,
                              std::uint8_t attr = 0);
// The same under the name exactly as written (see create_new_as_written):
// for a program's own fixed name, as a journal's, whose stale file the
// program has looked for at its start.
Result<File> create_temporary_as_written(std::string_view dos_path, EntryKind* removed = nullptr);

// The identity() of the file standing under a name now: error 2 when there
// is none, kNotAFile for anything else there.
Result<std::string> file_identity(std::string_view dos_path);

Error remove(std::string_view dos_path);
// Rename that never replaces: error 5 when the target exists, 2 / 3 as DOS.
Error rename(std::string_view from, std::string_view to);
Error make_directory(std::string_view dos_path);
Error remove_directory(std::string_view dos_path);

// Attributes (DOS 4300h / 4301h).
Result<std::uint8_t> get_attributes(std::string_view dos_path);
Error set_attributes(std::string_view dos_path, std::uint8_t attr);

// The running program's own file, for reading (a program that carries data
// after its code), however it was started: through a link, a mapped drive
// or PATH.
Result<File> open_program_image();

// The host's execute bits, which DOS has no word for: a program copied or
// unpacked keeps them, so that it can still be started.
bool is_runnable(const File& file);
Error make_runnable(File& file);

// Whether a name exists, as a file or as a directory.
bool exists(std::string_view dos_path);
// Whether anything stands under the name exactly as written, with no look
// for it in another case: for a name a program draws afresh and takes as
// written (CommitGroup's fresh names). On a network drive it is exists().
bool exists_as_written(std::string_view dos_path);
bool is_directory(std::string_view dos_path);

// Packed DOS date/time helpers.
FileTime pack_time(int year, int month, int day, int hour, int minute, int second);
void unpack_time(FileTime t, int* year, int* month, int* day, int* hour, int* minute, int* second);

// Gives a written file its final name durably: flushes and closes it (a
// file already closed is opened again to be flushed), then renames it (never
// replacing) and flushes the directory.
Error commit_rename(File& file, std::string_view from, std::string_view to);

// The one exception to the never-replace rename, for a table that readers
// on other stations must see whole, old or new, never half written: flushes
// and closes the file written under from (opened again when closed), renames
// it over the old table at to (DOS 56h on a name that exists: a rename
// replacing it), and flushes the directory. A directory at to gives 5.
Error replace_file(File& file, std::string_view from, std::string_view to);

// Flushes a directory's entries to stable storage (skipped when QB_NOSYNC is
// set; QB_FAULT's "flush" counts it).
Error flush_directory(std::string_view dos_dir);

}  // namespace qb::dos
