// A network for tests of the drive seam: one server (FS1 unless named) with
// volumes SYS and VOL1 under a host directory, served by a drive that passes
// everything to the local drive except what a test forbids.
#pragma once
#include <cctype>
#include <string>
#include <vector>

#include "platform/dos/drive.h"

namespace qb::test {

using namespace qb::dos;

// A network drive that passes everything to the local drive, except what a
// test forbids, and counts the calls it served.
class FakeDrive final : public Drive {
  public:
    bool is_network() const override { return true; }
    Result<File> open(const Target& t, std::uint8_t mode) override {
        ++calls;
        return local_drive().open(t, mode);
    }
    Result<File> create(const Target& t, std::uint8_t attr, CreateHow how) override {
        ++calls;
        return local_drive().create(t, attr, how);
    }
    Result<File> create_unique(const Target& t, std::uint8_t attr, std::string* name) override {
        ++calls;
        return local_drive().create_unique(t, attr, name);
    }
    Error rename(const Target& a, const Target& b) override {
        ++calls;
        return local_drive().rename(a, b);
    }
    Error replace(const Target& a, const Target& b) override {
        ++calls;
        return local_drive().replace(a, b);
    }
    Error remove(const Target& t) override {
        ++calls;
        return local_drive().remove(t);
    }
    Error search(const Target& t) override {
        ++calls;
        return no_scan ? kNoMoreFiles : local_drive().search(t);
    }
    Result<std::uint8_t> get_attributes(const Target& t) override {
        return local_drive().get_attributes(t);
    }
    Error set_attributes(const Target& t, std::uint8_t a) override {
        return local_drive().set_attributes(t, a);
    }
    Error set_time(File& f, FileTime t) override { return local_drive().set_time(f, t); }
    Error make_directory(const Target& t) override { return local_drive().make_directory(t); }
    Error remove_directory(const Target& t) override { return local_drive().remove_directory(t); }
    Error start(const Target& t) override { return local_drive().start(t); }

    int calls = 0;
    bool no_scan = false;
};

class FakeNet final : public NetworkProvider {
  public:
    explicit FakeNet(std::string root, std::string server = "FS1")
        : root_(std::move(root)), server_(std::move(server)) {}
    Result<Target> resolve(const NetName& n, Need need) override {
        std::string server = n.server.empty() ? server_ : n.server;
        for (char& c : server) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string volume = n.volume;
        for (char& c : volume) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (server != server_ || (volume != "SYS" && volume != "VOL1"))
            return fail<Target>(kPathNotFound);
        auto host = resolve_below(root_ + "/" + server + "/" + volume, n.parts, need);
        if (!host) return fail<Target>(host.error());
        return Target{&drive, *host, server_path_text({server, volume, n.parts})};
    }
    std::vector<std::string> off_limits() const override { return {root_}; }

    FakeDrive drive;

  private:
    std::string root_;
    std::string server_;
};

}  // namespace qb::test
