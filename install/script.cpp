/*
 * Gives the installers their script steps: finding, copying, deleting and rewriting files,
 * starting programs and printing. Redirect changes one process-wide output target that both write
 * and run consult, so console texts and child output go to the same place until its destructor
 * puts the former target back. Copies hold a file whole in memory, while LineFile buffers and
 * splits one for rewrite_lines. The text functions take and give numbers as decimal strings, so
 * one's result can be another's argument. Failures come back as DOS errors, false or a lower
 * count, and the caller decides whether to go on.
 */
#include "install/script.h"

#include <cstdlib>
#include <vector>

#include "platform/bios/screen.h"
#include "platform/dos/console.h"
#include "platform/dos/env.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::install {
namespace {

constexpr std::size_t kReadMax = 127;
constexpr std::string_view kClear = "\x1b[2J";

// Where the steps' output goes now.
dos::StartOptions& target() {
    static dos::StartOptions t;
    return t;
}

// The list is complete before a caller copies or deletes a file, so those changes cannot disturb
// the search. Any error ends the list, so a failed search looks like no match.
std::vector<std::string> matches(std::string_view pattern, std::uint8_t attr) {
    std::vector<std::string> out;
    dos::Search s;
    for (dos::Error e = s.first(pattern, attr); e == dos::kOk; e = s.next())
        out.push_back(s.directory() + s.entry().name);
    return out;
}

dos::Result<std::string> read_all(const std::string& path) {
    auto f = dos::open(path, dos::kRead | dos::kDenyNone);
    if (!f) return dos::fail<std::string>(f.error());
    std::string bytes;
    char buf[8192];
    for (;;) {
        auto n = f->read(buf, sizeof buf);
        if (!n) return dos::fail<std::string>(n.error());
        if (*n == 0) return bytes;
        bytes.append(buf, *n);
    }
}

dos::Error write_all(const std::string& path, std::string_view bytes, bool append) {
    auto f = append ? dos::open(path, dos::kWrite | dos::kDenyNone) : dos::create(path);
    // Only a missing file is made anew; on another error the existing file is left alone and the
    // error returned.
    if (append && !f && f.error() == dos::kFileNotFound) f = dos::create(path);
    if (!f) return f.error();
    if (append) {
        if (auto end = f->seek(0, dos::Whence::kEnd); !end) return end.error();
    }
    if (dos::Error e = f->write_exact(bytes.data(), bytes.size())) return e;
    // The result of the close counts too, so a failure reported only there is not lost.
    return f->close();
}

bool is_console(std::string_view name) {
    return dos::same_name(name, "CON") || dos::same_name(name, "CON:");
}

// Leading digits count and the rest is ignored: "12AB" gives 12, and text without a number gives
// 0.
long number(std::string_view s) {
    return std::strtol(std::string(s).c_str(), nullptr, 10);
}

}  // namespace

bool file_exists(std::string_view pattern) {
    dos::Search s;
    return s.first(pattern, 0) == dos::kOk;
}

dos::Result<int> copy(std::string_view from, std::string_view to) {
    const auto [to_dir, to_name] = dos::split_dir_name(to);
    const bool by_extension = to_name.starts_with("*.");
    const bool into_dir = !by_extension && !is_console(to) && dos::is_directory(to);
    int copied = 0;
    // No match is not a failure: the loop is skipped and 0 returned. A failure midway leaves the
    // files copied so far in place.
    for (const std::string& source : matches(from, 0)) {
        auto bytes = read_all(source);
        if (!bytes) return dos::fail<int>(bytes.error());
        if (is_console(to)) {
            if (dos::Error e = write(*bytes)) return dos::fail<int>(e);
        } else {
            const std::string name = dos::split_dir_name(source).second;
            std::string dest(to);
            if (by_extension) {
                // BOOK.TXT with "*.BAK" becomes "BOOK" and ".BAK". A name without a dot gives
                // npos, so substr keeps it whole.
                const std::size_t dot = name.rfind('.');
                dest = to_dir + name.substr(0, dot) + to_name.substr(1);
            } else if (into_dir) {
                dest = dos::join_path(to, name);
            }
            if (dos::Error e = write_all(dest, *bytes, false)) return dos::fail<int>(e);
        }
        ++copied;
    }
    return copied;
}

int delete_files(std::string_view pattern) {
    int n = 0;
    for (const std::string& f : matches(pattern, 0))
        if (dos::remove(f) == dos::kOk) ++n;
    return n;
}

// saved_ takes the former target before the body replaces it, so redirects nest as long as they
// end in reverse order, as scopes do.
Redirect::Redirect(dos::Output mode, std::string path) : saved_(target()) {
    target() = {mode, std::move(path)};
    // A new file starts empty even when nothing is written to it.
    if (mode == dos::Output::kCreate) (void)write_all(target().output_path, "", false);
}

Redirect::~Redirect() {
    target() = saved_;
}

dos::Result<int> run(std::string_view name, std::string_view tail) {
    while (!tail.empty() && tail.back() == ' ') tail.remove_suffix(1);
    if (name.size() == 2 && name[1] == ':') {
        if (dos::Error e = dos::set_current_drive(name[0])) return dos::fail<int>(e);
        return 0;
    }
    // A file made anew for the step takes everything written during it.
    dos::StartOptions options = target();
    // The Redirect constructor has already emptied the file; creating it again here would lose
    // what earlier steps wrote.
    if (options.output == dos::Output::kCreate) options.output = dos::Output::kAppend;
    auto program = dos::find_program(name);
    // The length test comes first because size() - 4 would wrap round on a shorter path.
    const bool batch =
        program && program->size() > 4 &&
        dos::same_name(std::string_view(*program).substr(program->size() - 4), ".BAT");
    if (program && !batch) return dos::exec_wait(*program, tail, options);
    auto comspec = dos::get_env("COMSPEC");
    // From here the interpreter is what gets started, so a name it cannot find does not come back
    // as a start error.
    if (!comspec) return dos::fail<int>(dos::kFileNotFound);
    return dos::exec_wait(*comspec, "/C " + std::string(name) + " " + std::string(tail), options);
}

int LineFile::next() {
    if (pos_ == buf_.size()) {
        buf_.resize(4096);
        auto n = file_.read(buf_.data(), buf_.size());
        // A failed read empties the buffer and so counts as the end of the file.
        buf_.resize(n ? *n : 0);
        pos_ = 0;
        if (buf_.empty()) return -1;
    }
    // Through unsigned char, byte 0xFF comes back as 255 and is not taken for the end mark -1.
    return static_cast<unsigned char>(buf_[pos_++]);
}

int LineFile::peek() {
    const int c = next();
    // After a byte, next leaves pos_ at 1 or more even when it has just refilled, so the step back
    // stays inside the buffer.
    if (c >= 0) --pos_;
    return c;
}

bool LineFile::read(std::string& line) {
    line.clear();
    if (end_) return false;
    if (!opened_) {
        opened_ = true;
        auto f = dos::open(path_, dos::kRead | dos::kDenyNone);
        if (!f) {
            end_ = true;
            return false;
        }
        file_ = std::move(*f);
    }
    for (;;) {
        const int c = next();
        if (c < 0) {
            end_ = true;
            return false;
        }
        if (c == '\n') return true;
        if (c == '\r') continue;
        line += static_cast<char>(c);
        // A line of 130 characters comes back as 127 and then 3.
        if (line.size() == kReadMax) {
            // A line of exactly the most one read takes ends here too.
            while (peek() == '\r') next();
            // Left unread, this LF would come back as an empty line after a line of exactly 127
            // characters.
            if (peek() == '\n') next();
            return true;
        }
    }
}

// The texts are appended, so the caller must delete a leftover scratch file first, or its old
// lines would end up in the result.
bool rewrite_lines(std::string_view file, std::string_view scratch,
                   const std::function<std::vector<std::string>(const std::string&)>& edit) {
    LineFile in{std::string(file)};
    bool written = true;
    for (std::string l; in.read(l);) {
        for (const std::string& text : edit(strip_trailing(strip_leading(upper(l))))) {
            // Made after edit has returned and gone before its next call, so texts that edit
            // itself prints reach the former target and not scratch.
            Redirect out(dos::Output::kAppend, std::string(scratch));
            // One failure is remembered while the remaining lines are still handled; it keeps the
            // copy below from replacing the file.
            if (write(text + "\r\n") != dos::kOk) written = false;
        }
    }
    if (written) written = copy(scratch, file).ok();
    delete_files(scratch);
    return written;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string strip_leading(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return std::string(s);
}

std::string strip_trailing(std::string_view s) {
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return std::string(s);
}

std::string position(std::string_view needle, std::string_view text) {
    // find would place an empty needle at the start and give "1"; here it counts as absent and
    // gives "0".
    const std::size_t at = needle.empty() ? std::string_view::npos : text.find(needle);
    return std::to_string(at == std::string_view::npos ? 0 : at + 1);
}

std::string length(std::string_view s) {
    return std::to_string(s.size());
}

std::string middle(std::string_view s, std::string_view start, std::string_view count) {
    const long from = number(start), n = number(count);
    // These tests keep from - 1 from going negative and substr from throwing. middle("ABCDE", "2",
    // "3") gives "BCD", and a count past the end is cut.
    if (from < 1 || n < 1 || static_cast<std::size_t>(from) > s.size()) return "";
    return std::string(s.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(n)));
}

std::string add(std::string_view a, std::string_view b) {
    return std::to_string(number(a) + number(b));
}

std::string subtract(std::string_view a, std::string_view b) {
    return std::to_string(number(a) - number(b));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return upper(a) == upper(b);
}

dos::Error write(std::string_view text) {
    const dos::StartOptions& t = target();
    if (t.output == dos::Output::kNul) return dos::kOk;
    // Each write opens, appends and closes the file, so a program started between two writes can
    // add its own output in order.
    if (t.output != dos::Output::kInherit) return write_all(t.output_path, text, true);
    // Text before a clear goes out first: "A\x1b[2JB" prints A, clears, and puts B at the top
    // left.
    for (std::size_t at; (at = text.find(kClear)) != std::string_view::npos;) {
        dos::console_write(text.substr(0, at));
        bios::clear_screen(0x07);
        bios::set_cursor({0, 0});
        text.remove_prefix(at + kClear.size());
    }
    dos::console_write(text);
    return dos::kOk;
}

dos::Error line(std::string_view text) {
    return write(std::string(text) + "\n\r");
}

dos::Error empty_line() {
    return write("\r\n");
}

dos::Error clear_screen() {
    return write(kClear);
}

}  // namespace qb::install
