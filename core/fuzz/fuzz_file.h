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

// The scratch directory, DOS form ("C:/tmp/qbfuzz.PID").
inline const std::string& scratch_dos_dir() {
    static const std::string dir = [] {
        std::string d = "/tmp/qbfuzz." + std::to_string(::getpid());
        ::mkdir(d.c_str(), 0700);
        return "C:" + d;
    }();
    return dir;
}

inline std::string scratch_dos_path(const std::string& name = "MSG") {
    return scratch_dos_dir() + "/" + name;
}

// Writes the bytes as a file of the scratch directory; its DOS path.
inline std::string write_scratch(const std::uint8_t* data, std::size_t size,
                                 const std::string& name = "MSG") {
    std::string path = scratch_dos_path(name);
    std::FILE* f = std::fopen(path.c_str() + 2, "wb");
    if (f == nullptr) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
    return path;
}

}  // namespace qb::core::fuzzing
