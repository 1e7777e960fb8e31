#include "platform/dos/clock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

namespace qb::dos {
namespace {

// The clock's offset is fixed at its first use in a process: check it in a
// fresh child, which reports what it saw through a pipe.
std::string in_child(std::string (*check)()) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string problems = check();
        const ssize_t n = ::write(fds[1], problems.data(), problems.size());
        ::_exit(n == static_cast<ssize_t>(problems.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

std::string two(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string shown(const DateTime& d) {
    return std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day) + " " + two(d.hour) +
           ":" + two(d.minute) + ":" + two(d.second) + "." + two(d.hundredths);
}

// The first reading is the fixed start itself, wherever the real clock is
// within its second; the clock then runs on from there.
TEST(Clock, FixedStartIsTheFirstReadingAndRunsOn) {
    EXPECT_EQ(
        in_child([]() -> std::string {
            ::setenv("QB_CLOCK", "2026-12-23 06:04:59", 1);
            const auto begin = std::chrono::steady_clock::now();
            const std::string first = shown(now());
            if (first != "2026-12-23 06:04:59.00") return "first " + first;
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const DateTime later = now();
            const double real =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            const double ran =
                (later.minute * 60 + later.second - 4 * 60 - 59) + later.hundredths / 100.0;
            if (ran < 1.09 || ran > real + 0.02) return "later " + shown(later);
            return "";
        }),
        "");
}

// Local times are kept by the zone they were asked in: each change of TZ
// is seen, however the environment came to hold it (set, replaced, taken
// out, set again after another variable was taken out, set back).
TEST(Clock, LocalTimeFollowsEveryChangeOfZone) {
    EXPECT_EQ(in_child([]() -> std::string {
                  ::setenv("QB_CLOCK_TEST_A", "1", 1);
                  ::setenv("QB_CLOCK_TEST_B", "1", 1);
                  struct Step {
                      const char* what;
                      void (*change)();
                      int hour;  // at the epoch; -1: as the host's own zone gives it
                  };
                  const Step steps[] = {
                      {"set", [] { ::setenv("TZ", "UTC", 1); }, 0},
                      {"replaced", [] { ::setenv("TZ", "UTC-3", 1); }, 3},
                      {"another added", [] { ::setenv("QB_CLOCK_TEST_C", "1", 1); }, 3},
                      {"taken out", [] { ::unsetenv("TZ"); }, -1},
                      {"after another taken out",
                       [] {
                           ::unsetenv("QB_CLOCK_TEST_A");
                           ::setenv("TZ", "UTC-5", 1);
                       },
                       5},
                      {"set back", [] { ::setenv("TZ", "UTC-3", 1); }, 3},
                  };
                  for (const Step& s : steps) {
                      s.change();
                      ::tzset();
                      std::tm own{};
                      const std::time_t epoch = 0;
                      ::localtime_r(&epoch, &own);
                      const int want = s.hour < 0 ? own.tm_hour : s.hour;
                      for (int ask = 0; ask < 2; ++ask)
                          if (local_time(0).tm_hour != want)
                              return std::string(s.what) + ": " +
                                     std::to_string(local_time(0).tm_hour);
                  }
                  return "";
              }),
              "");
}

}  // namespace
}  // namespace qb::dos
