// The sample installation (scripts/install-sample.sh) in a temporary
// directory, and the commands that drive it as its users and its Service
// Manager do: notes written on a user's workstation, routing cycles on the
// Service Manager's, notes read back as their owner.
#pragma once
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "platform/dos/tests/temp_dir.h"

namespace qb::test {

struct Ran {
    int code = -1;
    std::string out;
};

class Sample {
  public:
    Sample();  // runs the installer; fails the test when it fails
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    // A bash command line, with the environment of a workstation (ws/<ws>)
    // and the sample's settings; standard error joins standard output.
    Ran sh(const std::string& ws, const std::string& command) const;
    // The same, started in a process group of its own; its pid.
    pid_t start(const std::string& ws, const std::string& command) const;

    // A note written on a user's workstation into its server's RP; text
    // lines joined with CR LF, attach a host file or "".
    void note(const std::string& user, const std::string& from, const std::string& to,
              const std::string& subject, const std::string& text,
              const std::string& attach = "") const;
    // One routing cycle on the Service Manager's workstation.
    Ran cycle() const;

    // A user's delivered notes (host paths), and one shown as its owner reads
    // it, its text as stored (code page 437).
    std::vector<std::string> notes(const std::string& user) const;
    std::string show(const std::string& user, const std::string& note) const;
    // Subject -> how many of the user's notes carry it.
    std::map<std::string, int> subjects(const std::string& user) const;

    std::string host(const std::string& rel) const { return root + "/net/" + rel; }
    std::string user_dir(const std::string& user) const;  // host path

    static std::string quote(const std::string& word);

    TempDir dir;
    std::string root;
    std::map<std::string, std::string> id, server;  // ANN -> 1A000005, ANN -> FS1
};

// Every file under a host directory, as paths relative to it, sorted.
std::vector<std::string> files_under(const std::string& dir);

// The processes of a process group that have not ended, one a line: pid,
// name, parent, state and command line, from /proc. A zombie has ended: it
// only waits for its reaper.
std::string running_in_group(pid_t group);

}  // namespace qb::test
