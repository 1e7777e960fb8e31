/*
 * Finds the FAXLINK directory and merges QBFXPARM.DAT into its FAXLINK.INI. The directory comes
 * from FAXPATH.TXT, then from beside the data directory's files, then from the user, and each
 * candidate goes through check, which also asks for supervisor access. The place found is recorded
 * for the next run. update then makes a backup, merges in memory and swaps the new file in as its
 * last step, so a failure before that leaves the old file in use.
 */
#include "tools/qbfxparm/qbfxparm.h"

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
#include "platform/bios/keyboard.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "tools/qbfxparm/merge.h"

namespace qb::qbfxparm {
namespace {

constexpr std::string_view kFaxlink = "FAXLINK";

// An entry of that name, a directory or not.
bool found(const std::string& path) {
    // A DOS search leaves out directories, hidden and system files unless their attributes are
    // asked for.
    dos::Search s;
    return s.first(path, dos::kAttrDirectory | dos::kAttrReadOnly | dos::kAttrHidden |
                             dos::kAttrSystem | dos::kAttrArchive) == dos::kOk;
}

// The FAXLINK directory a path leads to, or "".
std::string check(std::string_view path) {
    if (path.empty()) return "";
    std::string base = admin::canonical(path);
    if (base.ends_with('\\')) base.pop_back();
    // Only a whole last name: MYFAXLINK is not a FAXLINK directory's parent.
    if (base.ends_with(kFaxlink)) {
        // Cuts the last name off, as it is added again below: FS1\SYS:\FAXLINK becomes FS1\SYS:\,
        // so a path to the directory and one to its parent lead to the same place.
        const std::size_t rest = base.size() - kFaxlink.size();
        if (rest == 0 || base[rest - 1] == '\\' || base[rest - 1] == ':') base.resize(rest);
    }
    if (!base.empty() && !base.ends_with('\\') && !base.ends_with(':')) base += '\\';
    const std::string server = base.substr(0, base.find('\\'));
    // Attaching can bring FAXLINK into view, so the search is repeated after it. The loop gives up
    // where attaching would not help, on the home server or with supervisor access already held,
    // and when the user declines.
    for (;;) {
        if (found(base + std::string(kFaxlink)) && admin::supervisor_access(server))
            return base + std::string(kFaxlink);
        if (admin::is_home_server(server) || admin::supervisor_access(server)) return "";
        admin::write_text("\r\n");
        if (!admin::ask_yes_no(
                "Do you wish to attach to the FAX server as supervisor or equivalent "))
            return "";
        admin::run_attach(server);
    }
}

// FAXPATH.TXT's first line up to the character after its FAXLINK; a line
// without FAXLINK is taken whole, as a place FAXLINK may lie under.
std::string recorded_path() {
    std::string line;
    const dos::Error e =
        admin::read_first_line(admin::resolve_name("FAXPATH.TXT"), line, admin::kMaxText);
    // A missing record is normal and gives "", which check turns down, so the next place is tried.
    // Other read errors go to io_check.
    if (e == dos::kFileNotFound || e == dos::kPathNotFound) return "";
    admin::io_check(e, admin::IoCall::kRead);
    const std::size_t at = admin::upper(line).find(kFaxlink);
    // FS1\SYS:\FAXLINK\X has FAXLINK at 9 and is cut to 9 + 7 + 1 = 17 characters,
    // FS1\SYS:\FAXLINK\. The extra character keeps FAXLINKS from passing for FAXLINK, and min
    // keeps resize from adding a zero byte at the line's end.
    if (at != std::string::npos) line.resize(std::min(line.size(), at + kFaxlink.size() + 1));
    return line;
}

std::string find_faxlink() {
    std::string dir = check(recorded_path());
    if (dir.empty()) dir = check(admin::data_directory() + "\\" + std::string(kFaxlink));
    if (dir.empty()) {
        admin::write_text(
            "\r\nPlease specify a path where FAXLINK is located.  Example: FS1\\SYS:\\FAXLINK\r\n");
        for (;;) {
            admin::write_text("FAXLINK path: ");
            const std::string answer = bios::read_line(admin::kMaxText);
            admin::write_text("\n");
            dir = check(admin::trim(answer));
            if (!dir.empty()) break;
            if (!admin::ask_yes_no("FAXLINK not found.  Try again ")) admin::halt(kExitStopped);
        }
    }
    // Written back whichever way the directory was found, so a place the user typed is tried first
    // next time.
    admin::io_check(admin::write_file_whole(admin::resolve_name("FAXPATH.TXT"), dir + "\r\n"),
                    admin::IoCall::kWrite);
    return dir;
}

[[noreturn]] void fail(std::string_view what, std::string_view dir) {
    admin::fatal_timed(std::string(what) + std::string(dir));
}

// The host value: the Service Manager's name, or one blank without one.
std::string host_value() {
    // The blank is a value to merge: it makes "MHSHost= ", which a later run no longer takes for
    // an empty line to fill.
    if (!found(admin::resolve_name(mailtree::kServiceFlag))) return " ";
    std::string name;
    if (admin::read_first_line(admin::resolve_name(mailtree::kServiceHost), name, admin::kMaxText))
        fail("unable to access QBHOST.TXT in ", admin::data_directory());
    return name;
}

// The backup: a byte-for-byte copy of the old file.
bool back_up(dos::File& ini, const std::string& backup) {
    auto out = dos::create(backup);
    if (!out) return false;
    char buf[4096];
    for (;;) {
        auto n = ini.read(buf, sizeof buf);
        if (!n) return false;
        if (*n == 0) break;
        if (out->write_exact(buf, *n)) return false;
    }
    // A failed write may show only at flush or close, so both must succeed before the copy counts
    // as a backup.
    return out->flush() == dos::kOk && out->close() == dos::kOk;
}

// The merged file is written beside the old one and takes its place in one
// step: FAXLINK.INI is always the old file or the new one, whatever stops
// the program.
void update(const std::string& dir) {
    const std::string ini_path = admin::join(dir, "FAXLINK.INI");
    const std::string temp = admin::join(dir, "FAXLINK.$$$");
    if (dos::exists(temp)) (void)dos::remove(temp);
    if (!dos::exists(ini_path)) fail("unable to find FAXLINK.INI in ", dir);
    // Others may not write to the file while it is being copied.
    auto ini = dos::open(ini_path, dos::kRead | dos::kDenyWrite);
    if (!ini) fail("unable to access FAXLINK.INI in ", dir);
    if (!back_up(*ini, admin::join(dir, "FAXLINK.BK$")))
        fail("unable to backup FAXLINK.INI in ", dir);
    ini->close();
    admin::TextReader old_ini;
    if (old_ini.open(ini_path)) fail("unable to open FAXLINK.INI in ", dir);
    auto out = dos::create_temporary(temp);
    if (!out) fail("unable to modify FAXLINK.INI in ", dir);
    // Removes the temporary file if the program ends early. The path is captured by value because
    // the procedure can run after update has returned; once the swap is done, exists() finds
    // nothing to remove.
    admin::install_exit_procedure([temp] {
        if (dos::exists(temp)) (void)dos::remove(temp);
    });
    admin::TextReader params;
    if (params.open(admin::resolve_name("QBFXPARM.DAT")))
        fail("unable to access QBFXPARM.DAT in ", admin::data_directory());
    const std::string host = host_value();
    const std::string merged = merge(old_ini, params, host);
    // To merge, a failed read looks like the end of the file. These checks must come before the
    // swap, or a shortened text would replace FAXLINK.INI.
    admin::io_check(old_ini.error(), admin::IoCall::kRead);
    admin::io_check(params.error(), admin::IoCall::kRead);
    old_ini.close();
    params.close();
    admin::io_check(out->write_exact(merged.data(), merged.size()), admin::IoCall::kWrite);
    admin::io_check(dos::replace_file(*out, temp, ini_path), admin::IoCall::kClose);
}

}  // namespace

int qbfxparm(int, char**) {
    admin::admin_startup();
    admin::set_fatal_pause(0);
    update(find_faxlink());
    return kExitDone;
}

}  // namespace qb::qbfxparm
