#include "platform/dos/process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/env.h"
#include "platform/dos/fault.h"
#include "platform/dos/path.h"
#include "platform/dos/split.h"

extern char** environ;

namespace qb::dos {
namespace {

std::vector<std::string> split_blanks(std::string_view tail) {
    return detail::split_at(tail, " \t\r\n");
}

bool has_bat_extension(const std::string& host) {
    if (host.size() < 4) return false;
    std::string ext = host.substr(host.size() - 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bat";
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

Result<int> spawn_wait(const std::string& host, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int r = posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), environ);
    if (r != 0) return fail<int>(start_error(r));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return fail<int>(kNoMemory);
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by a signal ends like a DOS program aborted: code 255 & signal.
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

Result<int> exec_wait(std::string_view dos_program, std::string_view tail) {
    auto program = resolve(dos_program, Need::kExisting);
    if (!program) {
        const Error e = program.error();
        return fail<int>(e == kPathNotFound || e == kAccessDenied ? e : kFileNotFound);
    }
    if (Error e = program->drive->start(*program)) return fail<int>(e);
    const std::string* host = &program->host;
    if (Error f = injected_fault(FaultOp::kExecs, *host)) return fail<int>(f);
    struct stat st {};
    if (stat(host->c_str(), &st) != 0) return fail<int>(kFileNotFound);
    if (S_ISDIR(st.st_mode)) return fail<int>(kAccessDenied);
    std::vector<std::string> args;
    if (has_bat_extension(*host)) {
        auto comspec = get_env("COMSPEC");
        if (!comspec) return fail<int>(kFileNotFound);
        auto shell = existing_host_path(*comspec);
        if (!shell) return fail<int>(kFileNotFound);
        args = {*shell, "/C", dos_path_of_host(*host)};
        for (auto& a : split_blanks(tail)) args.push_back(a);
        return spawn_wait(*shell, args);
    }
    if (access(host->c_str(), X_OK) != 0) return fail<int>(kAccessDenied);
    args.push_back(*host);
    for (auto& a : split_blanks(tail)) args.push_back(a);
    return spawn_wait(*host, args);
}

}  // namespace qb::dos
