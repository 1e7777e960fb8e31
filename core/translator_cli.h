// What INDROP1 and INDROP2 share before and after their translation loops:
// the command line, directory arguments and the B-code rename of a failed input.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/names.h"

namespace qb::core {

struct TranslatorArgs {
    bool european = false;      // /E
    bool delete_inputs = true;  // cleared by /N
    int version_digit = 0;      // /7d: character after /7 minus '0'; 0 without /7
    std::string user_table;     // /U<path>: the gateway's user table, to check note owners
    std::string first_dir;      // first positional, normalised
    std::string second_dir;     // second positional, normalised
    std::string book_subdir;    // third positional, at most 12 characters, "" when absent
};

// Splits the program path and tail the way the translators do: joined by a
// blank, folded to upper case, cut at blanks and tabs into at most 16 words,
// a word beginning with ">" or "|" ending the list. Leading "/" words are the
// switches E, N, Q, U and 7; everything after the first other word is
// positional. nullopt for an unknown switch or a positional count other than
// 2 or 3 (the caller exits with code 1, printing nothing).
std::optional<TranslatorArgs> parse_translator_command_line(std::string_view program_path,
                                                            std::string_view tail);

// The tail of a Linux command line as DOS would hand it over: argv[1..] joined by blanks.
std::string command_tail(int argc, char** argv);

// Puts the current drive and ":" in front of a path without ":" and removes
// one trailing separator.
std::string normalise_directory(std::string_view dir);

// An existing directory on drive C: as an absolute DOS path with the case
// its names have on the disk, so that a later lookup below it finds each
// name at the first try (the command line comes folded to upper case).
// Other drives and a directory that is not there come back as given.
std::string resolved_directory(std::string_view dir);

// Paths are joined by the host layer's rule.
using dos::join_path;

// Directory of the running program (from its own full path), normalised.
std::string program_directory();

// "NAME.EXT" -> "NAME.Bxx" with the result code as two upper-case hex digits.
std::string b_code_name(std::string_view file_name, std::uint8_t result_code);

// Renames dir\name to its B-code name, deleting a file of that name first,
// and returns the new name. Failures are raised (core/files.h).
std::string rename_to_b_code(std::string_view dir, std::string_view name, std::uint8_t result_code);

}  // namespace qb::core
