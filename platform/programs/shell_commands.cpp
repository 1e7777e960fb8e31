/*
 * Carries out the workstation commands that attach, log in, log out and list connections. Each one
 * gives up with 1 when there is no shell; otherwise it works on the one shared shell object and
 * its connection slots. Login and attach both end in attach_as, which asks for missing names and
 * then replaces a connection to the same server. Login empties the slots before that and
 * afterwards makes the new connection the preferred one.
 */
#include <cstdio>
#include <string>

#include "platform/dos/console.h"
#include "platform/netware/shell.h"
#include "platform/programs/commands.h"
#include "platform/programs/prompt.h"

namespace qb::programs {
namespace {

using netware::shell;

void say(const std::string& text) {
    dos::console_write(text + "\r\n");
}

// The command tail as one word list joined by blanks.
std::string tail(int argc, char** argv) {
    std::string t;
    for (int i = 1; i < argc; ++i) t += (i > 1 ? " " : "") + std::string(argv[i]);
    return t;
}

bool no_shell() {
    if (shell().present()) return false;
    say("This workstation is not on a network (QBSTATION).");
    return true;
}

// Attaches and logs in, asking for what the command line did not give.
int attach_as(std::string server, std::string user) {
    if (server.empty()) {
        auto s = ask_line("File server: ");
        if (!s || s->empty()) return 1;
        server = *s;
    }
    if (!shell().server_known(server)) {
        say("Unknown file server " + dos::visible_text(server) + ".");
        return 1;
    }
    if (user.empty()) {
        auto u = ask_line("User name: ");
        if (!u || u->empty()) return 1;
        user = *u;
    }
    auto pw = ask_password("Password: ");
    if (!pw) return 1;
    // The old connection goes only after the password has been typed, so Esc at that prompt keeps
    // it; a password that is then refused leaves the server detached.
    const int before = shell().slot_of(server);
    if (before != 0) shell().detach(server);
    const dos::Error e = shell().attach_login(server, user, *pw);
    if (e == dos::kTooManyOpenFiles) {
        say("All connection slots are in use.");
        return 1;
    }
    if (e != dos::kOk) {
        say("Access to server " + dos::visible_text(server) + " denied.");
        return 1;
    }
    say("Attached to server " + netware::object_name(server).value_or(server) + " as " +
        shell().user_name(server) + ".");
    return 0;
}

void split_server_user(const std::string& word, std::string* server, std::string* user) {
    // FS1/ALICE gives FS1 and ALICE. Without a slash, substr up to npos takes the whole word as
    // the server and user stays as it was.
    const auto slash = word.find_first_of("/\\");
    *server = word.substr(0, slash);
    if (slash != std::string::npos) *user = word.substr(slash + 1);
}

}  // namespace

int attach(int argc, char** argv) {
    if (no_shell()) return 1;
    std::string server, user;
    split_server_user(tail(argc, argv), &server, &user);
    return attach_as(server, user);
}

int login(int argc, char** argv) {
    if (no_shell()) return 1;
    std::string word = tail(argc, argv), server, user;
    // A bare word is a user name here, while attach takes it as a server: ALICE alone goes to the
    // default server, or to the one in slot 1 when there is no default.
    if (word.find_first_of("/\\") == std::string::npos) {
        user = word;
        server = shell().default_server();
        if (server.empty()) server = shell().slot_server(1);
    } else {
        split_server_user(word, &server, &user);
    }
    // Asked ahead of the loop that detaches, so that Esc here leaves the connections as they were.
    if (server.empty()) {
        auto s = ask_line("File server: ");
        if (!s) return 1;
        server = *s;
    }
    // A login starts afresh: every other connection is closed.
    for (int slot = 1; slot <= netware::kSlots; ++slot)
        if (const std::string s = shell().slot_server(slot); !s.empty()) shell().detach(s);
    const int rc = attach_as(server, user);
    if (rc == 0) shell().set_preferred(shell().slot_of(server));
    return rc;
}

int logout(int argc, char** argv) {
    if (no_shell()) return 1;
    const std::string server = tail(argc, argv);
    if (!server.empty()) {
        if (shell().slot_of(server) == 0) {
            say("Not attached to server " + dos::visible_text(server) + ".");
            return 1;
        }
        shell().detach(server);
        say("Logged out from server " + netware::object_name(server).value_or(server) + ".");
        return 0;
    }
    for (int slot = 1; slot <= netware::kSlots; ++slot)
        if (const std::string s = shell().slot_server(slot); !s.empty()) {
            shell().detach(s);
            say("Logged out from server " + s + ".");
        }
    // Having had nothing to close is no failure, unlike naming a server that is not attached.
    return 0;
}

int wsinfo(int, char**) {
    if (no_shell()) return 1;
    // snprintf cuts at 127 characters, so a long name shortens the line instead of overrunning it.
    char line[128];
    std::snprintf(line, sizeof line, "Station %d", shell().station_number());
    say(line);
    for (int slot = 1; slot <= netware::kSlots; ++slot) {
        const std::string s = shell().slot_server(slot);
        if (s.empty()) continue;
        const std::string user = shell().user_name(s);
        std::snprintf(line, sizeof line, "%c%d  %-16s %s", shell().preferred() == slot ? '*' : ' ',
                      slot, s.c_str(), user.empty() ? "(not logged in)" : user.c_str());
        say(line);
    }
    for (char d = 'A'; d <= 'Z'; ++d)
        if (auto dir = shell().drive_directory(d)) {
            std::snprintf(line, sizeof line, "Drive %c: = %s\\%s", d, dir->server.c_str(),
                          dir->volume_path.c_str());
            say(line);
        }
    return 0;
}

}  // namespace qb::programs
