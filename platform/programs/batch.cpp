// The command interpreter COMSPEC names: "/C" and one command line, which
// may be a batch file. Batch files run as DOS runs them: the file is read
// again at the position of each next line, a line keeps at most 127
// characters, a last line without a line end still runs, and Ctrl-Z ends
// the file.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/timer.h"
#include "platform/dos/console.h"
#include "platform/dos/env.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/programs/commands.h"

namespace qb::programs {
namespace {

constexpr std::size_t kLineMax = 127;

void say(const std::string& text) {
    dos::console_write(text + "\r\n");
}

bool is_separator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=';
}

std::string_view skip_separators(std::string_view s) {
    while (!s.empty() && is_separator(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A label as GOTO compares it: the first word, eight characters at most.
std::string label_name(std::string_view s) {
    s = skip_separators(s);
    if (!s.empty() && s.front() == ':') s.remove_prefix(1);
    std::size_t n = 0;
    while (n < s.size() && !is_separator(s[n]) && n < 8) ++n;
    return dos::to_upper(s.substr(0, n));
}

struct Batch {
    std::string path;               // DOS path of the file
    std::vector<std::string> args;  // %0 .. %9
    std::uint64_t offset = 0;       // where the next line starts
};

class Interpreter {
  public:
    // Runs one command line; false when the batch must stop (a missing label).
    bool run_line(std::string_view line);
    int run_batch(Batch batch);
    int errorlevel = 0;

  private:
    std::optional<std::string> next_line();
    bool go_to(std::string_view label);
    void echo(std::string_view line);
    void start(const std::string& name, std::string_view tail);
    std::string prompt();

    std::optional<Batch> batch_;
    bool echo_on_ = true;
};

std::string Interpreter::prompt() {
    const char drive = dos::current_drive();
    auto cwd = dos::current_directory();
    std::string p = dos::get_env("PROMPT").value_or("$P$G"), out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '$' || i + 1 == p.size()) {
            out += p[i];
            continue;
        }
        switch (dos::fold_upper(p[++i])) {
            case 'P':
                out += std::string(1, drive) + ":\\" + (cwd ? *cwd : "");
                break;
            case 'N':
                out += drive;
                break;
            case 'G':
                out += '>';
                break;
            case 'L':
                out += '<';
                break;
            case '$':
                out += '$';
                break;
            case '_':
                out += "\r\n";
                break;
            default:
                break;
        }
    }
    return out;
}

void Interpreter::echo(std::string_view line) {
    dos::console_write("\r\n" + prompt() + std::string(line) + "\r\n");
}

// The next line of the batch file, read afresh from where the last ended.
std::optional<std::string> Interpreter::next_line() {
    auto f = dos::open(batch_->path, dos::kRead | dos::kDenyNone);
    if (!f) {
        say("Batch file missing");
        return std::nullopt;
    }
    if (!f->seek(static_cast<std::int64_t>(batch_->offset), dos::Whence::kStart))
        return std::nullopt;
    std::string line;
    bool any = false;
    char buf[512];
    for (;;) {
        auto n = f->read(buf, sizeof buf);
        if (!n || *n == 0) break;
        for (std::size_t i = 0; i < *n; ++i) {
            const char c = buf[i];
            if (c == 0x1A) {
                batch_->offset = UINT64_MAX / 2;  // nothing after Ctrl-Z
                return any ? std::optional(line) : std::nullopt;
            }
            ++batch_->offset;
            any = true;
            if (c == '\n') return line;
            if (c != '\r' && line.size() < kLineMax) line += c;
        }
    }
    return any ? std::optional(line) : std::nullopt;
}

bool Interpreter::go_to(std::string_view label) {
    const std::string want = label_name(label);
    batch_->offset = 0;
    while (auto line = next_line()) {
        std::string_view l = skip_separators(*line);
        if (!l.empty() && l.front() == ':' && label_name(l) == want) return true;
    }
    say("Label not found");
    return false;
}

void Interpreter::start(const std::string& name, std::string_view tail) {
    auto program = dos::find_program(name);
    if (!program) {
        say("Bad command or file name");
        return;
    }
    const std::string& p = *program;
    if (p.size() > 4 && dos::same_name(std::string_view(p).substr(p.size() - 4), ".BAT")) {
        // A batch file started from a batch file takes over; the first ends.
        auto full = dos::full_path(p);
        Batch next{full ? *full : p, {name}, 0};
        std::string_view t = tail;
        while (!(t = skip_separators(t)).empty()) {
            std::size_t n = 0;
            while (n < t.size() && !is_separator(t[n])) ++n;
            next.args.emplace_back(t.substr(0, n));
            t.remove_prefix(n);
        }
        batch_ = std::move(next);
        return;
    }
    auto rc = dos::exec_wait(p, tail);
    if (!rc) {
        say(rc.error() == dos::kAccessDenied ? "Access denied"
            : rc.error() == dos::kNoMemory   ? "Insufficient memory"
                                             : "Bad command or file name");
        return;
    }
    errorlevel = *rc;
}

bool Interpreter::run_line(std::string_view raw) {
    std::string_view line = skip_separators(raw);
    if (line.empty()) return true;
    // The command name ends at a separator, a switch or the "." of ECHO.
    std::size_t n = 0;
    while (n < line.size() && !is_separator(line[n]) && line[n] != '/' && line[n] != '.' &&
           line[n] != '"')
        ++n;
    if (n < line.size() && line[n] == '.' && !dos::same_name(line.substr(0, n), "ECHO")) {
        while (n < line.size() && !is_separator(line[n]) && line[n] != '/') ++n;
    }
    const std::string name = dos::to_upper(line.substr(0, n));
    std::string_view rest = line.substr(n);
    std::string_view args = trim_right(skip_separators(rest));

    if (name == "REM") return true;
    if (name == "ECHO") {
        if (rest.empty()) {
            say(echo_on_ ? "ECHO is on" : "ECHO is off");
        } else if (rest.front() == '.') {
            say(std::string(rest.substr(1)));
        } else if (dos::same_name(args, "ON") || dos::same_name(args, "OFF")) {
            echo_on_ = dos::same_name(args, "ON");
        } else if (args.empty()) {
            say(echo_on_ ? "ECHO is on" : "ECHO is off");
        } else {
            say(std::string(rest.substr(1)));
        }
        return true;
    }
    if (name == "GOTO") return batch_ ? go_to(args) : true;
    if (name == "IF") {
        std::string_view c = args;
        auto word = [&c]() {
            c = skip_separators(c);
            std::size_t k = 0;
            while (k < c.size() && !is_separator(c[k])) ++k;
            std::string w(c.substr(0, k));
            c.remove_prefix(k);
            return w;
        };
        std::string w = word();
        bool negate = false;
        if (dos::same_name(w, "NOT")) {
            negate = true;
            w = word();
        }
        bool truth = false;
        if (dos::same_name(w, "ERRORLEVEL")) {
            const std::string level = word();
            if (level.empty() || level.find_first_not_of("0123456789") != std::string::npos) {
                say("Syntax error");
                return true;
            }
            truth = errorlevel >= std::atoi(level.c_str());
        } else if (dos::same_name(w, "EXIST")) {
            truth = dos::exists(word());
        } else {
            say("Syntax error");
            return true;
        }
        if (truth != negate) return run_line(c);
        return true;
    }
    if (name == "CD" || name == "CHDIR") {
        if (args.empty()) {
            auto cwd = dos::current_directory();
            say(std::string(1, dos::current_drive()) + ":\\" + (cwd ? *cwd : ""));
        } else if (args.size() == 2 && args[1] == ':') {
            auto cwd = dos::current_directory(dos::fold_upper(args[0]));
            if (!cwd)
                say("Invalid drive");
            else
                say(std::string(1, dos::fold_upper(args[0])) + ":\\" + *cwd);
        } else if (dos::change_directory(args) != dos::kOk) {
            say("Invalid directory");
        }
        return true;
    }
    if (name.size() == 2 && name[1] == ':' && args.empty()) {
        if (dos::set_current_drive(name[0]) != dos::kOk) say("Invalid drive");
        return true;
    }
    start(name, rest);
    return true;
}

// Replaces %0 .. %9 with the batch's arguments and %% with %.
std::string substitute(std::string_view line, const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '%' && i + 1 < line.size()) {
            const char c = line[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (c >= '0' && c <= '9') {
                const std::size_t k = static_cast<std::size_t>(c - '0');
                if (k < args.size()) out += args[k];
                ++i;
                continue;
            }
        }
        out += line[i];
    }
    return out;
}

int Interpreter::run_batch(Batch batch) {
    batch_ = std::move(batch);
    for (;;) {
        // A stop request ends the batch once the program at work has ended,
        // with 1 as a key typed into DELAY does: the program may have been
        // ended by the signal before it could take the request (128 + 15).
        if (dos::stop_requested()) {
            errorlevel = 1;
            break;
        }
        auto line = next_line();
        if (!line) break;
        std::string text = substitute(*line, batch_->args);
        std::string_view l = skip_separators(text);
        if (l.empty() || l.front() == ':') continue;
        const bool quiet = l.front() == '@';
        if (quiet) l.remove_prefix(1);
        if (echo_on_ && !quiet) echo(l);
        if (!run_line(l)) break;
    }
    batch_.reset();
    return errorlevel;
}

}  // namespace

int command(int argc, char** argv) {
    Interpreter shell;
    int i = 1;
    if (i < argc && dos::same_name(argv[i], "/C")) ++i;
    if (i >= argc) return 0;
    std::string line;
    for (int k = i; k < argc; ++k) line += (k > i ? " " : "") + std::string(argv[k]);
    auto program = dos::find_program(argv[i]);
    if (program && program->size() > 4 &&
        dos::same_name(std::string_view(*program).substr(program->size() - 4), ".BAT")) {
        // Held by its full name: a CD in the batch must not lose it.
        auto full = dos::full_path(*program);
        Batch b{full ? *full : *program, {argv[i]}, 0};
        for (int k = i + 1; k < argc; ++k) b.args.emplace_back(argv[k]);
        dos::catch_stop_request();
        return shell.run_batch(std::move(b));
    }
    shell.run_line(line);
    return shell.errorlevel;
}

int delay(int argc, char** argv) {
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const unsigned steps = seconds > 0 ? static_cast<unsigned>(seconds) * 10 : 0;
    // Polls ten times a second so a key ends the wait at once; the key is
    // taken, so that it does not reach the next program.
    // A stop request ends it as a key does.
    dos::catch_stop_request();
    for (unsigned s = 0; s < steps && !bios::key_waiting() && !dos::stop_requested(); ++s)
        bios::sleep_milliseconds(100);
    if (dos::stop_requested()) return 1;
    if (!bios::key_waiting()) return 0;
    bios::read_key();
    return 1;
}

}  // namespace qb::programs
