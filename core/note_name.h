// Note names, the run's random generator and the rename of a finished file
// into its directory under a fresh name.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"

namespace qb::core {

// The generator of a run, seeded from the BIOS tick count, the clock and the
// process on first use. Its state is 64 bits wide: a 16-bit state repeats
// after at most 10,006 draws, so one run could only make about 5,000
// distinct eight-letter names and large mailboxes would fail on taken names.
class RandomGenerator {
  public:
    // 0 to n - 1 (n > 0).
    int next(int n);
    void set_seed(std::uint64_t seed) {
        state_ = seed;
        seeded_ = true;
    }

  private:
    std::uint64_t state_ = 0;
    bool seeded_ = false;
};

// The process's one generator.
RandomGenerator& random_generator();
// random_generator().next(n).
int random_number(int n);

// Note kinds (the first letter of a note name, and the new-mail signal).
inline constexpr int kKindReport = 2;
inline constexpr int kKindOrdinary = 3;
inline constexpr int kKindPhone = 4;  // form letter "P"
inline constexpr int kKindHigh = 5;

// Kind of a note of this message class: 5 for 0x0010, else 2 for 0x0040,
// else 4 for form letter "P", else 3.
int note_kind(std::uint16_t message_class, char form_letter);
// Kind carried by the first letter of a note name: (letter - "A") mod 8.
int kind_of_note_name(std::string_view name);

inline constexpr std::string_view kNoteExtension = ".QBI";

// Eight upper-case letters carrying the kind, and ".QBI".
std::string make_note_name(int kind, RandomGenerator& gen = random_generator());
// Eight random letters "A" to "Z", no extension (outgoing SMF files).
std::string make_message_name(RandomGenerator& gen = random_generator());

// Gives a finished temporary file its final name in dir: the file, when
// still open, is flushed and closed first; a name that is taken (run-time
// error 8) makes a new one drawn, up to 5 more times. Any other failure or a
// sixth refusal is raised. Returns the name given.
std::string rename_into(File& temp, std::string_view temp_path, std::string_view dir,
                        const std::function<std::string()>& draw_name);
// The names n files of a batch are to take in dir at the batch's commit,
// the i-th drawn by draw_name(i): each drawn until no entry of dir has it
// as written, no other of the n has it, and taken(path) says nothing else
// is to take it; the sixth name drawn for one file that is taken raises 8.
// The batch then takes them as written (CommitGroup::add_file_fresh): a
// name drawn at random is not looked for in another case, so that the
// directory is never listed for it.
std::vector<std::string> free_names(std::string_view dir, std::size_t n,
                                    const std::function<std::string(std::size_t)>& draw_name,
                                    const std::function<bool(std::string_view path)>& taken);

}  // namespace qb::core
