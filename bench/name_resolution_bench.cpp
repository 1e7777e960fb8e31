// Cost of one name lookup and of one directory search as the directory grows.
// A flat per-lookup time across 100 .. 10,000 entries shows that resolution
// does not read the directory per lookup.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/drive.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/path.h"

namespace {

// One directory per size, filled once with names like "hb000123".
const std::string& directory_of(int n) {
    static std::map<int, std::string> dirs;
    auto it = dirs.find(n);
    if (it != dirs.end()) return it->second;
    std::string dir =
        (std::filesystem::temp_directory_path() / ("qbbench-" + std::to_string(n))).string();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    for (int i = 0; i < n; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/hb%06d", i);
        int fd = ::open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    return dirs.emplace(n, dir).first->second;
}

std::string member(int n, int i, bool upper) {
    char name[32];
    std::snprintf(name, sizeof name, upper ? "\\HB%06d" : "\\hb%06d", i % n);
    return "C:" + directory_of(n) + name;
}

void BM_ExactName(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    directory_of(n);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(qb::dos::exists(member(n, i++ * 7919, false)));
}

void BM_OtherCase(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    directory_of(n);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(qb::dos::exists(member(n, i++ * 7919, true)));
}

void BM_MissingName(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string dir = "C:" + directory_of(n);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(qb::dos::exists(dir + "\\none" + std::to_string(i++)));
}

// A network whose host directory no local name may reach: every local
// lookup then also checks where the name really leads.
class OffLimits final : public qb::dos::NetworkProvider {
  public:
    qb::dos::Result<qb::dos::Target> resolve(const qb::dos::NetName&, qb::dos::Need) override {
        return qb::dos::fail<qb::dos::Target>(qb::dos::kPathNotFound);
    }
    std::vector<std::string> off_limits() const override {
        return {(std::filesystem::temp_directory_path() / "qbbench-net").string()};
    }
};

void BM_ExactNameBesideANetwork(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    directory_of(n);
    OffLimits net;
    qb::dos::register_network(&net);
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(qb::dos::exists(member(n, i++ * 7919, false)));
    qb::dos::register_network(nullptr);
}

// A create and delete in the directory between lookups, as the router does.
void BM_LookupWhileDirectoryChanges(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string dir = "C:" + directory_of(n);
    int i = 0;
    for (auto _ : state) {
        auto f = qb::dos::create(dir + "\\hubrelay.out");
        benchmark::DoNotOptimize(qb::dos::exists(dir + "\\HB" + std::to_string(i++ % n)));
        f->close();
        qb::dos::remove(dir + "\\hubrelay.out");
    }
}

// Directory search per entry returned.
void BM_SearchAll(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string pattern = "C:" + directory_of(n) + "\\*.";
    for (auto _ : state) {
        qb::dos::Search s;
        int found = 0;
        for (auto e = s.first(pattern, 0); e == qb::dos::kOk; e = s.next()) ++found;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_ExactName)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_ExactNameBesideANetwork)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_OtherCase)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MissingName)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_LookupWhileDirectoryChanges)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_SearchAll)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
