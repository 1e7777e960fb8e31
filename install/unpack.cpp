/*
 * Unpacks the ZIP appended to the running program into a target directory. unpack_main turns the
 * command line into options and opens the program's own image; unpack then walks the archive twice
 * over one file handle, first to check entries without writing, then to write them. libarchive
 * pulls its bytes through the read, seek and skip callbacks, which share one Source, so the Source
 * has to outlive the reader. Outcomes travel back as UnpackCode values, and the console is told at
 * the point where a problem is found.
 */
#include "install/unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::install {
namespace {

void say(std::string_view text) {
    dos::console_write(std::string(text) + "\r\n");
}

// The archive's bytes come through the host layer's file handle.
struct Source {
    dos::File file;
    std::vector<char> buf = std::vector<char>(64 * 1024);
};

// For libarchive a count of 0 means the end of the file and -1 an error; the error text set here
// is what error_of shows later. The block handed out points into Source::buf, so it holds only
// until the next read.
la_ssize_t read_source(archive* a, void* data, const void** out) {
    auto* s = static_cast<Source*>(data);
    auto n = s->file.read(s->buf.data(), s->buf.size());
    if (!n) {
        archive_set_error(a, EIO, "read failed (DOS error %u)", n.error());
        return -1;
    }
    *out = s->buf.data();
    return static_cast<la_ssize_t>(*n);
}

// The seekable ZIP reader looks for the archive's directory from the end of the file, so it cannot
// work without this callback. A whence other than SEEK_SET and SEEK_CUR is taken as SEEK_END.
la_int64_t seek_source(archive*, void* data, la_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(data);
    const dos::Whence w = whence == SEEK_SET   ? dos::Whence::kStart
                          : whence == SEEK_CUR ? dos::Whence::kCurrent
                                               : dos::Whence::kEnd;
    auto at = s->file.seek(offset, w);
    return at ? static_cast<la_int64_t>(*at) : ARCHIVE_FATAL;
}

// Reports the whole jump or nothing. On 0 libarchive reads the bytes and drops them instead, so a
// failed seek here does not end the pass.
la_int64_t skip_source(archive* a, void* data, la_int64_t n) {
    return seek_source(a, data, n, SEEK_CUR) < 0 ? 0 : n;
}

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveFree>;

// Called once for each pass. On failure the unique_ptr frees the half-made archive and the caller
// gets a null Reader.
Reader open_reader(Source& src) {
    Reader a(archive_read_new());
    archive_read_support_format_zip_seekable(a.get());
    archive_read_set_read_callback(a.get(), read_source);
    archive_read_set_seek_callback(a.get(), seek_source);
    archive_read_set_skip_callback(a.get(), skip_source);
    archive_read_set_callback_data(a.get(), &src);
    // The earlier pass leaves the file position anywhere, and libarchive starts reading during the
    // open, so the rewind comes first.
    if (!src.file.seek(0, dos::Whence::kStart) || archive_read_open1(a.get()) != ARCHIVE_OK)
        return nullptr;
    return a;
}

// libarchive may hold no text for an error; a fixed word then stands in, so callers can append the
// result untested.
std::string error_of(archive* a) {
    const char* e = archive_error_string(a);
    return e ? dos::visible_text(e) : "unreadable";
}

// Empty parts in the middle are kept so that refused_name gets to judge them: "A//B" gives "A", ""
// and "B". A trailing separator adds no part, so "A/B/" gives "A" and "B".
std::vector<std::string> components(std::string_view name) {
    std::vector<std::string> out;
    std::string part;
    for (char c : name) {
        if (dos::is_separator(c)) {
            out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) out.push_back(part);
    return out;
}

// Why an entry may not be unpacked ("" when it may): its name, its kind.
std::string refused_entry(archive_entry* e) {
    const char* name = archive_entry_pathname(e);
    if (name == nullptr) return "a name that cannot be read";
    if (std::string why = refused_name(name); !why.empty()) return why;
    // A hard link can carry the file type of a regular file, so the switch below would let it
    // through; it has to be asked for separately.
    if (archive_entry_hardlink(e) != nullptr) return "a link";
    switch (archive_entry_filetype(e)) {
        case AE_IFREG:
            return "";
        case AE_IFDIR:
            return "";
        case AE_IFLNK:
            return "a symlink";
        default:
            return "a device, FIFO or socket, not a file";
    }
}

// The entry's DOS path under the target: its directories kept with -d.
struct Place {
    std::string path;
    std::vector<std::string> dirs;  // the directories it needs, outermost first
};

// With -d and the target T, "A/B/C.TXT" needs the directories T\A and T\A\B and lands at
// T\A\B\C.TXT. Without -d only the last part counts: the path is T\C.TXT and dirs stays empty.
Place place_of(std::string_view name, const UnpackOptions& o) {
    const std::vector<std::string> parts = components(name);
    Place p;
    std::string at = o.target;
    if (o.directories) {
        // Stops before the last part, which is the file itself, or the directory that extract
        // makes from path.
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            at = dos::join_path(at, parts[i]);
            p.dirs.push_back(at);
        }
    }
    p.path = parts.empty() ? at : dos::join_path(at, parts.back());
    return p;
}

// The time is stored as local wall time. tm counts years from 1900 and months from 0, hence the
// two corrections.
dos::FileTime dos_time_of(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return dos::pack_time(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec);
}

class Unpacker {
  public:
    // The options are kept by reference and must outlive the Unpacker; the name is copied.
    Unpacker(const UnpackOptions& o, std::string_view name) : o_(o), name_(name) {}

    // Every entry read to its end, so that a damaged one is found before
    // anything is written.
    int check(archive* a) {
        archive_entry* e = nullptr;
        for (;;) {
            // Anything but ARCHIVE_OK or the end refuses the archive, so a mere libarchive warning
            // is enough.
            const int r = archive_read_next_header(a, &e);
            if (r == ARCHIVE_EOF) return kUnpacked;
            if (r != ARCHIVE_OK) return refuse("a damaged archive: " + error_of(a));
            const char* n = archive_entry_pathname(e);
            const std::string shown = n ? dos::visible_text(n) : "?";
            if (std::string why = refused_entry(e); !why.empty())
                return refuse("'" + shown + "' is " + why);
            const void* block = nullptr;
            std::size_t size = 0;
            la_int64_t offset = 0;
            int d;
            // The body is empty on purpose: reading to the end makes libarchive decompress the
            // entry and compare its checksum. A complaint ends the loop with a value other than
            // ARCHIVE_EOF.
            while ((d = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK) {
            }
            if (d != ARCHIVE_EOF) return refuse("'" + shown + "' is damaged: " + error_of(a));
        }
    }

    // Relies on check having passed for the same archive: names and kinds are not tested again
    // here. The first failure ends the pass, and entries already written stay.
    int extract(archive* a) {
        // An empty target is the current directory, which needs no making.
        if (!o_.target.empty() && !make_dirs({o_.target})) return kUnpackFailed;
        archive_entry* e = nullptr;
        int r;
        while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK) {
            const bool dir = archive_entry_filetype(e) == AE_IFDIR;
            // Without -d files go straight into the target, so a directory entry has nothing to
            // add.
            if (dir && !o_.directories) continue;
            const Place p = place_of(archive_entry_pathname(e), o_);
            // A ZIP need not list a directory before the files in it, or at all, so each file
            // brings its own directories.
            if (!make_dirs(p.dirs)) return kUnpackFailed;
            if (dir) {
                if (!make_dirs({p.path})) return kUnpackFailed;
                continue;
            }
            if (const int rc = write_file(a, e, p.path); rc != kUnpacked) return rc;
        }
        if (r != ARCHIVE_EOF) return refuse("a damaged archive: " + error_of(a));
        return kUnpacked;
    }

  private:
    int refuse(const std::string& why) {
        say(name_ + ": " + why + ". Nothing unpacked.");
        return kUnpackRefused;
    }

    // The result is always false, which lets make_dirs report and return in one statement;
    // write_file ignores it and returns kUnpackFailed.
    bool failed(const std::string& path, std::string_view what, dos::Error e) {
        say(name_ + ": " + dos::visible_text(path) + ": " + std::string(what) + " (DOS error " +
            std::to_string(e) + ").");
        return false;
    }

    // Works in the order given, which is why place_of lists the outermost directory first. An
    // existing directory is passed over without a message; something else under that name is an
    // error.
    bool make_dirs(const std::vector<std::string>& dirs) {
        for (const std::string& d : dirs) {
            if (dos::is_directory(d)) continue;
            if (dos::exists(d)) return failed(d, "not a directory", dos::kAccessDenied);
            if (const dos::Error e = dos::make_directory(d); e != dos::kOk)
                return failed(d, "cannot be made", e);
            say("  creating: " + dos::visible_text(d));
        }
        return true;
    }

    // Written under a fresh name beside it and named when whole.
    int write_file(archive* a, archive_entry* e, const std::string& path) {
        // Used again at the end, where it picks replace_file or commit_rename.
        const bool there = dos::exists(path);
        // Tested before the overwrite option, so a directory in the way is an error and never
        // counts as a kept file.
        if (there && dos::is_directory(path)) {
            failed(path, "a directory stands there", dos::kAccessDenied);
            return kUnpackFailed;
        }
        if (there && !o_.overwrite) {
            say("  kept: " + dos::visible_text(path) + " (it exists; -o replaces it)");
            // A kept file is a success, so the pass goes on with the next entry; libarchive skips
            // the data left unread.
            return kUnpacked;
        }
        std::string temp;
        // The temporary is made in the destination's own directory, so that naming it at the end
        // stays a rename within one directory.
        auto f = dos::create_unique(dos::split_dir_name(path).first, &temp);
        if (!f) {
            failed(path, "cannot be written", f.error());
            return kUnpackFailed;
        }
        dos::Error err = dos::kOk;
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        int d = ARCHIVE_OK;
        // err is tested first: after a failed write no further block is read, and the write's
        // error is the one reported.
        while (err == dos::kOk &&
               (d = archive_read_data_block(a, &block, &size, &offset)) == ARCHIVE_OK)
            err = f->write_exact(block, size);
        // Data that stopped before the entry's end becomes an error here, so a partial file does
        // not get the final name.
        if (err == dos::kOk && d != ARCHIVE_EOF) err = dos::kGeneralFailure;
        // The result is dropped: a file with the wrong time is still worth keeping.
        if (err == dos::kOk) (void)f->set_time(dos_time_of(archive_entry_mtime(e)));
        // One execute bit of the three is enough: 0755 & 0111 is not zero and marks the file
        // runnable, 0644 & 0111 is zero and does not.
        if (err == dos::kOk && (archive_entry_perm(e) & 0111) != 0) err = dos::make_runnable(*f);
        if (err == dos::kOk)
            err = there ? dos::replace_file(*f, temp, path) : dos::commit_rename(*f, temp, path);
        // Failures after create_unique meet here, where the temporary is closed and then removed.
        if (err != dos::kOk) {
            (void)f->close();
            (void)dos::remove(temp);
            failed(path, "not unpacked", err);
            return kUnpackFailed;
        }
        say(" unpacking: " + dos::visible_text(path));
        return kUnpacked;
    }

    const UnpackOptions& o_;
    std::string name_;
};

}  // namespace

// The first test that fails gives the reason. "/X" is absolute, "C:X" names a drive, and "A/../B"
// is refused although it would end up inside the target, because a ".." part is not resolved but
// turned away.
std::string refused_name(std::string_view name) {
    if (name.empty()) return "an empty name";
    if (dos::is_separator(name.front())) return "an absolute name";
    const std::vector<std::string> parts = components(name);
    for (const std::string& p : parts)
        if (p == "..") return "a name leaving the target directory";
    for (const std::string& p : parts)
        if (p.find(':') != std::string::npos) return "a name with a drive or volume";
    for (const std::string& p : parts)
        if (!dos::is_dos_file_name(p)) return "not a DOS name";
    return "";
}

int unpack(dos::File archive_file, const UnpackOptions& options, std::string_view name) {
    // Declared before the reader so that it is destroyed after it; the reader holds a pointer to
    // it.
    Source src;
    src.file = std::move(archive_file);
    Unpacker u(options, name);
    Reader a = open_reader(src);
    if (!a) {
        say(std::string(name) + ": no archive found. Nothing unpacked.");
        return kUnpackRefused;
    }
    if (const int rc = u.check(a.get()); rc != kUnpacked) return rc;
    // A libarchive reader cannot return to the first entry, so the second pass needs a new one.
    // The old reader is freed only after the new one is open; that leaves the file alone, since no
    // close callback was registered.
    a = open_reader(src);
    if (!a) {
        say(std::string(name) + ": the archive cannot be read again.");
        return kUnpackRefused;
    }
    return u.extract(a.get());
}

int unpack_main(int argc, char** argv) {
    const auto [dir, file] = dos::split_dir_name(dos::program_path());
    // Cut at the first dot: a program file hubtree.exe calls itself HUBTREE. A name without a dot
    // is taken whole.
    std::string name = dos::to_upper(file.substr(0, file.find('.')));
    UnpackOptions o;
    bool have_target = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string sw = dos::to_lower(arg);
        if (sw == "-d" || sw == "/d") {
            o.directories = true;
        } else if (sw == "-o" || sw == "/o") {
            // The switches are matched first, so they may stand before or after the target. What
            // is left is a usage error if it is empty, starts with "-" or "/", or follows a target
            // already given.
            o.overwrite = true;
        } else if (arg.empty() || arg[0] == '-' || arg[0] == '/' || have_target) {
            say("Usage: " + name + " [TARGET-DIRECTORY] [-d] [-o]");
            return kUnpackUsage;
        } else {
            o.target = arg;
            have_target = true;
        }
    }
    auto self = dos::open_program_image();
    if (!self) {
        say(name + ": cannot read its own file (DOS error " + std::to_string(self.error()) + ").");
        return kUnpackRefused;
    }
    return unpack(std::move(*self), o, name);
}

}  // namespace qb::install
