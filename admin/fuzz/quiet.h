// The administration fuzz targets' console: nothing written, and the stops
// of the units (a fatal stop, a halt) caught as the program frame would.
#pragma once
#include <cstdlib>

#include "admin/program.h"
#include "core/fuzz/fuzz_file.h"

namespace qb::admin::fuzzing {

using core::fuzzing::check;
using core::fuzzing::write_scratch;

class QuietConsole : public Console {
  public:
    void write(std::string_view) override {}
    void prepare_report() override {}
    [[noreturn]] void fatal_stop(std::string_view, bool) override { halt(1); }
};

inline void install_quiet_console() {
    static QuietConsole quiet;
    set_console(&quiet);
}

}  // namespace qb::admin::fuzzing

// The scratch files need not reach the disk: no flushes.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("QB_NOSYNC", "1", 1);
    return 0;
}
