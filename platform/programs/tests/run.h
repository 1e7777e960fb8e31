// Runs a built program (from QB_BIN) as a child, the way an operator would.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace qb::programs {

struct Ran {
    int code = -1;
    std::string out;
};

// Runs a built program (or one at an absolute path, a link to one as an
// installation holds it) with standard input; stdout and stderr together.
inline Ran run(const std::string& program, const std::vector<std::string>& args,
               const std::string& input = "", const std::map<std::string, std::string>& env = {}) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        alarm(120);  // kept over exec: a program waiting for ever fails, not the suite
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const std::string path =
            program.starts_with("/") ? program : std::string(QB_BIN) + "/" + program;
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty()) (void)!write(in[1], input.data(), input.size());
    close(in[1]);
    Ran r;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.out.append(buf, n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace qb::programs
