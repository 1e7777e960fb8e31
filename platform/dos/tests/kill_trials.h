// Helpers for tests that kill a program at random moments of its run: the
// trials run on every CPU the test may use, and the span the kills are spread
// over is measured under that same load and follows it, so a busy or small
// machine moves both alike.
#pragma once
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qb::test {

// CPUs this process may run on (taskset narrows them), at least two.
inline unsigned workers() {
    cpu_set_t set;
    CPU_ZERO(&set);
    const int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 2;
    return std::max(2u, static_cast<unsigned>(n));
}

// Runs job(0) .. job(count - 1), workers() at a time.
inline void on_workers(int count, const std::function<void(int)>& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers(); ++i)
        threads.emplace_back([&] {
            for (int k; (k = next++) < count;) job(k);
        });
    for (auto& t : threads) t.join();
}

// The span kills are spread over: it starts at 1.2 times the median of
// workers() uninterrupted runs made at once, then follows the program's pace
// as the load changes: a kill that comes after the run ended shortens it, one
// that lands lengthens it a little, so about a quarter come too late.
class KillSpan {
  public:
    explicit KillSpan(const std::function<double(int run)>& full_run) {
        std::vector<double> times(workers());
        on_workers(static_cast<int>(times.size()), [&](int k) { times[k] = full_run(k); });
        std::sort(times.begin(), times.end());
        seconds_ = 1.2 * times[times.size() / 2];
    }
    // Trial n's share of the span: the golden ratio's steps fill it evenly
    // for any number of trials, so few trials still reach every part of a run.
    double delay(int trial) const {
        double share = 0.5 + 0.6180339887498949 * trial;
        return seconds() * (share - std::floor(share));
    }
    void landed(bool killed) {
        std::lock_guard<std::mutex> lock(mutex_);
        seconds_ *= killed ? 1.07 : 0.8;
    }
    double seconds() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seconds_;
    }

  private:
    mutable std::mutex mutex_;
    double seconds_ = 0;
};

}  // namespace qb::test
