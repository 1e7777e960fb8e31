// An installer run in a Quillbay directory whose other programs are shell
// stand-ins that log how they were called; HUBCHECK's code comes from
// code.txt.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/bios/tests/station.h"
#include "platform/dos/process.h"

namespace qb::install::testing {

class InstallerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", qb.c_str(), 1);
        setenv("COMSPEC", (std::string(QB_BIN) + "/command").c_str(), 1);
        unsetenv("MV");
        std::filesystem::create_directories(qb);
        program("HUBCHECK.EXE", "read code <code.txt; exit $code");
        put("QB/book.txt", "");
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("COMSPEC");
        unsetenv("MV");
    }
    void program(const std::string& name, const std::string& body) {
        put("QB/" + name, "#!/bin/sh\n" + body + "\n");
        chmod((qb + "/" + name).c_str(), 0755);
    }
    void put(const std::string& rel, const std::string& bytes) { station.dir().write(rel, bytes); }
    std::string read(const std::string& name) const { return station.dir().read("QB/" + name); }
    bool exists(const std::string& name) const { return std::filesystem::exists(qb + "/" + name); }
    // Runs the installer (a program of the build) in the Quillbay directory
    // with HUBCHECK answering found; its console text.
    std::string run_installer(const std::string& installer, int found) {
        put("QB/code.txt", std::to_string(found));
        const std::string here = std::filesystem::current_path();
        std::filesystem::current_path(qb);
        auto rc = dos::exec_wait("C:" + std::string(QB_BIN) + "/" + installer, "",
                                 {dos::Output::kCreate, "C:" + station.dir() / "out.txt"});
        std::filesystem::current_path(here);
        EXPECT_TRUE(rc.ok() && *rc == 0);
        return station.dir().read("out.txt");
    }
    bios::test::Station station;
    std::string qb = station.dir() / "QB";

  private:
    std::string saved_path_;
};

}  // namespace qb::install::testing
