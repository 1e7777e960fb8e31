/*
 * Installs a sample system in a temporary directory and drives its programs through bash, as its
 * users and its hub would. The constructor runs the install script and fills the id and server
 * tables, which the methods that take a user read with at(), so an unknown user throws. A test
 * leaves notes with note(), runs cycle() to have them routed, and only then reads the users'
 * directories with notes(), show() and subjects(). start() runs a command in the background for
 * tests that kill it, and running_in_group() tells what was running then.
 */
#include "tests/sample.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qb::test {

namespace fs = std::filesystem;

std::string Sample::quote(const std::string& word) {
    std::string out = "'";
    // A single quote can't stand inside single quotes, so it closes them, adds an escaped one and
    // opens them again: it's becomes 'it'\''s'. Blanks, $ and backslashes need nothing.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

Sample::Sample() : root(dir / "s") {
    const std::string cmd = std::string(QB_SOURCE) + "/scripts/install-sample.sh " + quote(root) +
                            " " + quote(QB_BIN) + " </dev/null 2>&1";
    Ran r;
    FILE* p = popen(cmd.c_str(), "r");
    for (char buf[512]; p && std::fgets(buf, sizeof buf, p);) r.out += buf;
    r.code = p ? pclose(p) : -1;
    // EXPECT, because gtest's ASSERT macros can't be used in a constructor; a test has to check
    // HasFailure() afterwards. The code is pclose's raw status here, zero only for a clean exit.
    EXPECT_EQ(r.code, 0) << r.out;
    std::ifstream ids(root + "/ids");
    // Three words a line: user, file server, object id. Inside the loop fs is the server's name
    // and hides the namespace alias.
    for (std::string user, fs, oid; ids >> user >> fs >> oid;) {
        id[user] = oid;
        server[user] = fs;
    }
    EXPECT_EQ(id.size(), 3u) << r.out;
}

namespace {

std::string environment(const std::string& root, const std::string& ws) {
    // Ends in "; " so that a command can follow directly, and exports B, which is why the commands
    // can say $B.
    return "export QBSTATION=" + Sample::quote(root + "/ws/" + ws) +
           " MAIL='F:\\MHS\\MAIL' QB_TIMESCALE=0.001 QB_NOSYNC=1 B=" + Sample::quote(QB_BIN) + "; ";
}

}  // namespace

Ran Sample::sh(const std::string& ws, const std::string& command) const {
    // Quoted as a whole for the shell popen starts, which strips this layer and leaves $B and the
    // inner quotes to bash.
    const std::string cmd =
        "bash -c " + quote(environment(root, ws) + command) + " </dev/null 2>&1";
    Ran r;
    FILE* p = popen(cmd.c_str(), "r");
    for (char buf[512]; p && std::fgets(buf, sizeof buf, p);) r.out += buf;
    const int status = p ? pclose(p) : -1;
    // Gives -1 when popen failed or a signal ended bash, so it can't be taken for an exit code.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

pid_t Sample::start(const std::string& ws, const std::string& command) const {
    const std::string line = environment(root, ws) + command + " >/dev/null 2>&1 </dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
        // Parent and child both set the group, so it exists whichever runs first; the caller can
        // then signal -pid at once and reach every program in it. The caller also has to reap pid.
        setpgid(0, 0);
        execl("/bin/bash", "bash", "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    return pid;
}

void Sample::note(const std::string& user, const std::string& from, const std::string& to,
                  const std::string& subject, const std::string& text,
                  const std::string& attach) const {
    const std::string text_file = dir / ("text-" + std::to_string(std::rand()));
    dir.write(fs::path(text_file).filename().string(), text);
    std::string cmd = "$B/qbnote build " + quote(server.at(user) + "\\SYS:MAIL\\RP") + " --from " +
                      quote(from) + " --to " + quote(to) + " --subject " + quote(subject) +
                      " --text " + quote(text_file);
    if (!attach.empty()) cmd += " --attach " + quote(attach);
    std::string ws = user;
    // Workstations carry the user's name in lower case: ANN works at ws/ann.
    std::transform(ws.begin(), ws.end(), ws.begin(), ::tolower);
    const Ran r = sh(ws, cmd);
    ASSERT_EQ(r.code, 0) << r.out;
}

Ran Sample::cycle() const {
    return sh("hub", "$B/hubrelay -1");
}

std::string Sample::user_dir(const std::string& user) const {
    return host(server.at(user) + "/SYS/MAIL/" + id.at(user));
}

std::vector<std::string> Sample::notes(const std::string& user) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(user_dir(user)))
        if (e.path().extension() == ".QBI") out.push_back(e.path().string());
    // Directory order is arbitrary; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

std::string Sample::show(const std::string& user, const std::string& note) const {
    std::string ws = user;
    std::transform(ws.begin(), ws.end(), ws.begin(), ::tolower);
    const std::string dos =
        server.at(user) + "\\SYS:MAIL\\" + id.at(user) + "\\" + fs::path(note).filename().string();
    const Ran r = sh(ws, "$B/qbnote show --raw " + quote(dos));
    EXPECT_EQ(r.code, 0) << r.out;
    return r.out;
}

std::map<std::string, int> Sample::subjects(const std::string& user) const {
    std::map<std::string, int> out;
    for (const std::string& n : notes(user)) {
        std::istringstream in(show(user, n));
        // Counts each line that starts with the 9 characters "Subject: ", so a note delivered
        // twice shows as 2.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Subject: ", 0) == 0) ++out[line.substr(9)];
    }
    return out;
}

std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> out;
    // Directories are left out, so a tree of empty directories gives an empty list.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (!e.is_directory()) out.push_back(e.path().lexically_relative(dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string running_in_group(pid_t group) {
    std::string out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (name) state ppid pgrp ...: the name may hold blanks and parentheses.
        const std::size_t open = line.find('('), close = line.rfind(')');
        // A process that ended since the listing leaves an empty line and is skipped here.
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = '?';
        long ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        // Zombies and dead processes no longer run anything, so they are left out.
        if (pgrp != group || state == 'Z' || state == 'X') continue;
        std::ifstream cmd(e.path() / "cmdline", std::ios::binary);
        std::string argv((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        // The kernel separates the arguments with NUL bytes; blanks make them printable.
        std::replace(argv.begin(), argv.end(), '\0', ' ');
        out += pid + " " + line.substr(open, close - open + 1) + " parent " + std::to_string(ppid) +
               ", state " + state + ": " + argv + "\n";
    }
    return out;
}

}  // namespace qb::test
