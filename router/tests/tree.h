// Temporary mail trees and runs of the built router over them.
#pragma once
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qb::router::test {

struct Outcome {
    int exit_code = -1;
    std::string out;   // console output
    long peak_kb = 0;  // the program's peak resident memory
    double seconds = 0;
};

class MailTree {
  public:
    MailTree();
    ~MailTree();
    MailTree(const MailTree&) = delete;
    MailTree& operator=(const MailTree&) = delete;

    const std::filesystem::path& base() const { return base_; }
    std::filesystem::path root() const { return base_ / "mail"; }
    // The root as MAIL names it ("C:/tmp/.../mail").
    std::string mail_variable() const { return "C:" + root().string(); }
    // The root as the router reports it.
    std::string dos_root() const;

    void add_user(const std::string& name);
    // A gateway with its five directories; programs are added with add_program.
    void add_gateway(const std::string& name);
    // A shell script under gates\<gateway>\public that appends a line to
    // runs.txt in the tree's base directory, then runs extra shell text.
    void add_program(const std::string& gateway, const std::string& program,
                     const std::string& extra = "");

    void write(const std::string& rel, const std::string& bytes) const;
    std::string read(const std::string& rel) const;
    bool exists(const std::string& rel) const;
    // Names of the plain files in a directory, sorted.
    std::vector<std::string> files(const std::string& rel) const;
    // Every plain file under the root, relative ("users/ab/qb/hb123456"), sorted.
    std::vector<std::string> all_files() const;
    // The one file of a directory (fails the test when there is not exactly one).
    std::string only_file(const std::string& rel) const;

    // Runs hubrelay with MAIL set to this tree (unless env says otherwise;
    // an empty value removes a variable), the given stdin, in base().
    Outcome run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {},
                const std::string& input = "") const;
    // The same for another built program over this tree.
    Outcome run_program(const std::string& program, const std::vector<std::string>& args,
                        const std::map<std::string, std::string>& env = {},
                        const std::string& input = "") const;
    // Starts it without waiting (for the crash test); returns the pid.
    int start(const std::vector<std::string>& args,
              const std::map<std::string, std::string>& env = {}) const;
    // The same for another built program.
    int start_program(const std::string& program, const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {}) const;

  private:
    std::vector<std::string> environment(const std::map<std::string, std::string>& env) const;
    std::filesystem::path base_;
};

// Replaces "\n" by "\r\n" (messages are written with CR LF ends).
std::string crlf(const std::string& text);
// Console or log output with the "hh:mm:ss - " stamps replaced by "T - ".
std::string unstamped(const std::string& text);
// The console output after "Routing messages...", unstamped.
std::string after_routing(const Outcome& r);
std::string hubrelay_path();

}  // namespace qb::router::test
