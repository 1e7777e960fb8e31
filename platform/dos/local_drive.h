// The local drive: today's host file system code behind the drive interface.
#pragma once
#include "platform/dos/drive.h"

namespace qb::dos {

class LocalDrive final : public Drive {
  public:
    bool is_network() const override { return false; }
    Result<File> open(const Target& file, std::uint8_t mode) override;
    Result<File> create(const Target& file, std::uint8_t attr, CreateHow how) override;
    Result<File> create_unique(const Target& dir, std::uint8_t attr,
                               std::string* name_out) override;
    Error rename(const Target& from, const Target& to) override;
    Error replace(const Target& from, const Target& to) override;
    Error remove(const Target& file) override;
    Error search(const Target& dir) override;
    Result<std::uint8_t> get_attributes(const Target& entry) override;
    Error set_attributes(const Target& entry, std::uint8_t attr) override;
    Error set_time(File& file, FileTime time) override;
    Error make_directory(const Target& dir) override;
    Error remove_directory(const Target& dir) override;
    Error start(const Target& program) override;

    // open and create of a local host path, which the file keeps.
    static Result<File> open_host(std::string host, std::uint8_t mode);
    static Result<File> create_host(std::string host, std::uint8_t attr, CreateHow how);
};

}  // namespace qb::dos
