// A resident program for the resident tests: "residentprog SIG" stays
// resident under SIG (exit code 0) or, with a copy already there, ends with
// exit code 1. Its copy answers "type TEXT" by typing TEXT, "ticks" with the
// ticks counted so far and "pid" with its process id.
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/resident.h"

int main(int argc, char** argv) {
    using namespace qb::bios;
    if (argc < 2) return 2;
    auto counted = std::make_shared<std::uint64_t>(0);
    ResidentHooks hooks;
    hooks.on_ticks = [counted](std::uint32_t n) { *counted += n; };
    hooks.on_message = [counted](std::string_view m) -> std::string {
        if (m.starts_with("type ")) {
            std::u16string keys;
            for (char c : m.substr(5))
                keys += static_cast<char16_t>(key_of_char(static_cast<unsigned char>(c)));
            return push_keys(keys) ? "typed" : "failed";
        }
        if (m == "ticks") return std::to_string(*counted);
        if (m == "pid") return std::to_string(getpid());
        return "?";
    };
    return stay_resident(argv[1], hooks) ? 0 : 1;
}
