/*
 * Gives the translators file calls that succeed or raise. An input may be held whole in memory and
 * an output gathered there; reads, seeks and length queries use such an image when the file has
 * one and otherwise go to the file itself. DOS errors become run-time error numbers, except that a
 * full disk, a device fault or too many open files raise HostFailure, which stops the run. A held
 * output reaches its file when it outgrows the limit or through write_out or flush_file, one of
 * which must come before close_file, since closing drops the image.
 */
#include "core/files.h"

#include "core/errors.h"
#include "core/held.h"
#include "core/smf_date.h"
#include "platform/dos/console.h"
#include "platform/dos/path.h"

namespace qb::core {
namespace {

// A full disk, a quota or an I/O error is no fault of the file worked on.
bool is_host_failure(dos::Error e) {
    return e == dos::kDiskFull || e == dos::kDeviceFault || e == dos::kTooManyOpenFiles;
}

}  // namespace

// Returns quietly for other errors, so a caller can go on to pick a run-time number.
void raise_host_failure(dos::Error e, std::string_view dos_path) {
    if (is_host_failure(e)) throw HostFailure(e, std::string(dos_path));
}

namespace {

std::string dos_path_of(const File& file) {
    return dos::dos_path_of_host(file.host_path());
}

// An open or create failure as a run-time error: missing file 2, missing
// path 3, the rest 1.
[[noreturn]] void raise_open_failure(dos::Error e, std::string_view path) {
    // Host failures leave here first; otherwise a full disk would be reported as error 1 and
    // blamed on the message.
    raise_host_failure(e, path);
    if (e == dos::kFileNotFound) raise_run_time(kErrFileNotFound);
    if (e == dos::kPathNotFound) raise_run_time(kErrPathNotFound);
    raise_run_time(kErrDosCall);
}

File opened(dos::Result<File> r, std::string_view path) {
    if (!r) raise_open_failure(r.error(), path);
    held::remove(*r);  // an image left by a handle closed elsewhere is stale
    return std::move(*r);
}

void check(dos::Error e, const File& file) {
    if (e == dos::kOk) return;
    if (is_host_failure(e)) raise_host_failure(e, dos_path_of(file));
    raise_run_time(kErrDosCall);
}

template <class T>
T checked(dos::Result<T> r, const File& file) {
    // The error is looked at before the value, so the result is read only after a success.
    check(r.error(), file);
    return *r;
}

// One console line about a name that held no file; the name may come from
// anyone who can write the directory.
void report_non_file(std::string_view what, std::string_view path, dos::EntryKind kind) {
    std::string line(what);
    line += " '";
    line += dos::visible_text(path);
    line += "': a ";
    line += dos::entry_kind_name(kind);
    line += ", not a file.\n";
    dos::console_write(line);
}

std::uint8_t mode(std::uint8_t access, std::uint8_t share) {
    return static_cast<std::uint8_t>(access | share);
}

}  // namespace

File open_read(std::string_view path) {
    return opened(dos::open(path, mode(dos::kRead, dos::kDenyNone)), path);
}

File open_read_write(std::string_view path) {
    return opened(dos::open(path, mode(dos::kReadWrite, dos::kCompat)), path);
}

File open_read_write_shared(std::string_view path) {
    return opened(dos::open(path, mode(dos::kReadWrite, dos::kDenyNone)), path);
}

File open_write(std::string_view path) {
    return opened(dos::open(path, mode(dos::kWrite, dos::kCompat)), path);
}

File create_file(std::string_view path) {
    return opened(dos::create(path), path);
}

File create_temporary_file(std::string_view path) {
    dos::EntryKind removed = dos::EntryKind::kNone;
    auto r = dos::create_temporary(path, &removed);
    // A plain file replaced at the name is ordinary and goes unreported; other kinds get a console
    // line.
    if (removed != dos::EntryKind::kNone && removed != dos::EntryKind::kFile)
        report_non_file("Removed", path, removed);
    // A directory at the name is none of the message's doing, and anyone
    // who can write there can plant one: the run stops, the mail waits.
    if (!r && r.error() == dos::kNotAFile && dos::entry_kind(path) == dos::EntryKind::kDirectory)
        throw HostFailure(dos::kNotAFile, std::string(path));
    return opened(std::move(r), path);
}

File create_unique_file(std::string_view dir, std::string* path_out) {
    return opened(dos::create_unique(dir, path_out), dir);
}

File create_reserved_temporary(std::string_view dir, std::string_view prefix,
                               std::string* path_out) {
    constexpr int kAttempts = 1000;
    // Kept between calls, so a later call goes on from the last number tried and does not walk
    // through the names already taken.
    static unsigned serial = 0;  // stale ones are cleared at the start of a run
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        std::string name(prefix);
        // The remainder keeps the number within six digits, which the pattern and the length test
        // in reserved_temporaries count on: serial 42 gives 000042.
        append_number(name, static_cast<int>(serial++ % 1000000u), 6, '0');
        name += ".TMP";
        std::string path = dos::join_path(dir, name);
        auto r = dos::create_new_as_written(path);
        // Only a name already taken leads to another try. Other failures raise at once through
        // opened, and 1000 taken names in a row end in error 1.
        if (!r && r.error() == dos::kFileExists) continue;
        *path_out = std::move(path);
        // The path was moved into *path_out, so the error must be named from there; the caller has
        // the path even when the create fails.
        return opened(std::move(r), *path_out);
    }
    raise_run_time(kErrDosCall);
}

std::string input_key(std::string_view text, std::string_view identity) {
    std::string key(text);
    key += ' ';
    key += identity;
    return key;
}

bool split_input_key(std::string_view key, std::string* text, std::string* identity) {
    // Split at the last blank, so the text may hold blanks but the identity must not: "MAIL IN
    // 7:12" gives "MAIL IN" and "7:12". Without a blank both outputs stay untouched.
    const std::size_t blank = key.rfind(' ');
    if (blank == std::string_view::npos) return false;
    *text = key.substr(0, blank);
    *identity = key.substr(blank + 1);
    return true;
}

bool same_file(std::string_view path, std::string_view identity) {
    // An empty identity matches nothing, and neither does a path whose identity cannot be had now.
    if (identity.empty()) return false;
    auto now = dos::file_identity(path);
    return now && *now == identity;
}

std::vector<std::string> reserved_temporaries(std::string_view dir, std::string_view prefix) {
    std::vector<std::string> out;
    dos::Search search;
    // Whatever else stands at such a name is never opened: it is removed,
    // a directory passed over.
    search.on_passed_over([&](const dos::PassedOver& p) {
        const std::string path = dos::join_path(dir, p.name);
        report_non_file(dos::remove(path) == dos::kOk ? "Removed" : "Passed over", path, p.kind);
    });
    const std::string pattern = dos::join_path(dir, std::string(prefix) + "??????.TMP");
    // Directories are asked for as well, so that one standing at a reserved name is reported and
    // not silently missed.
    dos::Error e = search.first(pattern, dos::kAttrDirectory);
    for (; e == dos::kOk; e = search.next()) {
        const dos::FoundEntry& found = search.entry();
        // In DOS patterns a "?" may also match no character, so shorter names can turn up. A full
        // name has the prefix, six digits and ".TMP": with a prefix of 2 that is 12 characters.
        if (found.name.size() != prefix.size() + 10) continue;
        const std::string path = dos::join_path(dir, found.name);
        if (found.attr & dos::kAttrDirectory)
            report_non_file("Passed over", path, dos::EntryKind::kDirectory);
        else
            out.push_back(path);
    }
    if (e == dos::kPathNotFound) raise_run_time(kErrPathNotFound);
    // Running out of matches, or having none, is the normal end and leaves the list as it is.
    if (e != dos::kNoMoreFiles && e != dos::kFileNotFound) raise_run_time(kErrDosCall);
    return out;
}

void delete_file(std::string_view path) {
    dos::Error e = dos::remove(path);
    // A file that is not there, in a directory that is not there either, is gone.
    if (e == dos::kOk || e == dos::kFileNotFound || e == dos::kPathNotFound) return;
    raise_host_failure(e, path);
    raise_run_time(kErrDosCall);
}

void rename_file(std::string_view from, std::string_view to) {
    dos::Error e = dos::rename(from, to);
    if (e == dos::kOk) return;
    // The failure carries the target's path, so the stop message names the directory being renamed
    // into.
    raise_host_failure(e, to);
    raise_run_time(e == dos::kAccessDenied ? kErrRenameRefused : kErrDosCall);
}

// Calling it again for a held file does nothing, and a file above the limit is left to be read
// directly. The file must stand at its start, because its whole length is read from the current
// position.
void hold_input(File& file) {
    if (held::find(file) != nullptr) return;
    std::uint64_t length = checked(file.length(), file);
    if (length > kHeldInputLimit) return;
    held::Image& image = held::add(file, false);
    image.bytes.resize(static_cast<std::size_t>(length));
    if (dos::Error e = file.read_exact(image.bytes.data(), image.bytes.size())) {
        // The partly filled image goes before the raise; otherwise later reads would be answered
        // from it.
        held::remove(file);
        check(e, file);
    }
}

File open_held_input(std::string_view path) {
    File file = opened(dos::open_without_claim(path, mode(dos::kRead, dos::kDenyNone)), path);
    // A file too large to hold is closed and opened again by open_read, and its reads then go to
    // the file itself.
    if (checked(file.length(), file) > kHeldInputLimit) {
        close_file(file);
        return open_read(path);
    }
    hold_input(file);
    return file;
}

const std::string* held_input(const File& file) {
    const held::Image* image = held::find(file);
    // Null when the file is not held or its image is an output. The bytes belong to the image, so
    // the pointer must not be used after close_file.
    return image != nullptr && !image->output ? &image->bytes : nullptr;
}

std::string read_whole_file(std::string_view path) {
    File file = open_held_input(path);
    // The length comes from the image or from the file, so a file above the held limit is still
    // read whole.
    std::string bytes(static_cast<std::size_t>(file_length(file)), '\0');
    read_exact(file, bytes.data(), bytes.size());
    close_file(file);
    return bytes;
}

// The file must be new and empty, because spill later writes the image from wherever the file
// stands.
void hold_output(File& file) {
    held::add(file, true);
}

namespace {

// The image of an output that outgrew its limit, or is done, goes to the
// file (new and empty, so at its start), which is then written directly:
// from the image's position when more is to come.
void spill(File& file, held::Image& image, bool more_to_come) {
    // Position and size are copied now because the image may not be used after held::remove.
    const std::uint64_t at = image.position;
    const std::size_t size = image.bytes.size();
    const dos::Error e = size == 0 ? dos::kOk : file.write_exact(image.bytes.data(), size);
    // Removed before the check, so a failed write leaves no image that a later call would try to
    // write again.
    held::remove(file);  // the image keeps its room for the next output
    check(e, file);
    // After the write the file stands at the end of the image. If the caller had moved back, say
    // to byte 10 of 5000, the file must follow or the next write would land at 5000.
    if (more_to_come && at != size)
        check(file.seek(static_cast<std::int64_t>(at), Whence::kStart).error(), file);
}

}  // namespace

void write_out(File& file) {
    held::Image* image = held::find(file);
    // Input images and files without an image are left alone, so a second call is harmless.
    if (image != nullptr && image->output) spill(file, *image, false);
}

void read_exact(File& file, void* buf, std::size_t n) {
    if (n == 0) return;
    if (held::Image* image = held::find(file)) {
        // Too few bytes left in the image raise error 1, the number a short read carries.
        if (held::read(*image, buf, n) != n) raise_run_time(kErrDosCall);
        return;
    }
    check(file.read_exact(buf, n), file);
}

void write_exact(File& file, const void* buf, std::size_t n) {
    if (n == 0) return;
    if (held::Image* image = held::find(file); image != nullptr && image->output) {
        held::write(*image, buf, n);
        // Tested after the bytes are in, so an image can pass the limit by one write before it is
        // spilled. From then on the file has no image and writes go straight to it.
        if (image->bytes.size() > kHeldOutputLimit) spill(file, *image, true);
        return;
    }
    dos::Error e = file.write_exact(buf, n);
    check(e, file);
}

std::size_t read_some(File& file, void* buf, std::size_t n) {
    if (n == 0) return 0;
    // May give fewer bytes than asked; unlike read_exact, that is no error here.
    if (held::Image* image = held::find(file)) return held::read(*image, buf, n);
    return checked(file.read(buf, n), file);
}

std::uint64_t seek(File& file, std::int64_t offset, Whence whence) {
    if (held::Image* image = held::find(file)) {
        std::int64_t base = whence == Whence::kStart ? 0
                            : whence == Whence::kCurrent
                                ? static_cast<std::int64_t>(image->position)
                                : static_cast<std::int64_t>(image->bytes.size());
        // A position before the start is refused, but one past the end is accepted. From the end
        // of a 100-byte image, an offset of -4 gives 96.
        if (base + offset < 0) raise_run_time(kErrDosCall);
        image->position = static_cast<std::uint64_t>(base + offset);
        return image->position;
    }
    return checked(file.seek(offset, whence), file);
}

std::uint64_t position(File& file) {
    if (held::Image* image = held::find(file)) return image->position;
    return checked(file.position(), file);
}

std::uint64_t file_length(File& file) {
    if (held::Image* image = held::find(file)) return image->bytes.size();
    return checked(file.length(), file);
}

FileTime file_time(File& file) {
    return checked(file.time(), file);
}

void flush_file(File& file) {
    // Gathered bytes must reach the file before the flush, or it would have nothing of them to
    // flush. The output is no longer held afterwards.
    write_out(file);
    check(file.flush(), file);
}

void set_file_time(File& file, FileTime time) {
    check(file.set_time(time), file);
}

void close_file(File& file) {
    if (!file.is_open()) return;
    // Dropped before the close is checked, so a close that fails leaves no image behind.
    held::remove(file);
    check(file.close(), file);
}

bool FileSearch::first(std::string_view pattern) {
    // The directory is captured as its own string because the callback may also run during next,
    // when the caller's pattern may be gone.
    search_.on_passed_over([dir = dos::split_dir_name(pattern).first](const dos::PassedOver& p) {
        report_non_file("Passed over", dir + p.name, p.kind);
    });
    dos::Error e = search_.first(pattern, 0);
    if (e == dos::kOk) return true;
    if (e == dos::kNoMoreFiles || e == dos::kFileNotFound) return false;
    // No match is an answer of false, but a missing directory raises error 3, so callers can tell
    // the two apart.
    raise_run_time(e == dos::kPathNotFound ? kErrPathNotFound : kErrDosCall);
}

bool FileSearch::next() {
    dos::Error e = search_.next();
    if (e == dos::kOk) return true;
    if (e == dos::kNoMoreFiles || e == dos::kFileNotFound) return false;
    raise_run_time(kErrDosCall);
}

char current_drive() {
    return dos::current_drive();
}

const std::string& program_path() {
    return dos::program_path();
}

dos::DateTime dos_now() {
    return dos::now();
}

}  // namespace qb::core
