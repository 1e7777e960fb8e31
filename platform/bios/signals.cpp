#include "platform/bios/signals.h"

#include <csignal>

namespace qb::bios {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kMaxRestores = 4;

void (*g_restores[kMaxRestores])() = {};
int g_count = 0;
struct sigaction g_before[sizeof kSignals / sizeof kSignals[0]];

void on_signal(int sig) {
    for (int i = 0; i < g_count; ++i) g_restores[i]();
    for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i)
        if (kSignals[i] == sig) sigaction(sig, &g_before[i], nullptr);
    std::raise(sig);
}

}  // namespace

void restore_on_ending_signal(void (*restore)()) {
    if (g_count == kMaxRestores) return;
    if (g_count == 0) {
        for (std::size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
            sigaction(kSignals[i], nullptr, &g_before[i]);
            if (g_before[i].sa_handler == SIG_IGN) continue;
            struct sigaction sa {};
            sa.sa_handler = on_signal;
            sigemptyset(&sa.sa_mask);
            sigaction(kSignals[i], &sa, nullptr);
        }
    }
    g_restores[g_count++] = restore;
}

}  // namespace qb::bios
