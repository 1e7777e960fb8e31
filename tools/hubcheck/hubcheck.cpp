/*
 * Looks for an MHS or Service Manager installation in up to four places and answers with an exit
 * code. hubcheck gathers the candidates first: the path in MHSPATH.TXT, the variable MV, the home
 * server's SYS volume and the data directory. check turns each into a base path and looks for
 * marker files below it; on another server it may first have the operator attach. The first
 * candidate with a marker and supervisor access decides, and declining ends the program before
 * later ones are tried.
 */
#include "tools/hubcheck/hubcheck.h"

#include <string>
#include <string_view>

#include "admin/paths.h"
#include "admin/program.h"
#include "admin/screen.h"
#include "admin/startup.h"
#include "admin/supervisor.h"
#include "admin/text.h"
#include "admin/text_file.h"
#include "mailtree/mailtree.h"
#include "platform/dos/env.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"

namespace qb::hubcheck {
namespace {

enum class Kind { kNothing = 0, kMhs = 1, kServiceManager = 2 };

// The QB gateway's public directory below an MHS directory's parent.
std::string gateway_part() {
    return admin::upper(mailtree::gateway(mailtree::kMhsMail, mailtree::kQbGate).public_dir);
}

// A marker file, whatever its attributes.
bool found(const std::string& path) {
    dos::Search s;
    const dos::Error e =
        s.first(path, dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem | dos::kAttrArchive);
    if (e == dos::kOk) return true;
    // These errors only mean that the marker is not there to be seen; any other goes to io_check.
    if (e == dos::kNoMoreFiles || e == dos::kFileNotFound || e == dos::kPathNotFound ||
        e == dos::kAccessDenied || e == dos::kInvalidDrive)
        return false;
    admin::io_check(e, admin::IoCall::kOpen);
    return false;
}

// What a candidate place finds; ends the program when the operator declines.
Kind check(std::string_view candidate, std::string* server_out) {
    if (candidate.empty()) return Kind::kNothing;
    std::string base = admin::canonical(candidate);
    // Brings the forms of a path to one base: "FS1\SYS:MHS\" and "FS1\SYS:MHS" both become
    // "FS1\SYS:", while "C:\QB" becomes "C:\QB\".
    if (base.ends_with('\\')) base.pop_back();
    if (base.ends_with("MHS")) base.resize(base.size() - 3);
    if (!base.ends_with('\\') && !base.ends_with(':')) base += '\\';
    const std::string server = base.substr(0, base.find('\\'));
    *server_out = server;
    const bool home = admin::is_home_server(server);
    // On another server this repeats after every attach until there is supervisor access or the
    // operator declines. The home server is looked at once, without a question.
    for (;;) {
        if (found(base + "MHS\\EXE\\MHS.EXE") && admin::supervisor_access(server))
            return Kind::kMhs;
        if (found(base + std::string(mailtree::kServiceFlag)) && admin::supervisor_access(server))
            return Kind::kServiceManager;
        if (home || admin::supervisor_access(server)) return Kind::kNothing;
        admin::write_text("\r\n");
        if (!admin::ask_yes_no(
                "Do you wish to attach to the Service Manager / MHS server as supervisor or "
                "equivalent "))
            admin::halt(kExitDeclined);
        admin::run_attach(server);
    }
}

// MHSPATH.TXT's first line, cut after the MHS of a gateway path.
std::string mhs_path_candidate() {
    std::string line;
    const dos::Error e = admin::read_first_line(admin::resolve_name("MHSPATH.TXT"), line, 255);
    if (e == dos::kFileNotFound || e == dos::kPathNotFound) return "";
    admin::io_check(e, admin::IoCall::kRead);
    const std::size_t at = admin::upper(line).find(gateway_part());
    if (at != std::string::npos) line.resize(at + 4);
    return line;
}

}  // namespace

int hubcheck(int, char**) {
    admin::admin_startup();
    const std::string& home = admin::home_server();
    const std::string candidates[] = {
        mhs_path_candidate(),
        dos::get_env("MV").value_or(""),
        home.empty() ? "" : home + "\\SYS:",
        admin::data_directory(),
    };
    for (const std::string& c : candidates) {
        std::string server;
        const Kind kind = check(c, &server);
        if (kind == Kind::kNothing) continue;
        // Adds 2 for another server: MHS goes from 1 to 3, a Service Manager from 2 to 4.
        return static_cast<int>(kind) + (admin::is_home_server(server) ? 0 : 2);
    }
    return kExitNone;
}

}  // namespace qb::hubcheck
