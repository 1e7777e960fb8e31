/*
 * Draws random file names and gives them to files. The name makers take letters from a
 * RandomGenerator, and the first letter of a note name carries its kind, which kind_of_note_name
 * reads back. rename_into tries names by renaming to them, while free_names picks a batch by
 * checking each one first; both give up after six refused tries.
 */
#include "core/note_name.h"

#include "core/errors.h"
#include "core/note_types.h"
#include "core/translator_cli.h"
#include "platform/bios/timer.h"
#include "platform/dos/clock.h"
#include "platform/dos/names.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace qb::core {
namespace {

constexpr int kRenameAttempts = 6;  // the first and 5 more

// Flushes, closes and renames; the run-time error of a failure, 0 when done.
int try_commit(File& temp, std::string_view from, std::string_view to) {
    dos::Error e = dos::commit_rename(temp, from, to);
    if (e == dos::kOk) return 0;
    // This call may raise by itself; the codes below are for errors it returns from. Only
    // kErrRenameRefused makes rename_into try another name.
    raise_host_failure(e, to);
    return e == dos::kAccessDenied ? kErrRenameRefused : kErrDosCall;
}

char letter(int offset) {
    return static_cast<char>('A' + offset);
}

}  // namespace

int RandomGenerator::next(int n) {
    if (!seeded_) {
        // Read at the first draw only, so it must be set before then. The same seed repeats the
        // same draws, and text that is not a number seeds with 0.
        if (const char* fixed = std::getenv("QB_SEED")) {
            state_ = std::strtoull(fixed, nullptr, 10);
            seeded_ = true;
        }
    }
    if (!seeded_) {
        state_ = (std::uint64_t{bios::ticks()} << 32) ^
                 static_cast<std::uint64_t>(dos::now_seconds()) ^
                 (static_cast<std::uint64_t>(getpid()) << 16);
        seeded_ = true;
    }
    // splitmix64: every 64-bit state is visited once per period.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // For n of 0 or less the answer is 0, but the state has still advanced.
    return n > 0 ? static_cast<int>(z % static_cast<std::uint64_t>(n)) : 0;
}

RandomGenerator& random_generator() {
    static RandomGenerator generator;
    return generator;
}

int random_number(int n) {
    return random_generator().next(n);
}

int note_kind(std::uint16_t message_class, char form_letter) {
    // The order decides: an important report counts as high.
    if (message_class & cls::kImportant) return kKindHigh;
    if (message_class & cls::kReport) return kKindReport;
    if (form_letter == 'P') return kKindPhone;
    return kKindOrdinary;
}

int kind_of_note_name(std::string_view name) {
    if (name.empty()) return 0;
    // The second step lifts negative remainders: '0' is 17 below 'A', which gives -1 and then 7.
    return ((static_cast<unsigned char>(name[0]) - 'A') % 8 + 8) % 8;
}

std::string make_note_name(int kind, RandomGenerator& gen) {
    std::string name;
    // Adding 0, 8 or 16 keeps the kind modulo 8: kind 2 gives C, K or S. The kind must be 0 to 7
    // to be read back.
    name += letter(kind + 8 * gen.next(3));
    name += letter(2 * gen.next(13));
    name += letter(2 * gen.next(13));
    for (int i = 0; i < 5; ++i) name += letter(gen.next(26));
    name += kNoteExtension;
    return name;
}

std::string make_message_name(RandomGenerator& gen) {
    std::string name;
    for (int i = 0; i < 8; ++i) name += letter(gen.next(26));
    return name;
}

std::string rename_into(File& temp, std::string_view temp_path, std::string_view dir,
                        const std::function<std::string()>& draw_name) {
    int error = 0;
    for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
        std::string name = draw_name();
        error = try_commit(temp, temp_path, join_path(dir, name));
        if (error == 0) return name;
        if (error != kErrRenameRefused) break;
    }
    // Reached after six refusals or at once on another error, so error is never 0 here.
    raise_run_time(error);
}

std::vector<std::string> free_names(std::string_view dir, std::size_t n,
                                    const std::function<std::string(std::size_t)>& draw_name,
                                    const std::function<bool(std::string_view path)>& taken) {
    std::vector<std::string> names, paths;
    names.reserve(n);
    paths.reserve(n);
    const auto drawn = [&paths](std::string_view path) {
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return dos::same_name(p, path); });
    };
    for (std::size_t i = 0; i < n; ++i) {
        for (int attempt = 0;; ++attempt) {
            if (attempt == kRenameAttempts) raise_run_time(kErrRenameRefused);
            std::string name = draw_name(i);
            std::string path = join_path(dir, name);
            // A name must be absent on disk, differ from those already drawn in this batch and
            // pass the caller's own test. Each index gets six draws of its own.
            if (dos::exists_as_written(path) || drawn(path) || taken(path)) continue;
            names.push_back(std::move(name));
            paths.push_back(std::move(path));
            break;
        }
    }
    return names;
}

}  // namespace qb::core
