// The file work of a translator done by a minimal program, the yardstick
// of the translators' benchmarks: every file of SRC is read whole, written
// to TEMP, renamed (never replacing) to a fresh name in DST and deleted.
//   file_work_ref SRC TEMP DST [--sync]
// With --sync each output is flushed before its rename, as the translators
// do with flushing on. A benchmark tool, not part of the system: it calls
// the host directly to stay minimal.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: file_work_ref SRC TEMP DST [--sync]\n");
        return 1;
    }
    const std::string src = argv[1], temp = argv[2], dst = argv[3];
    const bool sync = argc > 4 && std::strcmp(argv[4], "--sync") == 0;
    std::vector<std::string> names;
    DIR* d = opendir(src.c_str());
    if (d == nullptr) return 1;
    while (dirent* e = readdir(d))
        if (e->d_type == DT_REG) names.emplace_back(e->d_name);
    closedir(d);
    std::vector<char> buf(1 << 20);
    unsigned long serial = 0;
    for (const std::string& name : names) {
        const std::string in = src + "/" + name;
        int fd = open(in.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return 1;
        ssize_t n = 0;
        for (ssize_t r; (r = read(fd, buf.data() + n, buf.size() - static_cast<size_t>(n))) > 0;) {
            n += r;
            if (static_cast<size_t>(n) == buf.size()) buf.resize(buf.size() * 2);
        }
        close(fd);
        int out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0 || write(out, buf.data(), static_cast<size_t>(n)) != n) return 1;
        if (sync) fdatasync(out);
        close(out);
        char fresh[32];
        std::snprintf(fresh, sizeof fresh, "/R%07lu", serial++);
        if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, (dst + fresh).c_str(), RENAME_NOREPLACE))
            return 1;
        if (unlink(in.c_str()) != 0) return 1;
    }
    return 0;
}
