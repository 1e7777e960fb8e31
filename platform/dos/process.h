// Program start with wait (DOS 4Bh) and the exit code of the child (4Dh).
#pragma once
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::dos {

// Where a started program's standard output goes: where this program's
// goes, nowhere (NUL), a new file, or the end of a file (made when missing).
enum class Output { kInherit, kNul, kCreate, kAppend };

struct StartOptions {
    Output output = Output::kInherit;
    std::string output_path;  // DOS path for kCreate and kAppend (a device name: NUL)
};

// Starts a program and waits for it. The path resolves like any DOS path;
// the tail is split at blanks into arguments (no shell). .BAT files run
// through COMSPEC's interpreter with "/C". Start failures: 2 (no such file),
// 5 (not executable), 8 (could not start); an output file that cannot be
// made gives its own error. The exit code comes back. The child knows the
// DOS path it was started under (set_program_path), and sees the
// workstation's drives as this program left them; what it changes there is
// read back when it ends.
Result<int> exec_wait(std::string_view dos_program, std::string_view tail,
                      const StartOptions& options = {});
// The same with the child's standard input read from a file (a DOS path);
// a file that cannot be opened gives its own error.
Result<int> exec_wait_input(std::string_view dos_program, std::string_view tail,
                            std::string_view input_path, const StartOptions& options = {});

// The program a command name stands for, as a DOS path. A name without an
// extension is tried as .COM, .EXE, then .BAT; a name with a directory part
// only there, otherwise in the current directory and then along PATH. PATH
// is a DOS PATH (drive paths separated by ";") when it holds a ";", a "\"
// or begins with a drive letter; otherwise it is the host's (host
// directories separated by ":"), where a host program without an extension
// is found by its bare name after the three. Error 2 when nothing is found.
Result<std::string> find_program(std::string_view name);

// A stop request: SIGTERM, as a service manager sends it at shutdown.
// Once caught it no longer ends the program at once; stop_requested()
// tells the program to finish the item at hand and end.
void catch_stop_request();
bool stop_requested();

}  // namespace qb::dos
