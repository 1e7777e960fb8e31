// By hand: how INDROP1's time and memory grow with the number of notes in
// one outbound directory and with the size of an attachment.
//   indrop1_bench [notes...]   e.g. indrop1_bench 1000 10000
// Prints wall time, time per note and the peak resident size of the run
// (through GNU time, /usr/bin/time).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "outbound/tests/fixture.h"

using namespace qb::outbound::testing;

namespace {

std::string note_name(std::size_t i) {
    std::string name = "D";
    for (int k = 0; k < 7; ++k, i /= 26) name += static_cast<char>('A' + i % 26);
    return name + ".QBI";
}

// One run of INDROP1 over an installation; the figures of that run.
void measure(const char* what, const Installation& inst, std::size_t notes) {
    // GNU time reports the peak resident size of INDROP1 alone.
    std::vector<std::string> args = {"-f", "%M", inst.dir().host() + "/prog/INDROP1",
                                     inst.outbound_dir(), inst.send_queue_dir()};
    auto start = std::chrono::steady_clock::now();
    RunResult r = run_program("/usr/bin/time", args, {});
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t sent = inst.files("MAIL/SND").size();
    std::printf("%-26s exit %d, %zu messages, %.3f s, %.1f us/note, peak RSS %ld KB\n", what,
                r.exit_code, sent, s, s * 1e6 / static_cast<double>(notes),
                std::strtol(r.output.c_str(), nullptr, 10));
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QB_NOSYNC", "1", 0);
    std::vector<std::size_t> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::strtoul(argv[i], nullptr, 10));
    if (counts.empty()) counts = {1000, 10000};

    for (std::size_t n : counts) {
        Installation inst;
        std::string bytes = note_bytes(plain_note("A short note body\xD4with two lines"));
        for (std::size_t i = 0; i < n; ++i) inst.dir().put("RP/" + note_name(i), bytes);
        std::string what = std::to_string(n) + " notes";
        measure(what.c_str(), inst, n);
    }

    Installation big;
    NoteSpec note = plain_note();
    note.attachments.push_back(
        {"BIG.BIN", std::string(50u << 20, 'b'), qb::dos::pack_time(2020, 5, 6, 7, 8, 10)});
    big.put_note("DAAAAAAA.QBI", note);
    note.attachments.clear();
    measure("1 note, 50 MB attachment", big, 1);
    return 0;
}
