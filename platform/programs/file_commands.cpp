/*
 * Shows or changes file attributes and copies files, both for the files a pattern names. Each
 * command first expands its pattern into a full list of paths and then works through it, so what
 * it creates or changes on the way cannot alter the selection. A file that fails sets exit code 1
 * and the rest are still handled, while bad usage or an empty match ends the command before any
 * file is touched.
 */
#include <string>
#include <vector>

#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/programs/commands.h"

namespace qb::programs {
namespace {

void say(const std::string& text) {
    dos::console_write(text + "\r\n");
}

// A word of the command line with the attribute bits it turns on and those it turns off.
struct FlagWord {
    const char* word;
    std::uint8_t set;
    std::uint8_t clear;
};

constexpr std::uint8_t kSettable = dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem |
                                   dos::kAttrArchive | dos::kAttrShareable;

constexpr FlagWord kFlags[] = {
    {"N", 0, kSettable},           {"RO", dos::kAttrReadOnly, 0},  {"RW", 0, dos::kAttrReadOnly},
    {"S", dos::kAttrShareable, 0}, {"NS", 0, dos::kAttrShareable}, {"H", dos::kAttrHidden, 0},
    {"SY", dos::kAttrSystem, 0},   {"A", dos::kAttrArchive, 0},
};

// Ro or Rw leads in every case, the rest appear when set: read-only with archive gives "Ro A".
std::string flag_text(std::uint8_t a) {
    std::string t;
    t += a & dos::kAttrReadOnly ? "Ro" : "Rw";
    if (a & dos::kAttrShareable) t += " S";
    if (a & dos::kAttrHidden) t += " H";
    if (a & dos::kAttrSystem) t += " Sy";
    if (a & dos::kAttrArchive) t += " A";
    return t;
}

// The files a pattern names, as DOS paths.
std::vector<std::string> matching(const std::string& pattern) {
    std::vector<std::string> out;
    // Hidden and system files are asked for too, or FLAG could not reach a file it had hidden. A
    // search that fails at once gives an empty list, as no match does.
    dos::Search s;
    for (dos::Error e = s.first(pattern, dos::kAttrHidden | dos::kAttrSystem); e == dos::kOk;
         e = s.next())
        out.push_back(s.directory() + s.entry().name);
    return out;
}

dos::Error copy_file(const std::string& from, const std::string& to) {
    // As DOS's copy: nobody writes the source while it is read, and other
    // readers doing the same go ahead.
    auto in = dos::open(from, dos::kRead | dos::kDenyWrite);
    // The source is opened first, so one that cannot be read leaves no new target behind.
    if (!in) return in.error();
    auto out = dos::create(to);
    if (!out) return out.error();
    char buf[4096];
    for (;;) {
        auto n = in->read(buf, sizeof buf);
        if (!n) return n.error();
        if (*n == 0) break;
        if (const dos::Error e = out->write_exact(buf, *n); e != dos::kOk) return e;
    }
    // The time is set after the last write, since writing would stamp the file anew.
    if (auto t = in->time()) out->set_time(*t);
    if (dos::is_runnable(*in)) (void)dos::make_runnable(*out);
    // The result of close is the result of the copy, so a failure that shows only there still
    // counts.
    return out->close();
}

}  // namespace

int flag(int argc, char** argv) {
    if (argc < 2) {
        say("Usage: FLAG files [N | RO | RW | S | NS | H | SY | A ...]");
        return 1;
    }
    // Later words win, as each takes its bits out of the opposite mask. RO RW ends with nothing to
    // set and read-only to clear; N S ends with shareable to set and the other settable bits to
    // clear.
    std::uint8_t set = 0, clear = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string w = dos::to_upper(argv[i]);
        bool known = false;
        for (const auto& f : kFlags)
            if (w == f.word) {
                set = static_cast<std::uint8_t>((set & ~f.clear) | f.set);
                clear = static_cast<std::uint8_t>((clear | f.clear) & ~f.set);
                known = true;
            }
        if (!known) {
            say("Unknown flag " + dos::visible_text(argv[i]) + ".");
            return 1;
        }
    }
    const auto files = matching(argv[1]);
    if (files.empty()) {
        say("No files found.");
        return 1;
    }
    int rc = 0;
    for (const auto& f : files) {
        auto a = dos::get_attributes(f);
        if (!a) {
            rc = 1;
            continue;
        }
        // Bits outside kSettable are neither shown nor written back.
        std::uint8_t now = *a & kSettable;
        if (argc > 2) {
            now = static_cast<std::uint8_t>((now & ~clear) | set);
            if (dos::set_attributes(f, now) != dos::kOk) {
                say(dos::visible_text(f) + ": access denied.");
                rc = 1;
                continue;
            }
        }
        say(dos::visible_text(f) + "  [" + flag_text(now) + "]");
    }
    return rc;
}

int ncopy(int argc, char** argv) {
    if (argc != 3) {
        say("Usage: NCOPY from to");
        return 1;
    }
    const auto files = matching(argv[1]);
    if (files.empty()) {
        say("No files found.");
        return 1;
    }
    const std::string to = argv[2];
    const bool into_dir = dos::is_directory(to);
    // Several files under one target name would overwrite each other.
    if (!into_dir && files.size() > 1) {
        say("The target must be a directory.");
        return 1;
    }
    int rc = 0;
    for (const auto& f : files) {
        const std::string target =
            into_dir ? dos::join_path(to, dos::split_dir_name(f).second) : to;
        if (const dos::Error e = copy_file(f, target); e != dos::kOk) {
            say(dos::visible_text(f) + ": not copied (DOS error " + std::to_string(e) + ").");
            rc = 1;
            continue;
        }
        say(dos::visible_text(f) + " to " + dos::visible_text(target));
    }
    return rc;
}

}  // namespace qb::programs
