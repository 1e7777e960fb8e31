#include "admin/qbaccess.h"

#include <optional>

#include "admin/password.h"
#include "admin/paths.h"
#include "admin/program.h"
#include "admin/screen.h"
#include "admin/text.h"
#include "platform/dos/find.h"
#include "platform/netware/shell.h"

namespace qb::admin {
namespace {

struct Unit {
    AccessState state;
    std::optional<Password> password;  // none: no login can be tried
    std::optional<std::uint8_t> saved_attr;
};

Unit& unit() {
    static Unit u;
    return u;
}

void save_attribute() {
    unit().saved_attr = text_attribute();
}

void check_initialized() {
    if (!unit().state.initialized) fatal_timed("Call in unit QBaccess before InitAccess");
}

bool login(std::string_view server, const std::optional<Password>& password) {
    if (!password) return false;
    netware::Secret secret{std::string(password->reveal())};
    return netware::shell().attach_login(server, kServiceUser, secret) == dos::kOk;
}

}  // namespace

std::string access_server_of(std::string_view path) {
    const std::string p = canonical(path);
    return server_part(std::string_view(p).substr(0, p.find(':')));
}

bool has_rights(std::string_view path, std::uint8_t mask) {
    const netware::Shell& shell = netware::shell();
    if (!shell.present()) return false;
    dos::Search search;
    if (search.first(join(path, "*.*"), dos::kAttrDirectory) == dos::kPathNotFound) return false;
    return (shell.effective_rights(path) & mask) == mask;
}

void InitAccess(std::string_view directory) {
    Unit& u = unit();
    save_attribute();
    if (!u.state.initialized) {
        u.state = AccessState{};
        u.state.initialized = true;
    }
    u.password = read_stored_password(directory);
    if (!u.password) u.password = fallback_password();
    u.state.home_server = home_server_of(canonical(directory));
}

bool Access(std::string_view path, std::uint8_t mask) {
    Unit& u = unit();
    AccessState& s = u.state;
    save_attribute();
    s.fallback_used = false;
    check_initialized();
    const std::string where = canonical(path);
    const std::string server = access_server_of(where);
    if (s.in_progress && server != s.access_server)
        fatal_timed("Call to Access " + server + " before EndAccess on " + s.access_server);
    s.access_server = server;
    bool granted = has_rights(where, mask);
    const netware::Shell& shell = netware::shell();
    if (!granted && shell.present() && server != s.home_server && shell.server_known(server)) {
        const std::string user = shell.user_name(server);
        if (upper(user) == kServiceUser) return false;
        if (!user.empty()) shell.detach(server);
        bool in = login(server, u.password);
        if (!in) {
            s.fallback_used = true;
            in = login(server, fallback_password());
        }
        s.logged_in = in;
        granted = has_rights(where, mask);
        if (s.logged_in && !granted) {
            shell.detach(server);
            s.logged_in = false;
        }
    }
    s.in_progress = granted;
    return granted;
}

void EndAccess() {
    AccessState& s = unit().state;
    save_attribute();
    check_initialized();
    if (!s.in_progress) fatal_timed("Call to EndAccess with no access in progress!");
    if (s.logged_in) {
        netware::shell().detach(s.access_server);
        s.logged_in = false;
    }
    s.in_progress = false;
}

void install_access_exit_hook() {
    install_exit_procedure([] {
        Unit& u = unit();
        if (u.saved_attr) set_text_attribute(*u.saved_attr);
        if (u.state.in_progress) EndAccess();
    });
}

const AccessState& access_state() {
    return unit().state;
}

}  // namespace qb::admin
