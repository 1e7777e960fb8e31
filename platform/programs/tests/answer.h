// Runs a program as an operator at the workstation would: its answers go
// into the key queue as its questions show on its output.
#pragma once
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/process.h"

namespace qb::programs {

inline std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Runs a DOS program with its output in the host file log (read back into
// *out); answers[k] is typed once questions, counted over every text in
// questions, have shown k+1 times. Its standard input stays open while it
// runs, as a console's does, so a line prompt waits for the typed keys.
// The exit code, or -1000 - the DOS error.
inline int run_answering(const std::string& program, const std::string& tail,
                         const std::string& log, const std::vector<std::string>& questions,
                         const std::vector<std::u16string>& answers, std::string* out) {
    auto read = [&log] {
        std::ifstream in(log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    std::remove(log.c_str());
    std::atomic<bool> done{false};
    std::thread typist([&] {
        std::size_t typed = 0;
        while (!done && typed < answers.size()) {
            const std::string text = read();
            std::size_t shown = 0;
            for (const std::string& q : questions) shown += count_of(text, q);
            if (shown > typed) bios::push_keys(answers[typed++]);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int console[2];
    const int saved = dup(0);
    if (pipe(console) == 0) {
        dup2(console[0], 0);
        close(console[0]);
    }
    auto rc = dos::exec_wait(program, tail, {dos::Output::kCreate, "C:" + log});
    dup2(saved, 0);
    close(saved);
    close(console[1]);
    done = true;
    typist.join();
    *out = read();
    return rc.ok() ? *rc : -1000 - rc.error();
}

}  // namespace qb::programs
