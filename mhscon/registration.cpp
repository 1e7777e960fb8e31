#include "mhscon/registration.h"

#include <vector>

#include "admin/paths.h"
#include "admin/program.h"
#include "admin/qbaccess.h"
#include "admin/screen.h"
#include "admin/text.h"
#include "admin/text_file.h"
#include "admin/user_table.h"
#include "mhscon/netdir.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/netware/bindery.h"
#include "platform/netware/shell.h"

namespace qb::mhscon {
namespace {

constexpr std::size_t kOwnerRoom = 48;
constexpr std::size_t kFullNameRoom = 48;

void write(std::string_view text) {
    admin::write_text(text);
}

// One MHSUSER run from MHS's EXE directory; what it answers is only shown.
void run_mhsuser(const Setup& s, const std::string& arguments) {
    write("Exec: MHSUSER " + arguments + "\r\n");
    const char drive = dos::current_drive();
    const std::string back =
        admin::canonical(std::string(1, drive) + ":\\" + dos::current_directory().value_or(""));
    const std::string exe = s.mhs_directory + "\\EXE";
    const dos::Error moved = dos::change_directory(exe);
    const auto ran = dos::exec_wait(admin::join(exe, "MHSUSER.EXE"), arguments);
    const int start_error = ran.ok() ? 0 : static_cast<int>(ran.error());
    const int code = ran.ok() ? *ran : 0;
    write("Exit code " + std::to_string(start_error) + "/" + std::to_string(code) + "\r\n\r\n");
    if (moved == dos::kOk) (void)dos::change_directory(back);
}

void register_with_mhs(const Setup& s, const NameList& list) {
    for (const NameEntry& e : list)
        if (needs_registration(e))
            run_mhsuser(s, "-X01 -U" + e.short_name + " -AQB -S" + s.admin_s_value + " -O" +
                               owner_of(s, e) + " -V");
    run_mhsuser(s, "-X10 -AQB -S" + s.admin_s_value + " -EThe_Quillbay -C" + s.smf_version + " -V");
    run_mhsuser(s, "-X31 -EThe_Quillbay -HQB -S" + s.admin_s_value + " -T4 -C70 -V");
}

void make_directory(const std::string& path) {
    if (dos::is_directory(path)) return;
    if (dos::make_directory(path) != dos::kOk)
        admin::fatal_keyed("Unable to create directory " + path);
}

void make_mailboxes(const Setup& s, const NameList& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        write("\r");
        admin::clear_to_line_end();
        write("Creating Service Manager Users: " + std::to_string(i + 1));
        const std::string user = s.mhs_mail_directory + "\\USERS\\" + list[i].short_name;
        make_directory(user);
        make_directory(user + "\\QB");
        make_directory(user + "\\IPARCEL");
    }
}

void write_tables(const Setup& s, const NameList& list) {
    std::string lines;
    std::vector<admin::UserRecord> records;
    for (const NameEntry& e : list) {
        lines += mhs_users_line(e, s.host_name);
        records.push_back(
            {e.short_name, admin::user_directory_of(s.home_server, e.object_id),
             admin::mailbox_directory_of(s.mhs_mail_directory, e.short_name), e.services,
             admin::cut(admin::full_name_of(e.first_name, e.last_name), kFullNameRoom)});
    }
    admin::io_check(admin::write_file_whole(std::string(kMhsUsersName), lines),
                    admin::IoCall::kWrite);
    admin::io_check(admin::write_user_table(admin::kUserTableName, records), admin::IoCall::kWrite);
}

void edit_netdir(const Setup& s, const NameList& list) {
    if (s.mode == Mode::kServiceManager) {
        rebuild_table(s.mhs_mail_directory, list, s.host_name);
        return;
    }
    NetdirUnit& unit = netdir();
    if (!unit.open_for_update(netdir_table_path(s.mhs_mail_directory),
                              netdir_lock_path(s.mhs_mail_directory)))
        admin::fatal_keyed("Could not gain read/write access to NETDIR.TAB");
    for (const NameEntry& e : list)
        update_user_record(e.short_name, admin::full_name_of(e.first_name, e.last_name));
    unit.close();
}

// Every plain file of the data directory shareable, so that every station
// may open it at once.
void make_shareable(const Setup& s) {
    std::vector<std::string> files;
    dos::Search search;
    for (dos::Error e = search.first(admin::join(s.data_directory, "*.*"), 0); e == dos::kOk;
         e = search.next())
        files.push_back(search.directory() + search.entry().name);
    for (const std::string& f : files)
        if (dos::set_attributes(f, dos::kAttrShareable) != dos::kOk)
            write("\aWARNING:  Could not make file " + f + " shareable.\r\n");
}

void finish(const Setup& s) {
    if (s.mode == Mode::kMhs) {
        admin::copy_files("INDROP.EXE", s.gateway_public);
        admin::copy_files("TR.QBS", s.gateway_public);
    }
    // QBPATH.TXT belongs to the server that registered first.
    if (s.quillbay_path.empty() || admin::canonical(s.quillbay_path) == s.data_directory)
        admin::io_check(admin::write_path_file(admin::join(s.gateway_public, admin::kPathFileName),
                                               s.data_directory),
                        admin::IoCall::kWrite);
    make_shareable(s);
}

}  // namespace

bool needs_registration(const NameEntry& entry) {
    return !entry.previous_short_name || *entry.previous_short_name != entry.short_name;
}

std::string owner_of(const Setup& s, const NameEntry& entry) {
    const std::string mhs_server = admin::server_part(s.mhs_directory);
    if (mhs_server != s.home_server || entry.object_id == 0)
        return std::string(admin::kServiceUser);
    const auto object = netware::shell().object_name(s.home_server, entry.object_id);
    if (!object || object->type != netware::kTypeUser) return "";
    return admin::cut(object->name, kOwnerRoom);
}

std::string mhs_users_line(const NameEntry& entry, std::string_view host_name) {
    return "\"" + entry.first_name + "\",\"" + entry.last_name + "\",\"" + entry.short_name +
           " @ " + std::string(host_name) + "\"\r\n";
}

void register_names(const Setup& s, const NameList& list) {
    admin::set_text_window({});
    admin::set_text_attribute(s.start_attribute);
    admin::clear_text_window();
    if (s.mode == Mode::kMhs)
        register_with_mhs(s, list);
    else
        make_mailboxes(s, list);
    write("\r\nWriting QBNETDIR.TAB\r\n\r\n");
    write_tables(s, list);
    write("\r\nEditing NETDIR.TAB\r\n\r\n");
    edit_netdir(s, list);
    finish(s);
}

}  // namespace qb::mhscon
