// Shared by the fuzz targets: invariant checks, and a scratch file for the
// ones that read through the host layer (one per process, rewritten for
// every input).
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace qb::core::fuzzing {

// A broken invariant is a crash the fuzzer reports.
inline void check(bool ok) {
    if (!ok) __builtin_trap();
}

inline std::string scratch_dos_path() {
    static const std::string path = [] {
        std::string dir = "/tmp/qbfuzz." + std::to_string(::getpid());
        ::mkdir(dir.c_str(), 0700);
        return dir + "/MSG";
    }();
    return "C:" + path;
}

inline void write_scratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(scratch_dos_path().c_str() + 2, "wb");
    if (f == nullptr) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
}

}  // namespace qb::core::fuzzing
