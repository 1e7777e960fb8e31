// File services of the translators: the host layer's DOS calls with every
// failure raised as a run-time error (errors.h); nothing returns a code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/clock.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"

namespace qb::core {

using dos::File;
using dos::FileTime;
using dos::Whence;

// Every call below raises a HostFailure (errors.h) instead of a run-time
// error when the host failed: disk full, quota, I/O error.
void raise_host_failure(dos::Error e, std::string_view dos_path);  // when it is one

// Opens. Missing file: 2; missing path: 3; anything else: 1.
File open_read(std::string_view path);
File open_read_write(std::string_view path);
File open_read_write_shared(std::string_view path);
File open_write(std::string_view path);
// Creates or truncates. Missing path: 3; anything else: 1.
File create_file(std::string_view path);
// Creates a temporary afresh, whatever stood at its name (a non-file there
// is reported on the console). Missing path: 3; a directory there stops
// the run (HostFailure).
File create_temporary_file(std::string_view path);
// Creates a file with a fresh name in dir; its DOS path goes to *path_out.
File create_unique_file(std::string_view dir, std::string* path_out);
// Reserved temporaries: an output of a batch written under a name of its
// own (prefix, six characters, ".TMP") until the batch is flushed and
// names it. Made with create-new: a name taken by anything is passed by.
// Its DOS path goes to *path_out. Missing path: 3.
File create_reserved_temporary(std::string_view dir, std::string_view prefix,
                               std::string* path_out);
// The reserved temporaries of that prefix that a run cut short left in dir
// (files only: anything else at such a name is removed, a directory passed
// over, each reported, none opened).
std::vector<std::string> reserved_temporaries(std::string_view dir, std::string_view prefix);

// A batch journal's key for an input: text, then the identity of the file
// under the input's name (dos::File::identity), so that a file put under
// the name after a run cut short is not taken for the one delivered.
std::string input_key(std::string_view text, std::string_view identity);
// The text and the identity of such a key; false for a key without one.
bool split_input_key(std::string_view key, std::string* text, std::string* identity);
// Whether the file under path is the one identity names ("" names none).
bool same_file(std::string_view path, std::string_view identity);

// Deletes a file; a file that does not exist is not an error.
void delete_file(std::string_view path);
// Rename that never replaces: a refusal because the target exists (DOS 5)
// raises 8, any other failure 1.
void rename_file(std::string_view from, std::string_view to);

// Exactly n bytes: a short read raises 1, a short write 19.
void read_exact(File& file, void* buf, std::size_t n);
void write_exact(File& file, const void* buf, std::size_t n);
// Up to n bytes; the count (0 at the end).
std::size_t read_some(File& file, void* buf, std::size_t n);
// New position.
std::uint64_t seek(File& file, std::int64_t offset, Whence whence);
std::uint64_t position(File& file);
// Length; the position is kept.
std::uint64_t file_length(File& file);
FileTime file_time(File& file);
void set_file_time(File& file, FileTime time);
// Flushes the file's data to the disk (when flushing is on).
void flush_file(File& file);
// Closes when open (closing a closed handle is nothing); a held file is
// let go without being written out.
void close_file(File& file);

// Files held in memory: an input just opened, read whole once (when not
// larger than kHeldInputLimit), after which reads, seeks and lengths on it cost no call;
// a new, empty output built in memory, which reaches its file with one
// write (write_out, or by pieces once it passes kHeldOutputLimit). Reads of
// a held input past its end raise as short reads do.
inline constexpr std::uint64_t kHeldInputLimit = 1u << 20;
inline constexpr std::size_t kHeldOutputLimit = 1u << 20;
void hold_input(File& file);
// Opens an input as open_read does and holds it. Read whole at once, it
// claims no share (dos::open_without_claim); one too large to hold is
// opened again as open_read opens it, since it is read in pieces.
File open_held_input(std::string_view path);
void hold_output(File& file);
// The image of a held input; nullptr for a file not held so.
const std::string* held_input(const File& file);
// The bytes of a whole file (raised as open and read_exact do).
std::string read_whole_file(std::string_view path);
// Writes a held output's image to its file, which is then done with: its
// position is left at the end (a file not held: nothing).
void write_out(File& file);

// Find first / find next over ordinary files. The search record is the
// caller's, apart from other file work. A matching entry that is no file
// (a symlink, a FIFO, ...) is passed over with a line on the console.
class FileSearch {
  public:
    // First match of pattern; false when nothing matches. A missing
    // directory raises 3.
    bool first(std::string_view pattern);
    // Next match; false after the last.
    bool next();
    const std::string& name() const { return search_.entry().name; }
    const dos::FoundEntry& entry() const { return search_.entry(); }

  private:
    dos::Search search_;
};

// Current drive letter ("C" unless changed).
char current_drive();
// The program's own path (DOS form); the command tail is in translator_cli.h.
const std::string& program_path();
// DOS date and time.
dos::DateTime dos_now();

}  // namespace qb::core
