// A network drive against a local drive: open, search and rename in
// directories of 1,000 and 10,000 files. The network's cost over the local
// one is the connection and rights check of each operation.
//   build/bench/network_drive_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/netware/drive.h"
#include "platform/netware/network.h"
#include "platform/netware/shell.h"

namespace {

namespace fs = std::filesystem;
using qb::netware::Network;

const std::string& base() {
    static const std::string b = (fs::temp_directory_path() / "qbnetbench").string();
    return b;
}

void fill(const std::string& dir, int n) {
    fs::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/hb%06d", i);
        int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
}

// The network, a workstation logged in as a user with rights (not a
// supervisor), and the directories of each size, made once.
void setup() {
    static const bool done = [] {
        setenv("QB_NOSYNC", "1", 1);
        fs::remove_all(base());
        const Network net(base() + "/net");
        net.create();
        net.add_server("FS1");
        net.add_user("FS1", "BENCH", qb::netware::Secret("bench-pw"));
        for (int n : {1000, 10000}) {
            fill(base() + "/local/d" + std::to_string(n), n);
            fill(base() + "/net/FS1/SYS/D" + std::to_string(n), n);
        }
        net.grant("FS1", "BENCH", qb::netware::kTypeUser, "SYS:D1000", qb::netware::kAllRights);
        net.grant("FS1", "BENCH", qb::netware::kTypeUser, "SYS:D10000", qb::netware::kAllRights);
        fs::create_directories(base() + "/ws");
        setenv("QBSTATION", (base() + "/ws").c_str(), 1);
        qb::netware::join_network(net.root());
        qb::netware::install_network();
        return qb::netware::shell().attach_login("FS1", "BENCH", qb::netware::Secret("bench-pw")) ==
               qb::dos::kOk;
    }();
    if (!done) std::abort();
}

// Directory of a size on the local drive (range 1 = 0) or the network (1).
std::string dir_of(const benchmark::State& state) {
    const std::string n = std::to_string(state.range(0));
    return state.range(1) ? "FS1\\SYS:D" + n : "C:" + base() + "/local/d" + n;
}

std::string member(const std::string& dir, int n, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "\\HB%06d", (i * 7919) % n);
    return dir + name;
}

void BM_Open(benchmark::State& state) {
    setup();
    const std::string dir = dir_of(state);
    const int n = static_cast<int>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        auto f = qb::dos::open(member(dir, n, i++), qb::dos::kRead | qb::dos::kDenyNone);
        if (!f) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(f);
    }
}

void BM_Search(benchmark::State& state) {
    setup();
    const std::string dir = dir_of(state);
    const int n = static_cast<int>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        qb::dos::Search s;
        if (s.first(member(dir, n, i++), 0) != qb::dos::kOk) state.SkipWithError("search failed");
    }
}

// Two renames per iteration: there and back.
void BM_Rename(benchmark::State& state) {
    setup();
    const std::string dir = dir_of(state);
    const int n = static_cast<int>(state.range(0));
    int i = 0;
    for (auto _ : state) {
        const std::string a = member(dir, n, i++);
        const std::string b = a + ".R";
        if (qb::dos::rename(a, b) != qb::dos::kOk || qb::dos::rename(b, a) != qb::dos::kOk)
            state.SkipWithError("rename failed");
    }
}

void sizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"files", "network"});
    for (int n : {1000, 10000})
        for (int net : {0, 1}) b->Args({n, net});
}

BENCHMARK(BM_Open)->Apply(sizes);
BENCHMARK(BM_Search)->Apply(sizes);
BENCHMARK(BM_Rename)->Apply(sizes);

}  // namespace

BENCHMARK_MAIN();
