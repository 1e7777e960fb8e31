// qbnet: builds and shows a simulated network from scripts.
//
//   qbnet NET create                         a new network in directory NET
//   qbnet NET server FS1                     a server (SYS, SYS:MAIL\RP, SYS:PUBLIC\ATTACH.EXE)
//   qbnet NET volume FS1 VOL1                another volume
//   qbnet NET mkdir FS1 SYS:QB\DATA          a directory (and those above it)
//   qbnet NET user FS1 NAME                  a user; password on standard input
//   qbnet NET password FS1 NAME              a new password on standard input
//   qbnet NET group FS1 NAME                 a group
//   qbnet NET member FS1 GROUP USER          USER joins GROUP
//   qbnet NET equals FS1 USER OTHER          USER becomes security-equivalent to OTHER
//   qbnet NET grant FS1 OBJECT SYS:DIR RIGHTS  trustee rights (letters RWOCEAFM, ALL, or NONE)
//   qbnet NET join STATION                   puts a workstation directory on the network
//   qbnet NET show [FS1]                     prints what is there
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/dos/split.h"
#include "platform/netware/network.h"
#include "platform/netware/rights.h"
#include "platform/netware/station.h"

namespace qb::programs {
namespace {

using netware::Network;

int usage() {
    std::fputs(
        "usage: qbnet NET create | server S | volume S V | mkdir S VOL:DIR | user S NAME |\n"
        "       password S NAME | group S NAME | member S GROUP USER | equals S USER OTHER |\n"
        "       grant S OBJECT VOL:DIR RIGHTS | join STATION | show [S]\n"
        "passwords are read from standard input\n",
        stderr);
    return 1;
}

int done(dos::Error e, const std::string& what) {
    if (e == dos::kOk) return 0;
    std::fprintf(stderr, "qbnet: %s failed (DOS error %u)\n", what.c_str(), e);
    return 2;
}

// One line of standard input, not echoed when it is a terminal.
netware::Secret read_password() {
    termios saved{};
    const bool tty = isatty(0) && tcgetattr(0, &saved) == 0;
    if (tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(0, TCSANOW, &quiet);
        std::fputs("Password: ", stderr);
    }
    netware::Secret pw;
    char c = 0;
    while (::read(0, &c, 1) == 1 && c != '\n')
        if (c != '\r') pw.push_back(c);
    if (tty) {
        tcsetattr(0, TCSANOW, &saved);
        std::fputs("\n", stderr);
    }
    return pw;
}

// Where the stand-in ATTACH lives: beside this program.
std::string attach_program() {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    const auto p = self.parent_path() / "attach";
    return std::filesystem::exists(p, ec) ? p.string() : "";
}

dos::Error make_dir(const Network& net, const std::string& server, const std::string& path) {
    auto dir = netware::trustee_directory(path);
    if (!dir) return dos::kPathNotFound;
    const auto colon = dir->find(':');
    std::string host = net.volume_dir(server, dir->substr(0, colon));
    if (host.empty()) return dos::kPathNotFound;
    for (const auto& part : dos::detail::split_at(dir->substr(colon + 1), "\\")) {
        host += "/" + part;
        if (::mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) return dos::from_errno(errno);
    }
    return dos::kOk;
}

std::string id_text(netware::ObjectId id) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", id);
    return buf;
}

const char* type_text(std::uint16_t type) {
    switch (type) {
        case netware::kTypeUser:
            return "user";
        case netware::kTypeGroup:
            return "group";
        case netware::kTypeFileServer:
            return "server";
        default:
            return "object";
    }
}

std::string name_of(const netware::Bindery& b, netware::ObjectId id) {
    const netware::Object* o = b.find(id);
    return o ? o->name : id_text(id);
}

int show(const Network& net, const std::string& only) {
    for (const auto& server : net.servers()) {
        if (!only.empty() && netware::object_name(only) != server) continue;
        std::printf("server %s\n", server.c_str());
        for (const auto& v : net.volumes(server)) std::printf("  volume %s\n", v.c_str());
        const auto b = net.bindery(server);
        if (!b) {
            std::printf("  bindery unreadable\n");
            continue;
        }
        std::printf("  bindery stamp %llu\n", static_cast<unsigned long long>(b->stamp));
        for (const auto& o : b->objects) {
            std::printf("  %-6s %s %-20s", type_text(o.type), id_text(o.id).c_str(),
                        o.name.c_str());
            if (o.type == netware::kTypeUser)
                std::printf(" level %02X %s", o.level, o.password ? "password" : "no password");
            if (!o.net_address.empty()) {
                std::printf(" address ");
                for (unsigned char c : o.net_address) std::printf("%02X", c);
            }
            std::printf("\n");
            for (auto id : o.members) std::printf("         member %s\n", name_of(*b, id).c_str());
            for (auto id : o.equals) std::printf("         equals %s\n", name_of(*b, id).c_str());
        }
        for (const auto& t : b->trustees)
            std::printf("  trustee %-20s %s %s\n", name_of(*b, t.object).c_str(),
                        netware::rights_text(t.rights).c_str(), t.directory.c_str());
    }
    return 0;
}

}  // namespace

int qbnet(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() < 2) return usage();
    std::error_code ec;
    const std::string root =
        std::filesystem::weakly_canonical(std::filesystem::absolute(a[0], ec), ec).string();
    const Network net(root);
    const std::string& cmd = a[1];
    const auto n = a.size();
    if (cmd == "create" && n == 2) return done(net.create(), "create");
    if (!net.valid()) {
        std::fprintf(stderr, "qbnet: %s is not a network\n", a[0].c_str());
        return 2;
    }
    if (cmd == "server" && n == 3) return done(net.add_server(a[2], attach_program()), cmd);
    if (cmd == "volume" && n == 4) return done(net.add_volume(a[2], a[3]), cmd);
    if (cmd == "mkdir" && n == 4) return done(make_dir(net, a[2], a[3]), cmd);
    if ((cmd == "user" || cmd == "password") && n == 4) {
        const netware::Secret pw = read_password();
        // An empty password would let anyone in under that name.
        if (pw.size() == 0) {
            std::fputs("qbnet: the password is empty\n", stderr);
            return 2;
        }
        return done(cmd == "user" ? net.add_user(a[2], a[3], pw) : net.set_password(a[2], a[3], pw),
                    cmd);
    }
    if (cmd == "group" && n == 4) return done(net.add_group(a[2], a[3]), cmd);
    if (cmd == "member" && n == 5) return done(net.add_member(a[2], a[3], a[4]), cmd);
    if (cmd == "equals" && n == 5) return done(net.add_equivalence(a[2], a[3], a[4]), cmd);
    if (cmd == "grant" && n == 6) {
        const auto rights = a[5] == "NONE" || a[5] == "none" ? std::optional<std::uint8_t>(0)
                                                             : netware::parse_rights(a[5]);
        if (!rights) return usage();
        return done(net.grant(a[2], a[3], 0, a[4], *rights), cmd);
    }
    if (cmd == "join" && n == 3) {
        const std::string station =
            std::filesystem::weakly_canonical(std::filesystem::absolute(a[2], ec), ec).string();
        std::filesystem::create_directories(station, ec);
        setenv("QBSTATION", station.c_str(), 1);
        return done(netware::join_network(net.root()), cmd);
    }
    if (cmd == "show" && n <= 3) return show(net, n == 3 ? a[2] : "");
    return usage();
}

}  // namespace qb::programs
