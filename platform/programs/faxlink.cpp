// The fax gateway's stand-in. It runs the program its FAXLINK.INI names
// with StartUp= (the site's tidy of the outbox), then reads command lines
// from the keyboard, each logged in FAXLINK.LOG of its directory, until
// DOWN and one key more (TWAIT types DOWN and two Enters) or the end of the
// /RUN:n time in seconds.
#include <cstdlib>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/timer.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/process.h"
#include "platform/programs/commands.h"

namespace qb::programs {
namespace {

constexpr unsigned kPollMs = 20;

void note(const std::string& text) {
    dos::console_write(text + "\r\n");
    auto f = dos::open("FAXLINK.LOG", dos::kWrite | dos::kDenyNone);
    if (!f && f.error() == dos::kFileNotFound) f = dos::create("FAXLINK.LOG");
    if (!f || !f->seek(0, dos::Whence::kEnd)) return;  // the console has it still
    const std::string line = text + "\r\n";
    (void)f->write_exact(line.data(), line.size());
}

// The StartUp= line of FAXLINK.INI, "" without one.
std::string start_up() {
    auto f = dos::open("FAXLINK.INI", dos::kRead | dos::kDenyNone);
    if (!f) return "";
    std::string text, line;
    char buf[4096];
    for (auto n = f->read(buf, sizeof buf); n && *n > 0; n = f->read(buf, sizeof buf))
        text.append(buf, *n);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        line = text.substr(at, end - at);
        if (line.starts_with("StartUp=")) return line.substr(8);
        at = end + 1;
    }
    return "";
}

// The next key, or 0 once the run time is over.
bios::Key next_key(std::uint64_t& left_ms) {
    while (!bios::key_waiting()) {
        if (left_ms < kPollMs) return 0;
        bios::sleep_milliseconds(kPollMs);
        left_ms -= kPollMs;
    }
    return bios::read_key();
}

}  // namespace

int faxlink(int argc, char** argv) {
    unsigned long seconds = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string a = dos::to_upper(argv[i]);
        if (a.starts_with("/RUN:")) seconds = std::strtoul(a.c_str() + 5, nullptr, 10);
    }
    std::uint64_t left_ms = static_cast<std::uint64_t>(seconds) * 1000;
    note("FAXLINK stand-in, running for " + std::to_string(seconds) + " seconds.");
    if (const std::string program = start_up(); !program.empty()) {
        const auto found = dos::find_program(program);
        const auto rc = found ? dos::exec_wait(*found, "") : dos::fail<int>(found.error());
        note("StartUp " + dos::visible_text(program) + ": " +
             (rc ? "exit code " + std::to_string(*rc) : "DOS error " + std::to_string(rc.error())));
    }
    std::string line;
    for (;;) {
        const bios::Key k = next_key(left_ms);
        if (k == 0) {
            note("Run time over.");
            return 0;
        }
        const char c = static_cast<char>(bios::key_ascii(k));
        if (c != '\r') {
            if (c != 0) line += c;
            continue;
        }
        note("Command: " + dos::visible_text(line));
        if (dos::to_upper(line) == "DOWN") {
            note(next_key(left_ms) == 0 ? "Run time over." : "Shutting down.");
            return 0;
        }
        line.clear();
    }
}

}  // namespace qb::programs
