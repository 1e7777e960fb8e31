// Any bytes as QBPATH.TXT: its first line, at most 255 characters and no
// line end; written back it reads the same.
#include <cstdint>

#include "admin/fuzz/quiet.h"
#include "admin/user_table.h"

using namespace qb::admin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string line;
    fuzzing::check(read_path_file(fuzzing::write_scratch(data, size, "QBPATH.TXT"), line) ==
                   qb::dos::kOk);
    fuzzing::check(line.size() <= 255 && line.find_first_of("\r\n") == std::string::npos);
    if (line.find('\x1A') != std::string::npos) return 0;  // ends the file when read again
    std::string again;
    std::string path = qb::core::fuzzing::scratch_dos_path("QBPATH.NEW");
    fuzzing::check(write_path_file(path, line) == qb::dos::kOk);
    fuzzing::check(read_path_file(path, again) == qb::dos::kOk && again == line);
    return 0;
}
