// By hand: INDROP1 beside a minimal program doing the same file work
// (bench/file_work_ref: read each note, write its output to a temporary,
// rename it, delete the note), over one outbound directory of N notes, and
// one note with a 50 MB attachment.
//   indrop1_bench [--sync] [notes...]   e.g. indrop1_bench 1000 10000
// Trees are made under TMPDIR (the bench sets /dev/shm, a tmpfs, unless
// TMPDIR is set). Prints wall time, time per note, the ratio to the
// reference, the peak resident size (GNU time) and, when strace is found,
// system calls per note of both.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "outbound/tests/fixture.h"

using namespace qb::outbound::testing;

namespace {

bool g_sync = false;

std::vector<std::string> env() {
    return g_sync ? std::vector<std::string>{} : std::vector<std::string>{"QB_NOSYNC=1"};
}

std::string note_name(std::size_t i) {
    std::string name = "D";
    for (int k = 0; k < 7; ++k, i /= 26) name += static_cast<char>('A' + i % 26);
    return name + ".QBI";
}

double timed(const std::string& program, const std::vector<std::string>& args,
             std::string* output = nullptr) {
    auto start = std::chrono::steady_clock::now();
    RunResult r = run_program(program, args, env());
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (r.exit_code != 0)
        std::fprintf(stderr, "%s failed: %s\n", program.c_str(), r.output.c_str());
    if (output != nullptr) *output = r.output;
    return s;
}

// System calls of a run, from strace's summary; -1 without strace.
long syscalls(const std::string& program, const std::vector<std::string>& args) {
    if (!std::filesystem::exists("/usr/bin/strace")) return -1;
    std::string summary = std::filesystem::temp_directory_path() / "indrop1-bench.strace";
    std::vector<std::string> all = {"-f", "-c", "-o", summary, program};
    all.insert(all.end(), args.begin(), args.end());
    run_program("/usr/bin/strace", all, env());
    std::ifstream in(summary);
    long calls = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() >= 5 && w.back() == "total") calls = std::strtol(w[3].c_str(), nullptr, 10);
    }
    std::filesystem::remove(summary);
    return calls;
}

// Two installations with the same notes: one for INDROP1, one for the reference.
struct Pair {
    Installation program, reference;
    void put(const std::string& name, const std::string& bytes) const {
        program.dir().put("RP/" + name, bytes);
        reference.dir().put("RP/" + name, bytes);
    }
};

std::vector<std::string> program_args(const Installation& inst) {
    return {inst.outbound_dir(), inst.send_queue_dir()};
}
std::vector<std::string> reference_args(const Installation& inst) {
    std::string h = inst.dir().host();
    std::vector<std::string> a = {h + "/RP", h + "/MAIL/SND/OUTGOING.TMP", h + "/MAIL/SND"};
    if (g_sync) a.push_back("--sync");
    return a;
}

void measure(const char* what, std::size_t notes, const std::function<void(const Pair&)>& fill,
             bool count_calls) {
    Pair p;
    fill(p);
    std::string prog = p.program.dir().host() + "/prog/INDROP1";
    std::string peak;
    double s = timed(
        "/usr/bin/time",
        [&] {
            std::vector<std::string> a = {"-f", "%M", prog};
            for (const std::string& w : program_args(p.program)) a.push_back(w);
            return a;
        }(),
        &peak);
    double ref = timed(QB_BENCH_BIN "/file_work_ref", reference_args(p.reference));
    std::size_t sent = p.program.files("MAIL/SND").size();
    double n = static_cast<double>(notes);
    std::printf(
        "%-26s %zu messages, INDROP1 %.3f s (%.1f us/note, peak RSS %ld KB), "
        "reference %.3f s (%.1f us/note), ratio %.2f\n",
        what, sent, s, s * 1e6 / n, std::strtol(peak.c_str(), nullptr, 10), ref, ref * 1e6 / n,
        s / ref);
    if (!count_calls) return;
    Pair c;
    fill(c);
    long mine = syscalls(prog, program_args(c.program));
    long theirs = syscalls(QB_BENCH_BIN "/file_work_ref", reference_args(c.reference));
    if (mine >= 0)
        std::printf("%-26s system calls per note: INDROP1 %.1f, reference %.1f\n", "",
                    static_cast<double>(mine) / n, static_cast<double>(theirs) / n);
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("TMPDIR", "/dev/shm", 0);
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--sync")
            g_sync = true;
        else
            counts.push_back(std::strtoul(argv[i], nullptr, 10));
    }
    if (counts.empty()) counts = {1000, 10000};
    std::printf("trees under %s, flushing %s\n", std::filesystem::temp_directory_path().c_str(),
                g_sync ? "on" : "off");

    std::string bytes = note_bytes(plain_note("A short note body\xD4with two lines"));
    for (std::size_t n : counts) {
        std::string what = std::to_string(n) + " notes";
        measure(
            what.c_str(), n,
            [&](const Pair& p) {
                for (std::size_t i = 0; i < n; ++i) p.put(note_name(i), bytes);
            },
            n <= 1000);
    }

    NoteSpec note = plain_note();
    note.attachments.push_back(
        {"BIG.BIN", std::string(50u << 20, 'b'), qb::dos::pack_time(2020, 5, 6, 7, 8, 10)});
    std::string big = note_bytes(note);
    measure(
        "1 note, 50 MB attachment", 1, [&](const Pair& p) { p.put("DAAAAAAA.QBI", big); }, false);
    return 0;
}
