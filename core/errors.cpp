/*
 * Raises the translators' errors and turns those that no inner frame took into console text and an
 * exit code. raise_run_time stores its number for the whole process before it throws, and
 * run_translator reads that number back, so a translation error arriving there shows the last
 * run-time number and not its own.
 */
#include "core/errors.h"

#include <cstdlib>

#include "platform/bios/screen.h"
#include "platform/dos/console.h"
#include "platform/dos/error.h"
#include "platform/dos/file.h"
#include "platform/dos/path.h"

namespace qb::core {
namespace {

int g_last_run_time_error = 0;

}  // namespace

void raise_run_time(int number) {
    g_last_run_time_error = number;
    throw RunTimeError(number);
}

void raise_translation(int number, int line) {
    throw TranslationError(number, line);
}

int last_run_time_error() {
    return g_last_run_time_error;
}
void set_last_run_time_error(int number) {
    g_last_run_time_error = number;
}

std::string fatal_text(int number) {
    std::string text = "\n\rQuillbay fatal error 000$";
    // The three digits are filled from the right.
    std::size_t digit = text.size() - 2;
    // The sign is dropped and higher digits are lost: 47 prints as 047, and so does 1047.
    unsigned value = static_cast<unsigned>(number < 0 ? -number : number);
    for (int i = 0; i < 3; ++i, --digit) {
        text[digit] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return text;
}

void fatal_stop(int number) {
    bios::set_cursor({24, 0});
    dos::print_dollar_string(fatal_text(number));
    // Ends the process at once: no destructors run and no exit handlers are called.
    std::_Exit(255);
}

std::string stopped_text(const HostFailure& failure) {
    const char* what = "disk failure";
    switch (failure.dos_error()) {
        case dos::kDiskFull:
            what = "disk full";
            break;
        case dos::kDeviceFault:
            what = "disk I/O error";
            break;
        case dos::kTooManyOpenFiles:
            what = "too many open files";
            break;
        default:
            break;
    }
    std::string text = "\r\nRun stopped: ";
    if (failure.dos_error() == dos::kNotAFile &&
        dos::entry_kind(failure.path()) == dos::EntryKind::kDirectory) {
        text.append("a directory stands at ").append(dos::visible_text(failure.path()));
    } else {
        std::string dir = dos::split_dir_name(failure.path()).first;
        // A root such as "C:\" has three characters and keeps its separator; a longer directory
        // loses it.
        if (dir.size() > 3 && dos::is_separator(dir.back())) dir.pop_back();
        if (dir.empty()) dir = failure.path();
        text.append(what).append(" on ").append(dir);
    }
    text += "\r\nNothing is set aside: the mail waits for the next run.\r\n";
    return text;
}

int run_translator(int (*body)(int argc, char** argv), int argc, char** argv) {
    try {
        return body(argc, argv);
    } catch (const HostFailure& failure) {
        dos::console_write(stopped_text(failure));
        return kExitStopped;
    } catch (const Raised&) {
        fatal_stop(last_run_time_error());
    }
}

}  // namespace qb::core
