/*
 * Builds and takes apart DOS path names, trims and formats short texts, and copies files by
 * pattern. The path helpers rest on dos::split_dir_name and dos::join_path and add the rules for
 * bare drives and roots. The text helpers keep no state and return new strings. Only copy_files
 * touches the disk, and it reports failed opens, reads and writes as program errors instead of
 * returning them.
 */
#include "admin/text.h"

#include <cstring>

#include "admin/program.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::admin {

// "C:" and "A.TXT " give "C:\A.TXT". Without the backslash, "C:A.TXT" would mean the current
// directory of the drive.
std::string join(std::string_view directory, std::string_view name) {
    // A drive alone ("C:", the canonical form of its root) is its root here.
    if (directory.size() == 2 && directory[1] == ':')
        return std::string(directory) + "\\" + trim(name);
    return dos::join_path(directory, trim(name));
}

std::string directory_part(std::string_view path) {
    std::string dir = dos::split_dir_name(path).first;
    if (dir.empty()) return ".";
    // "X:\DIR\" becomes "X:\DIR", while "X:\" keeps its backslash because a colon stands before
    // it. The size test also leaves a lone "\" as it is.
    if (dir.size() >= 2 && (dir.back() == '\\' || dir.back() == '/') && dir[dir.size() - 2] != ':')
        dir.pop_back();
    return dir;
}

std::string file_name_part(std::string_view path) {
    return dos::split_dir_name(path).second;
}

std::string server_part(std::string_view path) {
    return std::string(path.substr(0, path.find('\\')));
}

std::string trim(std::string_view text, char c) {
    std::size_t b = text.find_first_not_of(c);
    if (b == std::string_view::npos) return {};
    // A character other than c exists at b, so the search from the end must find one too.
    return std::string(text.substr(b, text.find_last_not_of(c) - b + 1));
}

std::string upper(std::string_view text) {
    return dos::to_upper(text);
}

std::string from_zero_terminated(const void* bytes, std::size_t room) {
    const char* p = static_cast<const char*>(bytes);
    // The bytes need no zero within room, since strnlen stops at the limit.
    return std::string(p, strnlen(p, room < kMaxText ? room : kMaxText));
}

std::string hex_text(const void* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

std::string cut(std::string_view text, std::size_t room) {
    return std::string(text.substr(0, room));
}

int copy_files(std::string_view pattern, std::string_view directory) {
    dos::Search search;
    int copied = 0;
    for (dos::Error e = search.first(pattern, 0); e == dos::kOk; e = search.next()) {
        std::string from = search.directory() + search.entry().name;
        std::string to = dos::join_path(directory, search.entry().name);
        auto in = dos::open(from, dos::kRead | dos::kDenyWrite);
        // The code below uses in without another test, so it relies on program_error not
        // returning.
        if (!in) program_error(io_error_number(in.error(), IoCall::kOpen));
        auto out = dos::create(to);
        if (!out) program_error(io_error_number(out.error(), IoCall::kOpen));
        char block[4096];
        for (;;) {
            auto got = in->read(block, sizeof block);
            if (!got) program_error(io_error_number(got.error(), IoCall::kRead));
            if (*got == 0) break;
            io_check(out->write_exact(block, *got), IoCall::kWrite);
        }
        auto when = in->time();
        if (!when) program_error(io_error_number(when.error(), IoCall::kRead));
        // The time is set after the last write, as a later write would stamp the copy with the
        // current time.
        io_check(out->set_time(*when), IoCall::kWrite);
        // A copied program stays a program.
        if (dos::is_runnable(*in)) io_check(dos::make_runnable(*out), IoCall::kWrite);
        io_check(out->close(), IoCall::kClose);
        in->close();
        ++copied;
    }
    return copied;
}

}  // namespace qb::admin
