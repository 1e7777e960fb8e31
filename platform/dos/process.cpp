/*
 * Starts a program by its DOS name, waits for it to end and returns its exit code; it also
 * searches the path for a program and keeps a stop flag. A start resolves the name, lets its drive
 * approve it, then runs the host file itself or, for a batch file, the COMSPEC shell with "/C".
 * Both ways meet in spawn_wait, which sets up redirection and environment, spawns the child and
 * collects its status. The search is a separate step whose result is a DOS name fit for a start.
 * The stop flag is set by SIGTERM and has to be polled.
 */
#include "platform/dos/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/env.h"
#include "platform/dos/fault.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/split.h"
#include "platform/dos/station.h"

extern char** environ;

namespace qb::dos {
namespace {

std::vector<std::string> split_blanks(std::string_view tail) {
    return detail::split_at(tail, " \t\r\n");
}

bool has_bat_extension(const std::string& host) {
    // Without this check the subtraction below would wrap around for a name shorter than four
    // characters and substr would throw.
    if (host.size() < 4) return false;
    return same_name(std::string_view(host).substr(host.size() - 4), ".bat");
}

Error start_error(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
            return kFileNotFound;
        case EACCES:
        case EPERM:
        case ENOEXEC:
        case EISDIR:
            return kAccessDenied;
        default:
            return kNoMemory;
    }
}

// The environment a child starts with: this one, with the path it is
// started under ("DOS|host": no DOS name holds a "|").
std::vector<std::string> child_environment(const std::string& dos, const std::string& host) {
    std::vector<std::string> env;
    // An entry inherited from this program's own parent is left out, so that the child finds just
    // the one added below.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (!std::string_view(*e).starts_with(kProgramVariable + std::string("=")))
            env.emplace_back(*e);
    // set_program_path in the child believes the DOS part only when the host part equals its
    // argv[0], so the first argument given to spawn_wait must be the same text as host.
    env.push_back(std::string(kProgramVariable) + "=" + dos + "|" + host);
    return env;
}

// The pointers borrow the strings' buffers: texts must outlive the result and stay unchanged while
// it is in use. The closing null is the end mark posix_spawn needs.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    out.reserve(texts.size() + 1);
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// The child's standard output, opened through its drive.
Result<File> output_file(const StartOptions& o) {
    // A File that is not open stands for the null device, and spawn_wait then opens /dev/null.
    // Every device name ends up here, CON and PRN too.
    if (o.output == Output::kNul || is_device_name(o.output_path)) return File();
    if (o.output == Output::kCreate) return create(o.output_path);
    // Appending: an existing file is written from its end, while a missing one is created and
    // needs no seek.
    auto f = open(o.output_path, kWrite | kDenyNone);
    if (!f && f.error() == kFileNotFound) return create(o.output_path);
    if (f) {
        auto end = f->seek(0, Whence::kEnd);
        if (!end) return fail<File>(end.error());
    }
    return f;
}

Result<int> spawn_wait(const std::string& host, std::vector<std::string> args,
                       const std::string& dos, const StartOptions& options,
                       std::string_view input) {
    // Both files stay open until posix_spawn has returned, since the actions refer to their
    // descriptors by number.
    File out;
    File in;
    // With no input name the child keeps this program's standard input.
    if (!input.empty()) {
        auto f = open(input, kRead | kDenyNone);
        if (!f) return fail<int>(f.error());
        in = std::move(*f);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in.is_open()) posix_spawn_file_actions_adddup2(&actions, in.fd(), 0);
    if (options.output != Output::kInherit) {
        auto f = output_file(options);
        if (!f) {
            posix_spawn_file_actions_destroy(&actions);
            return fail<int>(f.error());
        }
        out = std::move(*f);
        if (out.is_open())
            posix_spawn_file_actions_adddup2(&actions, out.fd(), 1);
        else
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    auto env = child_environment(dos, host);
    auto argv = pointers(args);
    auto envp = pointers(env);
    pid_t pid = 0;
    int r = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    out.close();
    in.close();
    if (r != 0) return fail<int>(start_error(r));
    int status = 0;
    // A signal handled here can interrupt the wait; giving up then would leave the child running
    // and its code lost.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail<int>(kNoMemory);
    }
    // What the child changed in the workstation is this program's too.
    if (!station_directory().empty()) reload_workstation();
    // An exit code comes back as it is, 0 to 255; a child ended by SIGTERM (15) gives 128 + 15 =
    // 143.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by a signal ends like a DOS program aborted: code 255 & signal.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool has_extension(std::string_view name) {
    // Only the last component counts: "C:\A.B\PROG" has no extension, although a dot stands in its
    // directory.
    const std::size_t cut = name.find_last_of("\\/:");
    const std::string_view last = cut == std::string_view::npos ? name : name.substr(cut + 1);
    return last.find('.') != std::string_view::npos;
}

// A DOS PATH, or the host's.
bool dos_form_path(std::string_view path) {
    // "C:\DOS;D:\BIN" and a lone "C:" are DOS forms; "/usr/bin:/bin" is not, as its colon is not
    // the second character.
    return path.find_first_of(";\\") != std::string_view::npos ||
           (path.size() >= 2 && path[1] == ':' &&
            std::isalpha(static_cast<unsigned char>(path[0])));
}

bool is_program_file(const std::string& dos) {
    auto t = resolve(dos, Need::kExisting);
    if (!t) return false;
    struct stat st {};
    return stat(t->host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

Result<int> exec_wait(std::string_view dos_program, std::string_view tail,
                      const StartOptions& options) {
    return exec_wait_input(dos_program, tail, {}, options);
}

Result<int> exec_wait_input(std::string_view dos_program, std::string_view tail,
                            std::string_view input, const StartOptions& options) {
    auto program = resolve(dos_program, Need::kExisting);
    if (!program) {
        const Error e = program.error();
        // Other errors, such as an unknown drive, are reported as file not found.
        return fail<int>(e == kPathNotFound || e == kAccessDenied ? e : kFileNotFound);
    }
    if (Error e = program->drive->start(*program)) return fail<int>(e);
    const std::string& host = program->host;
    if (Error f = injected_fault(FaultOp::kExecs, host)) return fail<int>(f);
    struct stat st {};
    if (stat(host.c_str(), &st) != 0) return fail<int>(kFileNotFound);
    if (S_ISDIR(st.st_mode)) return fail<int>(kAccessDenied);
    std::vector<std::string> args;
    // The batch file needs no execute permission, as the shell reads it. The shell is the program
    // started, so its path, not the batch file's, goes into the child's environment.
    if (has_bat_extension(host)) {
        auto comspec = get_env("COMSPEC");
        if (!comspec) return fail<int>(kFileNotFound);
        auto shell = resolve(*comspec, Need::kExisting);
        if (!shell) return fail<int>(kFileNotFound);
        args = {shell->host, "/C", program->dos};
        for (auto& a : split_blanks(tail)) args.push_back(a);
        return spawn_wait(shell->host, std::move(args), shell->dos, options, input);
    }
    if (access(host.c_str(), X_OK) != 0) return fail<int>(kAccessDenied);
    args.push_back(host);
    for (auto& a : split_blanks(tail)) args.push_back(a);
    return spawn_wait(host, std::move(args), program->dos, options, input);
}

Result<std::string> find_program(std::string_view name) {
    std::vector<std::string> dirs;
    bool host_dirs = false;
    if (name.find_first_of("\\/:") != std::string_view::npos) {
        // A name with a directory or drive is tried just as written: join_path adds nothing to an
        // empty directory.
        dirs.emplace_back();
    } else {
        dirs.emplace_back();  // the current directory
        const std::string path = get_env("PATH").value_or("");
        // Host directories are turned into DOS form, so that one loop can join and resolve either
        // kind.
        host_dirs = !dos_form_path(path);
        for (auto& d : detail::split_at(path, host_dirs ? ":" : ";"))
            dirs.push_back(host_dirs ? dos_path_of_host(d) : d);
    }
    const bool bare = !has_extension(name);
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const std::string base = join_path(dirs[i], name);
        if (!bare) {
            if (is_program_file(base)) return base;
            continue;
        }
        // All three extensions are tried in one directory before the next, so a .BAT in an earlier
        // directory wins over a .COM in a later one.
        for (const char* ext : {".COM", ".EXE", ".BAT"})
            if (is_program_file(base + ext)) return base + ext;
        // Host programs mostly have no extension, so the bare name counts in directories of a host
        // PATH, but not in the current directory (i is 0) or for a name given with its own
        // directory.
        if (host_dirs && i > 0 && is_program_file(base)) return base;
    }
    return fail<std::string>(kFileNotFound);
}

namespace {
// A handler may portably write little more than this type. Nothing clears the flag, so a request
// stays on once made.
volatile std::sig_atomic_t g_stop_requested = 0;
void on_stop_request(int) {
    g_stop_requested = 1;
}
}  // namespace

void catch_stop_request() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_request;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls are resumed where the system allows it, so a request made during a
    // blocking call shows when the program next asks stop_requested.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
}

bool stop_requested() {
    return g_stop_requested != 0;
}

}  // namespace qb::dos
