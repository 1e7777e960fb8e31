/*
 * Builds a throwaway mail tree on disk, runs the built program on it as a child process and
 * decodes the notes left behind. A Tree is constructed first: it makes the directories, links the
 * program in and copies data files that are built once per process. Tests then write messages,
 * start the program through run or run_default, both of which end in spawn, and pass paths from
 * notes() to read_note. Destroying the Tree deletes its root, so results must be read before that.
 */
#include "inbound/tests/tree.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qb::inbound::testing {
namespace {

// Little-endian: bytes 34 12 give 0x1234. The unsigned casts keep bytes from 0x80 up from
// sign-extending into the high bits. The caller must have checked that at + 1 is inside b.
std::uint32_t u16(const std::string& b, std::size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
std::uint32_t u32(const std::string& b, std::size_t at) {
    return u16(b, at) | u16(b, at + 2) << 16;
}

// Runs a program with arguments; output is stdout and stderr together.
// Everything the child needs is made before the fork: a test may run
// threads, and a forked child must not allocate.
RunResult spawn(const std::string& program, const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env, const fs::path& cwd = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry(*e);
        const std::string key(entry.substr(0, entry.find('=')));
        // Inherited variables that env also sets are dropped, so the child sees one entry for each
        // such key.
        if (env.count(key) == 0) environment.emplace_back(entry);
    }
    for (const auto& [k, v] : env) environment.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers, and those in argv, point into strings owned elsewhere; environment must not
    // grow after this or they would dangle.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string dir = cwd.string();
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // Both streams share one pipe, so messages arrive in the order they were written.
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        // 126 reports a failed chdir and 127 a failed exec. _exit leaves without flushing stdio
        // buffers copied from the parent, which would print their contents twice.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its write end, or the read loop would never see end of file.
    close(fds[1]);
    RunResult r;
    char buf[4096];
    // Drained before waitpid: a child that fills the pipe blocks until someone reads, and waiting
    // first would deadlock.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.output.append(buf, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and is reported as -1.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The built catalog and sample book, made once per test run.
const fs::path& installed_data() {
    // The static initializer runs on the first call only; the process id in the name keeps test
    // programs running side by side apart.
    static fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("indrop2-data-" + std::to_string(getpid()));
        fs::create_directories(d);
        std::string bin = QB_BIN;
        std::string src = QB_SOURCE;
        RunResult cat =
            spawn(bin + "/qbcat",
                  {"build", src + "/data/catalog.txt", (d / "TEMPLATE.CAT").string()}, {});
        EXPECT_EQ(cat.exit_code, 0) << cat.output;
        RunResult book =
            spawn(bin + "/qbbook", {"build", src + "/data/sample_book.txt", d.string()}, {});
        EXPECT_EQ(book.exit_code, 0) << book.output;
        return d;
    }();
    return dir;
}

}  // namespace

const NoteView::Record* NoteView::find(std::uint8_t type) const {
    for (const Record& r : records) {
        if (r.type() == type) return &r;
    }
    return nullptr;
}

std::vector<const NoteView::Record*> NoteView::all(std::uint8_t type) const {
    std::vector<const Record*> out;
    for (const Record& r : records) {
        if (r.type() == type) out.push_back(&r);
    }
    return out;
}

const NoteView::Record* NoteView::at_cursor() const {
    for (std::size_t i = 0; i < records.size(); ++i) {
        // data_offsets runs parallel to records, one entry pushed per record, so the index serves
        // both.
        if (data_offsets[i] == cursor()) return &records[i];
    }
    return nullptr;
}

NoteView read_note(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    NoteView v;
    // 20 bytes is the smallest note: a 6-byte header, the 12-byte block and the 2-byte end word.
    EXPECT_GE(b.size(), 20u) << path;
    if (b.size() < 20) return v;
    v.body_size = u16(b, 0);
    v.body_offset = u32(b, 2);
    std::size_t at = 6;
    // Attachments fill the space from byte 6 to the body offset, each a 34-byte header followed by
    // its data. Without attachments the offset is 6 and the loop does not run.
    while (at < v.body_offset && at + 34 <= b.size()) {
        NoteView::Attachment a;
        a.length = u32(b, at);
        a.time = static_cast<std::uint16_t>(u16(b, at + 4));
        a.date = static_cast<std::uint16_t>(u16(b, at + 6));
        a.name = b.substr(at + 8, 26);
        // The name field is 26 bytes wide; the text ends at its first NUL, or fills the field if
        // there is none.
        a.name = a.name.substr(0, a.name.find('\0'));
        a.data = b.substr(at + 34, a.length);
        at += 34 + a.length;
        v.attachments.push_back(a);
    }
    EXPECT_EQ(at, v.body_offset) << path;
    // The body size counts the 6 header bytes but no attachment bytes. With a body offset of 46 in
    // a 100-byte file it must be 60.
    EXPECT_EQ(v.body_size, b.size() - v.body_offset + 6) << path;
    // Without this return the block copy could start in the wrong place or run past the buffer.
    // What was decoded so far is still returned.
    if (at != v.body_offset || at + 12 > b.size()) return v;
    std::copy(b.begin() + at, b.begin() + at + 12, v.block);
    at += 12;
    for (;;) {
        if (at + 2 > b.size()) {
            ADD_FAILURE() << "no end word in " << path;
            return v;
        }
        std::uint32_t length = u16(b, at);
        if (length == 0) break;
        // A record's length includes its own 10-byte header. A smaller value would wrap in length
        // - 10 below; exactly 10 is a valid record with no data.
        if (length < 10 || at + length > b.size()) {
            ADD_FAILURE() << "bad record length " << length << " in " << path;
            return v;
        }
        NoteView::Record r;
        std::copy(b.begin() + at, b.begin() + at + 10, r.header);
        r.data = b.substr(at + 10, length - 10);
        // Rebased as if the body began at byte 6, the way the cursor counts. The first record
        // starts 12 bytes into the body, so its data is at 12 + 6 + 10 = 28 whatever the
        // attachments.
        v.data_offsets.push_back(static_cast<std::uint32_t>(at - v.body_offset + 6 + 10));
        v.records.push_back(r);
        at += length;
    }
    EXPECT_EQ(at + 2, b.size()) << "bytes after the end word in " << path;
    return v;
}

std::string readable(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\xD4')
            out += '|';
        else if (c == '\xD5')
            out += '~';
        else
            out += c;
    }
    return out;
}

Tree::Tree() {
    // mkdtemp replaces the X's in place, so it needs a writable string.
    std::string tmpl = (fs::temp_directory_path() / "indrop2-XXXXXX").string();
    root = mkdtemp(tmpl.data());
    program_dir = root / "prog";
    mailbox = root / "mhs" / "users" / "joe" / "qb";
    parcel = root / "mhs" / "users" / "joe" / "iparcel";
    user = root / "mail" / "1a2b";
    outbound = root / "mail" / "rp";
    signal_dir = outbound / "sq";
    for (const fs::path& d : {program_dir, mailbox, parcel, user, signal_dir})
        fs::create_directories(d);
    // run starts the program through this link, so argv[0] names the tree's own program directory.
    fs::create_symlink(fs::path(QB_BIN) / "indrop2", program_dir / "indrop2");
    for (const char* f : {"TEMPLATE.CAT", "QBBOOK.TXT", "QBBOOK.IDX"}) {
        // Copies, not links, so a test can alter its catalog or book without touching the shared
        // ones.
        fs::copy_file(installed_data() / f, program_dir / f);
    }
}

Tree::~Tree() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root, ec);
}

void Tree::write(const fs::path& path, const std::string& bytes) const {
    // Opening truncates, so writing to an existing path replaces its content.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string Tree::read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Tree::message(const std::string& name, const std::vector<std::string>& lines) const {
    std::string bytes;
    // The last line gets its CR LF too, and an empty string becomes the blank line between headers
    // and text.
    for (const std::string& l : lines) bytes += l + "\r\n";
    write(mailbox / name, bytes);
}

void Tree::parcel_file(const std::string& name, const std::string& bytes) const {
    write(parcel / name, bytes);
}

RunResult Tree::run(const std::vector<std::string>& words,
                    const std::map<std::string, std::string>& env, const fs::path& cwd) const {
    std::map<std::string, std::string> all = {{"QB_NOSYNC", "1"},
                                              {"QB_CLOCK", "2026-12-30 14:05:00"}};
    // Applied after the defaults, so a test can replace the fixed clock.
    for (const auto& [k, v] : env) all[k] = v;
    return spawn((program_dir / "indrop2").string(), words, all, cwd);
}

RunResult Tree::run_default(const std::vector<std::string>& switches,
                            const std::map<std::string, std::string>& env) const {
    std::vector<std::string> words = switches;
    words.push_back(dos(mailbox));
    words.push_back(dos(user));
    return run(words, env);
}

std::vector<std::string> Tree::names(const fs::path& dir) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare and index the results.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Tree::temporary_notes() const {
    std::vector<std::string> out;
    for (const std::string& name : names(outbound))
        if (name.ends_with(".TMP")) out.push_back(name);
    return out;
}

std::vector<fs::path> Tree::notes() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(user)) {
        if (e.path().extension() == ".QBI") out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace qb::inbound::testing
