// How an administration program ends: the halt with an exit code, the
// program error (a run-time error number and where it was raised), the
// chain of exit procedures that runs at every end, and the console through
// which the end is reported (the shared screen plugs in its own).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::admin {

// Run-time error numbers of a program error.
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrDiskRead = 100;
inline constexpr int kErrDiskWrite = 101;
inline constexpr int kErrDeviceWrite = 160;
inline constexpr int kErrDeviceRead = 161;
inline constexpr int kErrHardware = 162;
inline constexpr int kErrDivision = 200;
inline constexpr int kErrRange = 201;
inline constexpr int kErrHeap = 203;
inline constexpr int kErrHost = 216;  // an unexpected failure of the host itself
inline constexpr int kErrOverflow = 215;

// A halt: the program ends here with this exit code.
struct ProgramEnd {
    int code = 0;
};

// A program error: an abnormal end with a run-time error number.
struct ProgramError {
    int code = 0;
    std::uint32_t address = 0;  // segment:offset of where it was raised
};

[[noreturn]] void halt(int code);
// The place a program error is raised: the caller's, filled in by default.
[[noreturn]] void program_error(int code, const char* file = __builtin_FILE(),
                                unsigned line = __builtin_LINE());

// The error address of a place in the source: the segment from the file's
// name, the offset from the line, so the report tells where it was raised.
std::uint32_t error_address(const char* file, unsigned line);
// "SSSS:OOOO" in upper-case hex.
std::string address_text(std::uint32_t address);

// Which kind of file call failed, for its run-time error number.
enum class IoCall { kOpen, kRead, kWrite, kClose };
// The run-time error number of a failed file call.
int io_error_number(dos::Error error, IoCall call);
// Nothing on kOk; otherwise the program error of the failed call.
void io_check(dos::Error error, IoCall call, const char* file = __builtin_FILE(),
              unsigned line = __builtin_LINE());

// The state exit procedures see and may change, as the runtime keeps it.
struct ExitState {
    int code = 0;
    bool error = false;  // a program error is pending
    std::uint32_t address = 0;
};
ExitState& exit_state();

// The chain of exit procedures. The last installed runs first; each runs
// once, at every end of the program (halt, program error, normal return).
void install_exit_procedure(std::function<void()> procedure);
// Runs and empties the chain (run_program does this; tests call it).
void run_exit_procedures();

// The program frame: runs body, turns every end into an exit code, runs
// the exit procedures, and prints the runtime's own error line when a
// program error is still pending after them.
int run_program(int (*body)(int argc, char** argv), int argc, char** argv);

// Where the administration programs write and stop. The default writes to
// the DOS console; the shared screen installs its own.
class Console {
  public:
    virtual ~Console() = default;
    virtual void write(std::string_view text) = 0;
    // Before the exit report: normal cursor, window of the whole screen,
    // cursor to column 80 of row 25, text attribute 7.
    virtual void prepare_report() = 0;
    // The fatal stop: "***** " and the text, the error beep, a key or the
    // fatal pause, then halt(1).
    [[noreturn]] virtual void fatal_stop(std::string_view text, bool keyed) = 0;
};
Console& console();
// Installs a console (nullptr: the default again). Not owned.
void set_console(Console* c);

// Milliseconds of the timed fatal stop (0 until a program sets it).
void set_fatal_pause(unsigned ms);
unsigned fatal_pause();

// The fatal stops of the programs, through the console.
[[noreturn]] void fatal_timed(std::string_view text);
[[noreturn]] void fatal_keyed(std::string_view text);

}  // namespace qb::admin
