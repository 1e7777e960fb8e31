#include "mhscon/startup.h"

#include <cstring>

#include "admin/config.h"
#include "admin/paths.h"
#include "admin/program.h"
#include "admin/qbaccess.h"
#include "admin/screen.h"
#include "admin/server_list.h"
#include "admin/startup.h"
#include "admin/strings.h"
#include "admin/text.h"
#include "admin/text_file.h"
#include "admin/user_table.h"
#include "mhscon/netdir.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/env.h"
#include "platform/dos/file.h"
#include "platform/netware/bindery.h"
#include "platform/netware/shell.h"

namespace qb::mhscon {
namespace {

constexpr std::string_view kMarker = "MHS-Version:";
constexpr std::size_t kChunk = 255;
constexpr std::uint8_t kAllRights = 0xFF;

// A missing file reads as an empty line; any other failure is the read's.
std::string first_line(std::string_view path, std::size_t max = admin::kMaxText) {
    std::string line;
    const dos::Error e = admin::read_first_line(path, line, max);
    if (e == dos::kFileNotFound || e == dos::kPathNotFound || e == dos::kAccessDenied ||
        e == dos::kInvalidDrive)
        return "";
    admin::io_check(e, admin::IoCall::kRead);
    return line;
}

std::string text_before_backslash(std::string_view path) {
    return std::string(path.substr(0, path.find('\\')));
}

// The text from after the first "\" to the first ":", the colon kept.
std::string volume_of(std::string_view path) {
    const std::size_t slash = path.find('\\');
    const std::size_t colon = path.find(':');
    if (slash == std::string_view::npos || colon == std::string_view::npos || colon < slash)
        return "";
    return std::string(path.substr(slash + 1, colon - slash));
}

// The operator's answer to where MHS is, repeated until it is not empty.
std::string ask_for_mhs() {
    for (;;) {
        admin::write_text(
            "\r\nPlease type in where MHS is located (for example, FS1\\SYS:MHS):\r\n");
        const std::string answer = admin::trim(bios::read_line(admin::kMaxText));
        admin::write_text("\r\n");
        if (!answer.empty()) return complete_mhs(answer);
        // Nobody can answer a run whose input has ended.
        if (bios::line_input_ended()) admin::fatal_keyed("No answer where MHS is located");
    }
}

// Steps 1 to 6 of finding MHS: MHSPATH.TXT, MV, the SYS volume, the data directory.
std::string locate_mhs(const Setup& s) {
    std::string place = mhs_path_of_line(first_line(admin::resolve_name("MHSPATH.TXT")));
    if (place.empty()) place = admin::canonical(dos::get_env("MV").value_or(""));
    for (const std::string& base :
         {s.home_server.empty() ? std::string() : s.home_server + "\\SYS:\\", s.data_directory}) {
        if (!place.empty() || base.empty()) break;
        const std::string candidate = complete_mhs(base);
        if (dos::is_directory(candidate)) place = candidate;
    }
    if (place.empty()) return ask_for_mhs();
    return complete_mhs(place);
}

void tell_of_relogin(const std::string& server, const std::string& user) {
    std::string name = admin::program_name();
    name = name.substr(0, name.find('.'));
    admin::write_text("\r\nYour current connection to " + server + " has insufficient\r\n" +
                      "rights to update MHS.  You will be logged out as user\r\n" + user +
                      " and logged in as user QUILLBAY.  When " + name + "\r\n" +
                      "is finished, you will be logged out from " + server + ".\r\n\r\n" +
                      "--Press any key to continue--");
    bios::discard_keys();
    bios::read_key();
    admin::write_text("\r\n");
}

// The rights to change MHS: a weak connection to another server is
// replaced by the service user's, reached through QBaccess.
void gain_rights(Setup& s) {
    const netware::Shell& shell = netware::shell();
    std::string server = text_before_backslash(s.mhs_directory);
    if (server != s.home_server && !shell.user_name(server).empty() &&
        shell.effective_rights(s.mhs_directory) != kAllRights) {
        tell_of_relogin(server, shell.user_name(server));
        shell.detach(server);
    }
    if (shell.user_name(server).empty()) {
        admin::InitAccess(s.data_directory);
        while (!admin::Access(s.mhs_directory, admin::kAllButParental)) {
            admin::write_text(
                "\r\nCould not access path " + s.mhs_directory + ".\r\n" +
                "  Possible causes:  misspelled path, invalid directory, down server\r\n"
                "  or insufficient rights.  Please ensure that you have run QBSYSCON\r\n"
                "  on the server where MHS is located before running it here.\r\n");
            s.mhs_directory = ask_for_mhs();
        }
        server = text_before_backslash(s.mhs_directory);
    } else if (!dos::is_directory(s.mhs_directory)) {
        admin::fatal_keyed("Path " + s.mhs_directory + " does not exist!\r\n" +
                           "  possible cause:  invalid MV setting; MHS deleted or renamed");
    }
    s.mhs_mail_directory = s.mhs_directory + "\\MAIL";
    s.gateway_public = s.mhs_directory + "\\MAIL\\GATES\\QB\\PUBLIC";
    if (s.mode == Mode::kMhs) {
        const MhsVersion v = read_mhs_version(s.mhs_directory + "\\EXE\\MHSVER.COM");
        s.mhs_version_text = v.text;
        s.mhs_version = v.number;
        if (v.number < 15 && dos::get_env("MV").value_or("").empty())
            admin::fatal_keyed("MHS versions before 1.5 require MV setting.");
    }
    s.quillbay_path = first_line(admin::join(s.gateway_public, admin::kPathFileName));
    if (s.quillbay_path.empty() && server != s.home_server)
        admin::fatal_keyed("First run QBMHSCON on server " + server);
}

// The name of the server entry that lists the data directory.
void find_server_group(Setup& s) {
    s.server_group = "Everyone";
    const std::string where = s.quillbay_path.empty() ? s.data_directory : s.quillbay_path;
    std::string_view file = admin::kServerListName;
    admin::ServerList list = admin::read_server_list(admin::join(where, file));
    if (list.entries.empty()) {
        file = admin::kOtherServerListName;
        list = admin::read_server_list(admin::join(where, file));
    }
    for (const admin::ServerEntry& e : list.entries)
        if (e.path == s.data_directory) {
            s.server_group = e.name;
            return;
        }
    if (list.entries.size() > 1)
        admin::fatal_keyed(s.data_directory + " is not listed in " + where + "\\" +
                           std::string(file));
}

void take_server_argument(Setup& s, const std::string& argument) {
    if (argument.empty()) return;
    const admin::ServerList list =
        admin::read_server_list(admin::join(admin::data_directory(), admin::kOtherServerListName));
    if (list.entries.empty()) admin::fatal_keyed("No XSERVERS.TXT for requested server!");
    admin::InitAccess(admin::data_directory());
    for (const admin::ServerEntry& e : list.entries) {
        if (e.name != argument) continue;
        if (!admin::Access(e.path, admin::kAllButParental))
            admin::fatal_keyed("Could not access requested path " + e.path);
        admin::set_program_directory(e.path);
        break;
    }
    (void)s;
}

void check_installation(const Setup& s) {
    if (!netware::shell().present())
        admin::fatal_keyed("Must be on a Novell Network to run QBMHSCON");
    if (!netware::shell().is_supervisor(s.home_server))
        admin::fatal_keyed("You must be logged in as SUPERVISOR on " + s.home_server +
                           "\r\nin order to run this program.");
    admin::TextReader book;
    if (book.open(admin::resolve_name("BOOK.IDX")) != dos::kOk)
        admin::fatal_keyed("Quillbay not installed in " + s.data_directory);
    book.close();
}

}  // namespace

Mode mode_of(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '/' && admin::upper(argv[i] + 1) == "M") return Mode::kMhs;
    return Mode::kServiceManager;
}

std::string server_argument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '/') return argv[i];
    return "";
}

std::string complete_mhs(std::string_view place) {
    std::string p = admin::canonical(place);
    if (p.size() >= 3 && p.ends_with("MHS")) return p;
    if (p.ends_with('\\')) p.pop_back();
    if (!p.ends_with(':')) p += '\\';
    return p + "MHS";
}

std::string mhs_path_of_line(std::string_view line) {
    const std::size_t at = line.find(kGatewayTail);
    return std::string(at == std::string_view::npos ? line : line.substr(0, at));
}

MhsVersion read_mhs_version(std::string_view path) {
    MhsVersion v;
    auto f = dos::open(path, dos::kRead | dos::kDenyNone);
    if (!f) return v;
    v = {"1.1", 11};
    char chunk[kChunk];
    std::uint64_t at = 0;
    for (;;) {
        if (!f->seek(static_cast<std::int64_t>(at), dos::Whence::kStart)) return v;
        auto got = f->read(chunk, sizeof chunk);
        if (!got || *got == 0) return v;
        const std::string_view data(chunk, *got);
        const std::size_t found = data.find(kMarker);
        if (found == std::string_view::npos) {
            if (*got < sizeof chunk) return v;
            at += *got -
                  (kMarker.size() - 1);  // a marker across the boundary is read whole next time
            continue;
        }
        at += found + kMarker.size();
        break;
    }
    if (!f->seek(static_cast<std::int64_t>(at), dos::Whence::kStart)) return v;
    auto got = f->read(chunk, sizeof chunk);
    if (!got) return v;
    std::string_view rest(chunk, *got);
    const std::size_t first = rest.find_first_not_of(' ');
    if (first == std::string_view::npos || first + 1 >= rest.size() || rest[first + 1] != '.')
        return v;
    v.text = std::string(rest.substr(first, 4));
    v.number = (v.text[0] - '0') * 10 + (v.text.size() > 2 ? v.text[2] - '0' : 0);
    return v;
}

Setup start_up(int argc, char** argv) {
    admin::admin_startup();
    install_netdir_exit_hook();
    Setup s;
    s.start_attribute = admin::text_attribute();
    s.mode = mode_of(argc, argv);
    admin::set_fatal_pause(501);
    take_server_argument(s, server_argument(argc, argv));
    s.data_directory = admin::data_directory();
    s.home_server = admin::home_server();
    admin::strings().configure(s.data_directory, admin::StringTable::Mode::kLoadOnce);

    admin::ConfigTable config;
    (void)admin::load_config(admin::resolve_name(admin::kSystemConfigName), config);
    s.smf_version = config.get("HL") == "ON" ? "71" : "70";
    s.book_directory = s.data_directory;
    if (const std::string ap = config.get("AP"); !ap.empty()) s.book_directory += "\\" + ap;

    check_installation(s);
    s.mhs_directory = locate_mhs(s);
    gain_rights(s);

    if (text_before_backslash(s.mhs_directory) == s.home_server &&
        volume_of(s.gateway_public) != "SYS:")
        (void)netware::shell().add_trustee(admin::kServiceUser, netware::kTypeUser, s.mhs_directory,
                                           kAllRights);

    if (s.mode == Mode::kServiceManager) {
        s.host_name = first_line(admin::join(s.mhs_directory, "QBHOST.TXT"), 8);
    } else {
        const HostSetup host = read_host_setup(s.mhs_mail_directory);
        s.host_name = host.host_name;
        s.admin_s_value = host.admin_s_value;
    }
    s.data_directory = admin::canonical(s.data_directory);
    s.gateway_public = admin::canonical(s.gateway_public);
    find_server_group(s);
    return s;
}

}  // namespace qb::mhscon
