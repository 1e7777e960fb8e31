/*
 * Works out where the program lives and brings paths into one comparable form. paths_setup derives
 * the program directory from the program's own path and stores it in a single shared Places
 * record, which the accessors and resolve_name read; its directories are empty until paths_setup
 * or a setter has run. canonical uses the current drive, the current directory and, when present,
 * the NetWare shell, so its result for a relative path depends on when it is called.
 */
#include "admin/paths.h"

#include <algorithm>

#include "admin/text.h"
#include "platform/dos/file.h"
#include "platform/dos/path.h"
#include "platform/netware/shell.h"

namespace qb::admin {
namespace {

struct Places {
    std::string program_dir;
    std::string home;
    std::string data_dir;
};

Places& places() {
    static Places p;
    return p;
}

// Only text is put into upper case here; tail has to come in that way already.
bool ends_with_path(std::string_view text, std::string_view tail) {
    return tail.empty() ||
           (text.size() >= tail.size() && upper(text.substr(text.size() - tail.size())) == tail);
}

// The server path a mapped drive's root stands for: the drive's NetWare
// directory with the part for its DOS current directory taken off.
std::string server_root(char letter, const netware::DriveDirectory& d) {
    // For server FS1, volume path SYS:USERS\BOB and current directory USERS\BOB the result is
    // FS1\SYS:, ready for the path from the drive's root to follow.
    std::string path = upper(d.volume_path);
    std::string cwd = upper(dos::current_directory(letter).value_or(""));
    if (!cwd.empty() && ends_with_path(path, cwd)) path.resize(path.size() - cwd.size());
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    return upper(d.server) + "\\" + path;
}

}  // namespace

std::string canonical(std::string_view text) {
    std::string p = upper(trim(text));
    std::replace(p.begin(), p.end(), '/', '\\');
    if (p.empty()) return p;
    if (p.find(':') == std::string::npos) p = std::string(1, dos::current_drive()) + ":" + p;
    const std::size_t colon = p.find(':');
    // A drive without a root "\" is relative: with DIR as the current directory of C:, C:SUB
    // becomes C:\DIR\SUB and a bare C: becomes C:\DIR.
    if (colon == 1 && (p.size() < 3 || p[2] != '\\')) {
        std::string cwd = upper(dos::current_directory(p[0]).value_or(""));
        std::string rest = p.substr(2);
        p = p.substr(0, 2) + "\\" + cwd;
        if (!cwd.empty() && !rest.empty()) p += "\\";
        p += rest;
    }
    if (p.back() != '\\') p += '\\';
    const netware::Shell& shell = netware::shell();
    const bool net = shell.present();
    if (net && colon == 1)
        if (auto d = shell.drive_directory(p[0])) p = server_root(p[0], *d) + p.substr(2);
    const std::size_t vol = p.find(':');
    if (net && vol > 1 && vol + 1 < p.size() - 1 && p[vol + 1] == '\\') p.erase(vol + 1, 1);
    if (p.back() == '\\') p.pop_back();
    return p;
}

std::string program_directory_of(std::string_view program_path) {
    const std::size_t cut = program_path.find_last_of("\\:");
    std::string dir;
    // A last ":" stays, and so does the "\" of a drive's root: "X:" alone
    // would name the drive's current directory.
    const bool keep = cut != std::string_view::npos &&
                      (program_path[cut] == ':' || (cut == 2 && program_path[1] == ':'));
    if (cut != std::string_view::npos)
        dir = std::string(program_path.substr(0, keep ? cut + 1 : cut));
    const std::string sub = join(dir, "QUILLBAY");
    if (auto attr = dos::get_attributes(sub); attr && (*attr & dos::kAttrDirectory)) dir = sub;
    return netware::shell().present() ? canonical(dir) : dir;
}

std::string home_server_of(std::string_view directory) {
    const std::size_t colon = directory.find(':');
    const std::size_t slash = directory.find('\\');
    // A server stands before the volume, so its "\" comes before the colon: FS1\SYS:APPS
    // qualifies, C:\APPS does not.
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash > colon)
        return "";
    return server_part(directory);
}

void paths_setup() {
    set_program_directory(program_directory_of(dos::program_path()));
}

const std::string& program_directory() {
    return places().program_dir;
}

const std::string& home_server() {
    return places().home;
}

const std::string& data_directory() {
    return places().data_dir;
}

void set_program_directory(std::string dir) {
    Places& p = places();
    // dir is moved from last, after the home server and the data directory have been taken from
    // it.
    p.home = home_server_of(dir);
    p.data_dir = dir;
    p.program_dir = std::move(dir);
}

void set_data_directory(std::string dir) {
    places().data_dir = std::move(dir);
}

std::string resolve_name(std::string_view name) {
    return join(places().data_dir, name);
}

}  // namespace qb::admin
