/*
 * Runs a program's body and leads its stops through one way out. halt and program_error throw;
 * run_program turns what it catches into the shared ExitState, runs the exit procedures, which may
 * change that state, and only then prints an error that is still set and returns the code.
 * Messages go to a replaceable console, whose fatal stop ends the program through halt as well.
 */
#include "admin/program.h"

#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/bios/timer.h"
#include "platform/dos/console.h"
#include "platform/dos/path.h"

namespace qb::admin {
namespace {

std::vector<std::function<void()>>& chain() {
    static std::vector<std::function<void()>> c;
    return c;
}

unsigned g_fatal_pause = 0;

// The plain console: DOS console output, no screen of its own.
class DosConsole : public Console {
  public:
    void write(std::string_view text) override { dos::console_write(text); }
    void prepare_report() override {}
    [[noreturn]] void fatal_stop(std::string_view text, bool keyed) override {
        if (!text.empty()) write("***** " + std::string(text) + "\r\n");
        if (keyed) {
            write("--Press any key to continue--");
            while (bios::key_waiting()) bios::read_key();
            // The loop has dropped keys pressed before the prompt, so this read waits for a new
            // one.
            bios::read_key();
            write("\r\n");
        } else {
            bios::sleep_milliseconds(g_fatal_pause);
        }
        halt(1);
    }
};

Console* g_console = nullptr;

// Segment from the source file's base name: a small stable hash.
std::uint16_t segment_of(std::string_view file) {
    std::size_t cut = file.find_last_of("/\\");
    if (cut != std::string_view::npos) file.remove_prefix(cut + 1);
    // CRC-16 with the reflected polynomial 0xA001, one bit at a time, over the base name only, so
    // a file gets the same segment whichever directory it was compiled from.
    std::uint16_t h = 0xFFFF;
    for (unsigned char c : file) {
        h ^= c;
        for (int i = 0; i < 8; ++i)
            h = static_cast<std::uint16_t>(h & 1 ? (h >> 1) ^ 0xA001 : h >> 1);
    }
    return h;
}

}  // namespace

void halt(int code) {
    throw ProgramEnd{code};
}

void program_error(int code, const char* file, unsigned line) {
    throw ProgramError{code, error_address(file, line)};
}

std::uint32_t error_address(const char* file, unsigned line) {
    return static_cast<std::uint32_t>(segment_of(file)) << 16 | (line & 0xFFFF);
}

std::string address_text(std::uint32_t address) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X:%04X", address >> 16, address & 0xFFFF);
    return buf;
}

// Expects a real error: kOk with kRead would come out as kErrDiskRead. io_check tests for kOk
// before it calls this.
int io_error_number(dos::Error error, IoCall call) {
    switch (call) {
        case IoCall::kOpen:
            return error == dos::kGeneralFailure ? kErrHardware : error;
        case IoCall::kRead:
            if (error == dos::kGeneralFailure) return kErrDeviceRead;
            return error == dos::kAccessDenied || error == dos::kInvalidHandle ? error
                                                                               : kErrDiskRead;
        case IoCall::kWrite:
        case IoCall::kClose:
            if (error == dos::kDiskFull) return kErrDiskWrite;
            if (error == dos::kGeneralFailure) return kErrDeviceWrite;
            return error;
    }
    return error;
}

void io_check(dos::Error error, IoCall call, const char* file, unsigned line) {
    if (error != dos::kOk) program_error(io_error_number(error, call), file, line);
}

ExitState& exit_state() {
    static ExitState s;
    return s;
}

void install_exit_procedure(std::function<void()> procedure) {
    chain().push_back(std::move(procedure));
}

void run_exit_procedures() {
    while (!chain().empty()) {
        // The last installed runs first. A procedure leaves the chain before it is called, so one
        // that throws is not run again, and one that installs another has that run next.
        auto procedure = std::move(chain().back());
        chain().pop_back();
        try {
            procedure();
        } catch (const ProgramEnd& end) {
            exit_state().code = end.code;  // a stop inside an exit procedure
        } catch (const ProgramError& e) {
            exit_state() = {e.code, true, e.address};
        }
    }
}

int run_program(int (*body)(int argc, char** argv), int argc, char** argv) {
    // A reference to the shared state, so what the exit procedures change is seen by the error
    // test and the return below.
    ExitState& s = exit_state();
    s = {};
    try {
        s.code = body(argc, argv);
    } catch (const ProgramEnd& end) {
        s.code = end.code;
    } catch (const ProgramError& e) {
        s = {e.code, true, e.address};
    } catch (const std::bad_alloc&) {
        // The specific types stand before std::exception, their common base, which would otherwise
        // take them. The address recorded is that of the handler, not of the place that threw.
        s = {kErrHeap, true, error_address(__FILE__, __LINE__)};
    } catch (const std::out_of_range&) {
        s = {kErrRange, true, error_address(__FILE__, __LINE__)};
    } catch (const std::length_error&) {
        s = {kErrRange, true, error_address(__FILE__, __LINE__)};
    } catch (const std::overflow_error&) {
        s = {kErrOverflow, true, error_address(__FILE__, __LINE__)};
    } catch (const std::exception&) {
        s = {kErrHost, true, error_address(__FILE__, __LINE__)};
    }
    run_exit_procedures();
    if (s.error)
        console().write("Runtime error " + std::to_string(s.code) + " at " +
                        address_text(s.address) + ".\r\n");
    return s.code;
}

Console& console() {
    static DosConsole plain;
    return g_console ? *g_console : plain;
}

void set_console(Console* c) {
    // Only the pointer is kept, so the console has to outlive its use; a null pointer brings back
    // the plain one.
    g_console = c;
}

void fatal_timed(std::string_view text) {
    console().fatal_stop(text, false);
    halt(1);  // a console's stop always ends the program
}

void fatal_keyed(std::string_view text) {
    console().fatal_stop(text, true);
    halt(1);
}

void set_fatal_pause(unsigned ms) {
    // Read when a timed stop happens, so a change counts from the next stop on; until it is set
    // the plain console does not pause.
    g_fatal_pause = ms;
}

unsigned fatal_pause() {
    return g_fatal_pause;
}

}  // namespace qb::admin
