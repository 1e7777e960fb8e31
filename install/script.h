// The commands the installers' scripts are made of: file tests, copies and
// deletes, program runs with their exit codes, output redirected around one
// step, files read line by line, text functions and console output.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/error.h"
#include "platform/dos/file.h"
#include "platform/dos/process.h"

namespace qb::install {

// Whether a plain file (no hidden, system or directory entry) matches.
bool file_exists(std::string_view pattern);

// Copies every file matching from; a destination "*.EXT" gives each its
// base name with EXT, a directory takes each under its name, CON is the
// console. The number copied, or the first failure.
dos::Result<int> copy(std::string_view from, std::string_view to);

// Deletes every file matching the name; the number deleted.
int delete_files(std::string_view pattern);

// Output of the steps run while it lives: to NUL, a new file, or the end of
// a file (made when missing). Console writes and started programs both
// follow it.
class Redirect {
  public:
    Redirect(dos::Output mode, std::string path = "");
    ~Redirect();
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

  private:
    dos::StartOptions saved_;
};

// Runs a program by name with its tail (trailing blanks removed). Found as
// .COM or .EXE in the current directory and along PATH; a .BAT, or a name
// not found, runs through COMSPEC with "/C". "X:" only changes the current
// drive (exit code 0). The child's exit code, or the start's DOS error.
dos::Result<int> run(std::string_view name, std::string_view tail = "");

// A file read line by line: a line ends at LF, CR is dropped, one read
// takes at most 127 characters. A read that meets the end of the file
// ends the reading and its text is lost, so a last line without LF is.
class LineFile {
  public:
    explicit LineFile(std::string path) : path_(std::move(path)) {}
    // The next line; false (and line empty when the file cannot be opened)
    // once the end is met.
    bool read(std::string& line);
    bool at_end() const { return end_; }

  private:
    std::string path_;
    dos::File file_;
    bool opened_ = false, end_ = false;
    std::string buf_;
    std::size_t pos_ = 0;
    int peek();
    int next();
};

// A file rewritten line by line, as both installers rewrite QBSERVIC.BAT:
// each line read (as LineFile reads) is upper-cased and stripped of blanks
// at both ends, and the texts edit gives for it are appended to scratch,
// each followed by CR LF; then scratch is copied over the file and
// deleted. A rewrite cut short by a failed write (a full disk) leaves the
// file as it was and gives false.
bool rewrite_lines(std::string_view file, std::string_view scratch,
                   const std::function<std::vector<std::string>(const std::string&)>& edit);

// Text functions as the scripts use them.
std::string upper(std::string_view s);  // a to z only
std::string strip_leading(std::string_view s);
std::string strip_trailing(std::string_view s);
std::string position(std::string_view needle, std::string_view text);  // 1-based, "0" when absent
std::string length(std::string_view s);
std::string middle(std::string_view s, std::string_view start, std::string_view count);  // 1-based
std::string add(std::string_view a, std::string_view b);
std::string subtract(std::string_view a, std::string_view b);
bool equal_ignoring_case(std::string_view a, std::string_view b);

// Console output, unchanged; "\x1b[2J" clears the screen as an ANSI driver
// does. A line is the text and LF CR; an empty line is CR LF. Redirected
// to a file, a failed write (a full disk) gives its DOS error.
dos::Error write(std::string_view text);
dos::Error line(std::string_view text);
dos::Error empty_line();
dos::Error clear_screen();

}  // namespace qb::install
