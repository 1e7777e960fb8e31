// A console that keeps what the units write and turns the fatal stop into
// a halt the test can catch; installed for the life of a test.
#pragma once
#include <string>

#include "admin/program.h"

namespace qb::admin::testing {

class CaptureConsole : public Console {
  public:
    CaptureConsole() { set_console(this); }
    ~CaptureConsole() override { set_console(nullptr); }
    void write(std::string_view text) override { out += text; }
    void prepare_report() override { out += "<report>"; }
    [[noreturn]] void fatal_stop(std::string_view text, bool keyed) override {
        out += (keyed ? "<keyed>" : "<timed>") + std::string(text);
        halt(1);
    }
    std::string out;
};

// The exit code of a halt inside f, or -1 when f returned.
template <class F>
int halt_code(F f) {
    try {
        f();
    } catch (const ProgramEnd& end) {
        return end.code;
    }
    return -1;
}

// The run-time error number of a program error inside f, or -1.
template <class F>
int error_code(F f) {
    try {
        f();
    } catch (const ProgramError& e) {
        return e.code;
    }
    return -1;
}

}  // namespace qb::admin::testing
