// A temporary host directory for a test, with helpers to put and read files.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qb::core::testing {

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qbcore.XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        host_ = made != nullptr ? made : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& host() const { return host_; }
    // DOS path of a name in the directory (drive C: is the host root).
    std::string dos(std::string_view name = "") const {
        std::string p = "C:" + host_;
        if (!name.empty()) p += "/" + std::string(name);
        return p;
    }
    std::string put(std::string_view name, std::string_view bytes) const {
        std::ofstream(host_ + "/" + std::string(name), std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return dos(name);
    }
    std::string read(std::string_view name) const {
        std::ifstream in(host_ + "/" + std::string(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    bool has(std::string_view name) const {
        return std::filesystem::exists(host_ + "/" + std::string(name));
    }

  private:
    std::string host_;
};

}  // namespace qb::core::testing
