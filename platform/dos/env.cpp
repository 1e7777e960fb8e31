/*
 * Copies variables out of the process environment into owned strings, one by name or the whole
 * list; a variable set to nothing stays distinct from an unset one.
 */
#include "platform/dos/env.h"

#include <cstdlib>

extern char** environ;

namespace qb::dos {

std::optional<std::string> get_env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

std::vector<std::string> environment() {
    std::vector<std::string> out;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
    return out;
}

}  // namespace qb::dos
