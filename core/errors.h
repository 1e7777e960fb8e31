// Raises, error frames and the fatal stop of the translators.
//
// A raise is a C++ exception derived from Raised; an error frame is a try
// block. A handler that raises again while it deals with a failure passes
// the new error to the next frame out, which is how "a second error while a
// failure is handled is fatal" falls out of ordinary unwinding. What no
// frame takes ends in run_translator(), which prints the fatal text.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

namespace qb::core {

// Run-time error numbers (one per process: the last one raised).
inline constexpr int kErrDosCall =
    1;  // failed DOS call, short read, other open/create/rename failure
inline constexpr int kErrFileNotFound = 2;      // opening a file that does not exist
inline constexpr int kErrPathNotFound = 3;      // opening or creating in a missing path
inline constexpr int kErrRenameRefused = 8;     // rename refused with DOS error 5 (target exists)
inline constexpr int kErrDiskFull = 19;         // a write wrote fewer bytes than asked
inline constexpr int kErrAddressBrackets = 31;  // address list with unbalanced brackets
inline constexpr int kErrAddressTooLong = 33;   // an address of 256 characters or more
inline constexpr int kErrAddressBook = 47;      // the address book cannot be opened
inline constexpr int kErrPoolExhausted = 900;   // the work pool is exhausted

// Base of everything the translators raise.
class Raised : public std::exception {};

// A run-time error: a file, memory or syntax failure with its number.
class RunTimeError : public Raised {
  public:
    explicit RunTimeError(int number) : number_(number) {}
    int number() const { return number_; }
    const char* what() const noexcept override { return "run-time error"; }

  private:
    int number_;
};

// A translation error: a rule of the message or note was broken. The
// number and line go into the message status (message.h).
class TranslationError : public Raised {
  public:
    TranslationError(int number, int line) : number_(number), line_(line) {}
    int number() const { return number_; }
    int line() const { return line_; }
    const char* what() const noexcept override { return "translation error"; }

  private:
    int number_;
    int line_;
};

// A failure that says nothing about the message or note (a full disk, a
// quota, an I/O error): no B-code is given, the input stays where it was
// and the run stops, to be taken up again by the next run.
class HostFailure : public Raised {
  public:
    HostFailure(std::uint16_t dos_error, std::string path)
        : dos_error_(dos_error), path_(std::move(path)) {}
    std::uint16_t dos_error() const { return dos_error_; }
    const std::string& path() const { return path_; }  // DOS form
    const char* what() const noexcept override { return "host failure"; }

  private:
    std::uint16_t dos_error_;
    std::string path_;
};

// Exit code of a run stopped by a HostFailure.
inline constexpr int kExitStopped = 2;

// The console line of a stopped run, naming the disk (the failed file's
// directory) and what went wrong.
std::string stopped_text(const HostFailure& failure);

// Records the number as the process's last run-time error and raises it.
[[noreturn]] void raise_run_time(int number);
// Raises a translation error (the status is set where it is caught, or by
// MessageStatus::fail before the raise).
[[noreturn]] void raise_translation(int number, int line = 0);

// The last run-time error raised in this process (0 when none).
int last_run_time_error();
void set_last_run_time_error(int number);  // for tests and hand-made fatals

// "\n\rQuillbay fatal error 000$" with the number in the three digits
// (leading zeros kept; only the low three decimal digits fit). The "$"
// ends the text for the DOS string output and is not printed.
std::string fatal_text(int number);

// Puts the cursor at row 24, column 0, prints the fatal text through the
// DOS string output and ends the process with exit code 255.
[[noreturn]] void fatal_stop(int number);

// The program frame: runs body and returns its exit code; an error that no
// frame inside took ends in fatal_stop(last_run_time_error()), a
// HostFailure in stopped_text on the console and kExitStopped.
int run_translator(int (*body)(int argc, char** argv), int argc, char** argv);

}  // namespace qb::core
