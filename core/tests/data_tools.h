// The shipped data tools, run from tests: address books built from a
// readable source, notes built from fields, and the built catalog.
#pragma once
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/tests/scratch_dir.h"

namespace qb::core::testing {

inline std::string tool(std::string_view name) {
    return std::string(QB_BIN) + "/" + std::string(name);
}

// The TEMPLATE.CAT built from the shipped source (host path).
inline std::string shipped_catalog() {
    return std::string(QB_BIN) + "/../data/TEMPLATE.CAT";
}

// Runs a command line; its exit code.
inline int run_command(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds QBBOOK.TXT / QBBOOK.IDX in the scratch directory from book source
// text; true when the tool succeeded.
inline bool build_book(const ScratchDir& dir, std::string_view source) {
    dir.put("book.src", source);
    return run_command(tool("qbbook") + " build " + dir.host() + "/book.src " + dir.host()) == 0;
}

}  // namespace qb::core::testing
