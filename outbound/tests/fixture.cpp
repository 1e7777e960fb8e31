/*
 * Builds a scratch installation on disk, starts the built program in it and takes apart what comes
 * out. Installation lays out directories and data, put_catalog and put_note add inputs, and run or
 * run_words pass the command line to run_program, which gathers output and exit code. Tests then
 * list the result directories with files and split messages with smf_lines, smf_headers and
 * smf_body.
 */
#include "outbound/tests/fixture.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/note.h"

extern char** environ;

namespace qb::outbound::testing {
namespace fs = std::filesystem;

Installation::Installation(bool shipped_data) {
    for (const char* d : {"prog", "RP", "MAIL/SND", "MAIL/PARCEL"}) {
        fs::create_directories(dir_.host() + "/" + d);
    }
    std::string prog = dir_.host() + "/prog/";
    fs::create_symlink(QB_BIN "/indrop1", prog + "INDROP1");
    if (!shipped_data) {
        // A book without entries and a template for each outbound class are enough for a plain
        // note to be translated.
        put_empty_book(dir_.host() + "/prog");
        put_catalog(catalog_bytes(all_outbound_classes()));
        return;
    }
    fs::create_symlink(QB_BIN "/indrop2", prog + "INDROP2");
    std::string data = QB_BIN "/../data/";
    // Copied, not linked like the programs, so that a later put_catalog changes the scratch
    // catalog alone.
    fs::copy_file(data + "TEMPLATE.CAT", prog + "TEMPLATE.CAT");
    fs::copy_file(data + "sample/QBBOOK.TXT", prog + "QBBOOK.TXT");
    fs::copy_file(data + "sample/QBBOOK.IDX", prog + "QBBOOK.IDX");
}

void Installation::put_catalog(std::string_view bytes) const {
    write_host_file(dir_.host() + "/prog/TEMPLATE.CAT", bytes);
}

std::string Installation::put_note(std::string_view name, const NoteSpec& note) const {
    return dir_.put("RP/" + std::string(name), note_bytes(note));
}

RunResult Installation::run(std::string_view switches, const std::vector<std::string>& env) const {
    std::vector<std::string> words;
    // An empty string would still be passed as an argument, so without switches no word is added.
    if (!switches.empty()) words.emplace_back(switches);
    words.push_back(outbound_dir());
    words.push_back(send_queue_dir());
    return run_words(words, env);
}

RunResult Installation::run_words(const std::vector<std::string>& words,
                                  const std::vector<std::string>& env) const {
    return run_program(dir_.host() + "/prog/INDROP1", words, env);
}

std::vector<std::string> Installation::files(std::string_view subdir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.host() + "/" + std::string(subdir))) {
        if (e.is_regular_file()) out.push_back(e.path().filename().string());
    }
    // Directory order is unspecified; tests compare whole lists and take element 0.
    std::sort(out.begin(), out.end());
    return out;
}

RunResult run_program(const std::string& path, const std::vector<std::string>& args,
                      const std::vector<std::string>& env) {
    std::vector<std::string> envs;
    for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
    envs.insert(envs.end(), env.begin(), env.end());
    std::vector<char*> envp, argv;
    // The pointers borrow the strings' buffers, so envs, and copy below, must be complete before
    // the first pointer is taken and must outlive the spawn.
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = path;
    argv.push_back(prog.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipe_fd[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fd[0]);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fd[1]);
    RunResult result;
    char buf[4096];
    // Reads to end of file before waiting: a child with more output than the pipe holds would
    // otherwise block and never exit. The end comes only because the parent has closed its own
    // write end.
    for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) result.output.append(buf, n);
    ::close(pipe_fd[0]);
    // No child exists to wait for, and exit_code keeps its -1.
    if (rc != 0) return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Death by a signal also gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<std::string> smf_lines(std::string_view smf) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i; (i = smf.find("\r\n", start)) != std::string_view::npos; start = i + 2) {
        // Two line ends in a row are the blank line: "A\r\nB\r\n\r\nbody" gives A and B. Text
        // without a closing CR LF is not returned.
        if (i == start) break;
        out.emplace_back(smf.substr(start, i - start));
    }
    return out;
}

std::multimap<std::string, std::string> smf_headers(std::string_view smf) {
    std::multimap<std::string, std::string> out;
    std::vector<std::string> lines = smf_lines(smf);
    std::string name, value;
    auto flush = [&] {
        // A header is stored only when the next one starts or the lines end, since continuations
        // may still add to it. Repeated names are all kept.
        if (!name.empty()) out.emplace(name, value);
        name.clear();
    };
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l[0] == ' ' || l[0] == '\t') {
            value += l.substr(1);
            continue;
        }
        flush();
        // Skips the write code: "242Send-to: ANN @ HQ" has p at 3 and the colon at 10, giving the
        // name "Send-to" and the value from 12 on.
        std::size_t p = 0;
        while (p < l.size() && std::isdigit(static_cast<unsigned char>(l[p]))) ++p;
        std::size_t colon = l.find(':', p);
        name = l.substr(p, colon - p);
        value = colon + 2 <= l.size() ? l.substr(colon + 2) : "";
    }
    flush();
    return out;
}

std::string smf_body(std::string_view smf) {
    // The first blank line ends the headers; later ones belong to the body.
    std::size_t blank = smf.find("\r\n\r\n");
    return blank == std::string_view::npos ? "" : std::string(smf.substr(blank + 4));
}

}  // namespace qb::outbound::testing
