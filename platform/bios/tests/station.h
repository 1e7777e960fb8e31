// A workstation directory for one test (QBSTATION points at it while the
// test runs) and runs of the small test programs in it.
#pragma once
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/screen.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::bios::test {

struct ProgramRun {
    int exit_code = -1;
    std::string out;
};

// Runs a program with the test's environment, standard input from
// /dev/null and standard output captured.
inline ProgramRun run(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    ProgramRun r;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        r.out.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    return r;
}

class Station {
  public:
    Station() { setenv("QBSTATION", dir_.path().c_str(), 1); }
    ~Station() { unsetenv("QBSTATION"); }
    const qb::test::TempDir& dir() const { return dir_; }

    // The characters of a row from col, count cells long.
    static std::string text(int row, int col = 0, int count = kColumns) {
        std::string s;
        for (int c = col; c < col + count; ++c) s += static_cast<char>(read_cell({row, c}).ch);
        return s;
    }

  private:
    qb::test::TempDir dir_;
};

}  // namespace qb::bios::test
