// The yardstick of the outbound benchmark: a minimal program doing the
// file and process work of OUTDROP without any conversion. For every
// message file of OUT (names without a dot) it reads the file and its
// attachment OPARCEL/<name>.a, writes both to TEMP, starts the submission
// command with TEMP as standard input and waits, then deletes the inputs.
//   outdrop_ref OUT OPARCEL TEMP PROGRAM [ARG...]
// A benchmark tool, not part of the system: it calls the host directly.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

static bool slurp(const std::string& path, std::string& out) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    for (ssize_t r; (r = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(r));
    close(fd);
    return true;
}

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: outdrop_ref OUT OPARCEL TEMP PROGRAM [ARG...]\n");
        return 1;
    }
    const std::string out = argv[1], parcels = argv[2], temp = argv[3];
    std::vector<std::string> names;
    DIR* d = opendir(out.c_str());
    if (d == nullptr) return 1;
    while (dirent* e = readdir(d))
        if (e->d_type == DT_REG && std::string(e->d_name).find('.') == std::string::npos)
            names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        std::string data;
        if (!slurp(out + "/" + name, data)) return 1;
        slurp(parcels + "/" + name + ".a", data);
        int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
            return 1;
        close(fd);
        int in = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in, 0);
        pid_t pid = 0;
        if (posix_spawn(&pid, argv[4], &actions, nullptr, argv + 4, environ) != 0) return 1;
        posix_spawn_file_actions_destroy(&actions);
        close(in);
        int status = 0;
        waitpid(pid, &status, 0);
        unlink(temp.c_str());
        unlink((parcels + "/" + name + ".a").c_str());
        unlink((out + "/" + name).c_str());
    }
    return 0;
}
