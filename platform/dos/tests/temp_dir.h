// A temporary directory for one test, removed afterwards.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace qb::test {

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qbtest-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, hence the writable buffer.
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do. Links inside are removed, not followed.
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    // Makes missing parent directories first and replaces any earlier contents.
    void write(const std::string& rel, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(*this / rel).parent_path());
        std::ofstream(*this / rel, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, just as an empty file does.
    std::string read(const std::string& rel) const {
        std::ifstream in(*this / rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

  private:
    std::string path_;
};

}  // namespace qb::test
