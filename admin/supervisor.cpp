#include "admin/supervisor.h"

#include "admin/paths.h"
#include "admin/screen.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/process.h"
#include "platform/netware/shell.h"

namespace qb::admin {

bool is_local_server(std::string_view server) {
    return server.size() == 2 && server[1] == ':';
}

bool is_home_server(std::string_view server) {
    return server == home_server() || (is_local_server(server) && home_server().empty());
}

bool supervisor_access(const std::string& server) {
    return is_local_server(server) || netware::shell().is_supervisor(server);
}

bool ask_yes_no(std::string_view question) {
    bios::discard_keys();
    write_text(std::string(question) + "(Y/N) ");
    for (;;) {
        const char c = static_cast<char>(bios::key_ascii(bios::read_key()));
        const char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (u == 'Y' || u == 'N') {
            write_text(std::string(1, u) + "\r\n");
            return u == 'Y';
        }
    }
}

void run_attach(const std::string& server) {
    write_text("ATTACH " + server + "\r\n");
    const std::string& home = home_server();
    std::string program = home + "/SYS:\\PUBLIC\\ATTACH.EXE";
    // Without a home server the workstation's own ATTACH is the one to run.
    if (home.empty()) program = dos::find_program("ATTACH").value_or("ATTACH");
    (void)dos::exec_wait(program, server);
}

}  // namespace qb::admin
