#include "core/note_name.h"

#include "core/errors.h"
#include "core/translator_cli.h"
#include "platform/bios/timer.h"

namespace qb::core {
namespace {

constexpr int kRenameAttempts = 6;  // the first and 5 more

// Flushes, closes and renames; the run-time error of a failure, 0 when done.
int try_commit(File& temp, std::string_view from, std::string_view to) {
    dos::Error e = dos::commit_rename(temp, from, to);
    if (e == dos::kOk) return 0;
    return e == dos::kAccessDenied ? kErrRenameRefused : kErrDosCall;
}

char letter(int offset) {
    return static_cast<char>('A' + offset);
}

}  // namespace

int RandomGenerator::next(int n) {
    if (seed_ == 0) seed_ = static_cast<std::uint16_t>(bios::ticks());
    seed_ = static_cast<std::uint16_t>((static_cast<std::uint32_t>(seed_) * 9973u) % 10007u);
    return n > 0 ? seed_ % n : 0;
}

RandomGenerator& random_generator() {
    static RandomGenerator generator;
    return generator;
}

int random_number(int n) {
    return random_generator().next(n);
}

int note_kind(std::uint16_t message_class, char form_letter) {
    if (message_class & 0x0010) return kKindHigh;
    if (message_class & 0x0040) return kKindReport;
    if (form_letter == 'P') return kKindPhone;
    return kKindOrdinary;
}

int kind_of_note_name(std::string_view name) {
    if (name.empty()) return 0;
    return ((static_cast<unsigned char>(name[0]) - 'A') % 8 + 8) % 8;
}

std::string make_note_name(int kind, RandomGenerator& gen) {
    std::string name;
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
    raise_run_time(error);
}

}  // namespace qb::core
