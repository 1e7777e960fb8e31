// One routing cycle over 1,000 and 10,000 waiting messages (each to two
// local users and a gateway, one in ten with an attachment), side by side
// with two minimal programs doing the same file work: one that flushes every
// file before naming it and deleting the message, and one that commits
// in groups of 100 messages (flush the group's files back to back, name
// them, flush their directories once, then delete the sources). Then one
// 200 MB message to two users beside a plain copy.
//
// Run by hand: build/bin/route_bench [--nosync] [--no-large] [--no-strace];
// flushing is on unless --nosync. Times are the median of three runs; the
// counts per message come from one run under strace -f -c.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "router/tests/tree.h"

namespace fs = std::filesystem;
using qb::router::test::MailTree;
using qb::router::test::Outcome;

namespace {

constexpr std::size_t kBody = 2048;
constexpr std::size_t kAttachment = 10240;
constexpr std::size_t kGroup = 100;

void make_tree(MailTree& tree, int messages) {
    tree.add_user("u1");
    tree.add_user("u2");
    tree.add_gateway("gw");
    const std::string body(kBody, 'b');
    const std::string attachment(kAttachment, 'a');
    for (int i = 0; i < messages; ++i) {
        const std::string name = "m" + std::to_string(i);
        std::string head =
            "SMF-70\r\nFrom: s @ wg\r\nTo: u1 @ wg, u2 @ wg, x @ gw\r\nSubject: " + name + "\r\n";
        if (i % 10 == 0) {
            tree.write("parcel/p" + std::to_string(i), attachment);
            head += "Attachment: p" + std::to_string(i) + "\r\n";
        }
        tree.write("snd/" + name, head + "\r\n" + body + "\r\n");
    }
}

// --- the references: plain POSIX calls, no mail knowledge beyond the layout

bool sync_on() {
    return std::getenv("QB_NOSYNC") == nullptr;
}

std::string read_all(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::string out;
    char buf[65536];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
    return out;
}

void fsync_path(const std::string& path) {
    if (!sync_on()) return;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

struct Pending {
    int fd;
    std::string temp, final_path;
};

// Writes bytes to a fresh temporary beside final_path; flushed and named at
// once (per file) or left for the group.
void put(const std::string& final_path, const std::string& bytes, bool per_file,
         std::vector<Pending>* group) {
    const std::string temp = final_path + ".out";
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return;
    if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
    if (!per_file) {
        group->push_back({fd, temp, final_path});
        return;
    }
    if (sync_on()) ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), final_path.c_str());
}

void commit(std::vector<Pending>& group, std::vector<std::string>& sources) {
    for (Pending& p : group) {
        if (sync_on()) ::fsync(p.fd);
        ::close(p.fd);
    }
    std::set<std::string> dirs;
    for (Pending& p : group) {
        ::rename(p.temp.c_str(), p.final_path.c_str());
        dirs.insert(fs::path(p.final_path).parent_path().string());
    }
    for (const std::string& d : dirs) fsync_path(d);
    for (const std::string& s : sources) ::unlink(s.c_str());
    group.clear();
    sources.clear();
}

// Every message (and its attachment) to each of the three destinations
// under a fresh name, then the sources deleted.
int reference(const std::string& root, bool per_file) {
    const std::string boxes[] = {root + "/users/u1/qb", root + "/users/u2/qb",
                                 root + "/gates/gw/out"};
    const std::string parcels[] = {root + "/users/u1/iparcel", root + "/users/u2/iparcel",
                                   root + "/gates/gw/oparcel"};
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root + "/snd")) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<Pending> group;
    std::vector<std::string> sources;
    unsigned serial = 0;
    char name[16];
    for (const std::string& message : names) {
        const std::string bytes = read_all(message);
        const std::size_t at = bytes.find("Attachment: p");
        std::string parcel;
        if (at != std::string::npos)
            parcel = root + "/parcel/" + bytes.substr(at + 12, bytes.find('\r', at) - at - 12);
        const std::string attachment = parcel.empty() ? "" : read_all(parcel);
        for (int d = 0; d < 3; ++d) {
            if (!parcel.empty()) {
                std::snprintf(name, sizeof name, "hb%06u", serial++);
                put(parcels[d] + "/" + name, attachment, per_file, &group);
            }
            std::snprintf(name, sizeof name, "hb%06u", serial++);
            put(boxes[d] + "/" + name, bytes, per_file, &group);
        }
        if (!parcel.empty()) sources.push_back(parcel);
        sources.push_back(message);
        if (per_file) {
            for (const std::string& s : sources) ::unlink(s.c_str());
            sources.clear();
        } else if (sources.size() >= kGroup) {
            commit(group, sources);
        }
    }
    commit(group, sources);
    return 0;
}

// --- measuring

std::string self_path() {
    return fs::read_symlink("/proc/self/exe").string();
}

struct Figures {
    double seconds = 0;
    double calls = 0, flushes = 0;  // per message
    bool done = true;
};

// From strace -c: every call, and the fsyncs.
void read_counts(const fs::path& file, int messages, Figures* f) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (w.size() < 4 || w[0][0] == '%' || w[0][0] == '-') continue;
        if (w.back() == "total") f->calls = std::stod(w[3]) / messages;
        if (w.back() == "fsync" || w.back() == "fdatasync")
            f->flushes += std::stod(w[3]) / messages;
    }
}

enum class Program { kRouter, kPerFile, kGroupCommit };

Outcome run_one(MailTree& tree, Program p, bool sync, const std::string& strace_out) {
    std::vector<std::string> args;
    std::string program;
    if (p == Program::kRouter) {
        program = qb::router::test::hubrelay_path();
        args = {"-1", "-q"};
    } else {
        program = self_path();
        args = {p == Program::kGroupCommit ? "--group" : "--per-file", tree.root().string()};
    }
    const std::map<std::string, std::string> env = {{"QB_NOSYNC", sync ? "" : "1"}};
    if (strace_out.empty()) return tree.run_program(program, args, env, "");
    args.insert(args.begin(), {"-f", "-c", "-o", strace_out, program});
    return tree.run_program("/usr/bin/strace", args, env, "");
}

// The three programs take turns, three rounds, each on a fresh tree, so
// that a noisy disk weighs on all of them alike.
void cycle(int messages, bool sync, bool with_strace) {
    const Program programs[] = {Program::kRouter, Program::kPerFile, Program::kGroupCommit};
    const char* labels[] = {"router", "flush-per-file program", "group-commit program"};
    Figures f[3];
    std::vector<double> times[3];
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 3; ++i) {
            MailTree tree;
            make_tree(tree, messages);
            const Outcome r = run_one(tree, programs[i], sync, "");
            times[i].push_back(r.seconds);
            f[i].done &= r.exit_code == 0 && tree.files("snd").empty() &&
                         tree.files("users/u1/qb").size() == static_cast<std::size_t>(messages);
        }
    }
    for (int i = 0; i < 3; ++i) {
        std::sort(times[i].begin(), times[i].end());
        f[i].seconds = times[i][1];
        if (!with_strace) continue;
        MailTree tree;
        make_tree(tree, messages);
        const fs::path out = tree.base() / "strace.txt";
        run_one(tree, programs[i], sync, out.string());
        read_counts(out, messages, &f[i]);
    }
    std::printf("%d messages:\n", messages);
    for (int i = 0; i < 3; ++i) {
        std::printf("  %-22s %8.3f s %8.1f us/msg (runs %.3f .. %.3f s)", labels[i], f[i].seconds,
                    f[i].seconds * 1e6 / messages, times[i].front(), times[i].back());
        if (with_strace)
            std::printf("  %6.1f calls/msg %5.2f flushes/msg", f[i].calls, f[i].flushes);
        std::printf("%s\n", f[i].done ? "" : "  ** not all delivered");
    }
    std::printf("  router / group commit %.2f, router / per file %.2f\n",
                f[0].seconds / f[2].seconds, f[0].seconds / f[1].seconds);
}

void large(bool sync) {
    MailTree tree;
    tree.add_user("u1");
    tree.add_user("u2");
    {
        std::ofstream out(tree.root() / "snd/big", std::ios::binary);
        out << "From: s @ wg\r\nTo: u1 @ wg, u2 @ wg\r\n\r\n";
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i) out << block;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const char* u : {"u1", "u2"})
        fs::copy_file(tree.root() / "snd/big", tree.root() / "users" / u / "plain");
    const double plain =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const char* u : {"u1", "u2"}) fs::remove(tree.root() / "users" / u / "plain");
    const Outcome r = tree.run({"-1", "-q"}, {{"QB_NOSYNC", sync ? "" : "1"}});
    std::printf("200 MB message to two users: router %.3f s, peak %ld KB; plain copy %.3f s%s\n",
                r.seconds, r.peak_kb, plain,
                tree.files("users/u1/qb").size() == 1 && tree.files("users/u2/qb").size() == 1
                    ? ""
                    : "  ** not delivered");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 &&
        (std::strcmp(argv[1], "--group") == 0 || std::strcmp(argv[1], "--per-file") == 0))
        return reference(argv[2], std::strcmp(argv[1], "--per-file") == 0);
    bool sync = true, with_large = true, with_strace = fs::exists("/usr/bin/strace");
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--nosync") sync = false;
        if (a == "--no-large") with_large = false;
        if (a == "--no-strace") with_strace = false;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("flushing %s\n", sync ? "on" : "off (QB_NOSYNC=1)");
    cycle(1000, sync, with_strace);
    cycle(10000, sync, with_strace);
    if (with_large) large(sync);
    return 0;
}
