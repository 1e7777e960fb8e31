/*
 * Builds a throwaway mail tree in the temporary directory, runs built programs over it and
 * captures what they print. The mail content lives under root(), while the stdin, stdout and
 * runs.txt files sit beside it in base_, so listings of the root don't show them. Waiting and
 * non-waiting runs share environment() for the variables and spawn() for the fork and exec. The
 * waiting ones return an Outcome; the others return a pid that the caller has to reap before the
 * tree is destroyed. The text helpers at the end strip clock times, so that output can be compared
 * literally.
 */
#include "router/tests/tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace qb::router::test {

std::string hubrelay_path() {
    return std::string(QB_BIN) + "/hubrelay";
}

MailTree::MailTree() {
    std::string tmpl = (fs::temp_directory_path() / "qbrouterXXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer.
    base_ = ::mkdtemp(tmpl.data());
    for (const char* d : {"mail/snd", "mail/parcel", "mail/users"})
        fs::create_directories(base_ / d);
}

MailTree::~MailTree() {
    std::error_code ec;
    // A test may have taken rights away from a directory. They come back from the top down, since
    // a directory must be readable before it can be walked. The error_code forms keep the
    // destructor from throwing.
    fs::permissions(base_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::end(it);
         it.increment(ec)) {
        // The iterator enters a directory only on increment, so the rights are restored just
        // before the descent.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(base_, ec);
}

// Gives, for example, c:\tmp\qbrouterab12cd\mail for /tmp/qbrouterAb12Cd/mail. The lower case
// makes it a text to compare with, not a path to open.
std::string MailTree::dos_root() const {
    std::string s = "c:" + root().string();
    std::replace(s.begin(), s.end(), '/', '\\');
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

void MailTree::add_user(const std::string& name) {
    fs::create_directories(root() / "users" / name / "qb");
    fs::create_directories(root() / "users" / name / "iparcel");
}

void MailTree::add_gateway(const std::string& name) {
    for (const char* d : {"in", "iparcel", "out", "oparcel", "public"}) {
        fs::create_directories(root() / "gates" / name / d);
    }
}

// The script records its run before the extra text, so a run counts even when extra exits early or
// fails. The last command of extra sets the exit code.
void MailTree::add_program(const std::string& gateway, const std::string& program,
                           const std::string& extra) {
    const fs::path p = root() / "gates" / gateway / "public" / program;
    write((fs::relative(p, root())).string(), "#!/bin/sh\necho \"" + gateway + " " + program +
                                                  "\" >> \"" + (base_ / "runs.txt").string() +
                                                  "\"\n" + extra + "\n");
    // A file made by ofstream has no execute right, and without it the script could not be
    // started.
    fs::permissions(p, fs::perms::owner_all);
}

void MailTree::write(const std::string& rel, const std::string& bytes) const {
    const fs::path p = root() / rel;
    fs::create_directories(p.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file when
    // write returns.
    std::ofstream(p, std::ios::binary) << bytes;
}

// A missing file reads as "", like an empty one; exists() tells them apart.
std::string MailTree::read(const std::string& rel) const {
    std::ifstream in(root() / rel, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool MailTree::exists(const std::string& rel) const {
    return fs::exists(root() / rel);
}

// A missing directory gives an empty list, because the error_code form ends the loop at once.
// Subdirectories are not entered.
std::vector<std::string> MailTree::files(const std::string& rel) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root() / rel, ec)) {
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> MailTree::all_files() const {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root())) {
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root()).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

// EXPECT_EQ records the failure but goes on, so the result still has to be defined: "" for no
// file, the first by name for several.
std::string MailTree::only_file(const std::string& rel) const {
    const auto names = files(rel);
    EXPECT_EQ(names.size(), 1u) << rel;
    return names.empty() ? std::string() : read(rel + "/" + names[0]);
}

// The environment is built from scratch, so nothing but PATH is taken over from the test process.
// Overrides go in first and empty values drop out after: {MAIL: "", X: "1"} leaves PATH, QB_NOSYNC
// and X.
std::vector<std::string> MailTree::environment(
    const std::map<std::string, std::string>& env) const {
    std::map<std::string, std::string> vars = {
        {"PATH", std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"},
        {"QB_NOSYNC", "1"},
        {"MAIL", mail_variable()},
    };
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> out;
    for (const auto& [k, v] : vars) {
        if (!v.empty()) out.push_back(k + "=" + v);
    }
    return out;
}

namespace {

// Starts program in cwd with both output streams on out_fd and returns the child's pid without
// waiting. execve does not search PATH, so program has to be a path.
int spawn(const std::string& program, const fs::path& cwd, const std::vector<std::string>& args,
          const std::vector<std::string>& env, int in_fd, int out_fd) {
    std::vector<std::string> argv_s = {program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // These arrays point into argv_s and env_copy, which must not change before the exec. Both end
    // in a null pointer, as execve requires.
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_copy = env;
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves by _exit, which does not flush stdio buffers copied from the test
        // process or run its exit handlers.
        if (::chdir(cwd.c_str()) != 0) _exit(127);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(out_fd, 2);
        ::execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails; the caller then sees exit code 127.
        _exit(127);
    }
    return pid;
}

}  // namespace

Outcome MailTree::run(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env,
                      const std::string& input) const {
    return run_program(hubrelay_path(), args, env, input);
}

Outcome MailTree::run_program(const std::string& program, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              const std::string& input) const {
    // Files instead of pipes mean that a program with much output can't block on a full pipe. Each
    // run reuses both names, so two runs over one tree must not overlap.
    const fs::path in_path = base_ / "stdin.txt", out_path = base_ / "stdout.txt";
    std::ofstream(in_path, std::ios::binary) << input;
    const int in_fd = ::open(in_path.c_str(), O_RDONLY);
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = spawn(program, base_, args, environment(env), in_fd, out_fd);
    ::close(in_fd);
    ::close(out_fd);
    int status = 0;
    // wait4 reports the resources of this one child, which peak_kb needs.
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    Outcome r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.peak_kb = usage.ru_maxrss;
    // A program ended by a signal has no exit code and shows as -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream out(out_path, std::ios::binary);
    std::ostringstream s;
    s << out.rdbuf();
    r.out = s.str();
    return r;
}

int MailTree::start(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env) const {
    return start_program(hubrelay_path(), args, env);
}

// The program finds its stdin at end of file and its output is discarded, so a test can judge it
// only by the tree and its exit status.
int MailTree::start_program(const std::string& program, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env) const {
    const int in_fd = ::open("/dev/null", O_RDONLY);
    const int out_fd = ::open("/dev/null", O_WRONLY);
    const pid_t pid = spawn(program, base_, args, environment(env), in_fd, out_fd);
    ::close(in_fd);
    ::close(out_fd);
    return pid;
}

// Adds a CR before every LF, even one that has a CR already: "a\r\n" becomes "a\r\r\n".
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string unstamped(const std::string& text) {
    static const std::regex stamp("[0-9]{2}:[0-9]{2}:[0-9]{2} - ");
    return std::regex_replace(text, stamp, "T - ");
}

// Stamps are replaced first because the mark is spelled with "T - ". Without the mark the whole
// output comes back, so a failed comparison shows what the program printed.
std::string after_routing(const Outcome& r) {
    const std::string out = unstamped(r.out);
    const std::string mark = "T - Routing messages...\n";
    const std::size_t from = out.find(mark);
    return from == std::string::npos ? out : out.substr(from + mark.size());
}

}  // namespace qb::router::test
