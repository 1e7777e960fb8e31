/*
 * Makes one pass over the mail servers and starts the translators INDROP1, INDROP2 and INDROP3 as
 * child processes where there is work for them. run_indrop sets up screen and exit procedures,
 * start_up finds the data directory and the settings, and serve_server then takes each server:
 * outgoing mail first, mailboxes after it through serve_incoming. The settings travel in a Setup,
 * while window, string table and access state are shared program-wide. Trouble with one server or
 * mailbox is reported and the pass goes on, but a faulty installation ends the program through
 * fatal.
 */
#include "gateway/indrop.h"

#include <string>

#include "admin/config.h"
#include "admin/program.h"
#include "admin/qbaccess.h"
#include "admin/screen.h"
#include "admin/server_list.h"
#include "admin/strings.h"
#include "admin/text.h"
#include "admin/text_file.h"
#include "gateway/window.h"
#include "mailtree/mailtree.h"
#include "platform/bios/timer.h"
#include "platform/dos/find.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"

namespace qb::gateway {
namespace {

// These limits are numbers of characters for admin::cut. kBookDirRoom includes the closing
// backslash, which leaves 11 for the name itself.
constexpr std::size_t kOwnDirRoom = 67;
constexpr std::size_t kBookDirRoom = 12;
constexpr std::size_t kMessageRoom = 64;
constexpr int kStringEuropean = 41;
constexpr unsigned kFatalPauseMs = 3000;
constexpr unsigned kEndPauseMs = 1000;
// The switch carries its own blank, so that an empty switch leaves no gap at the start of a
// command tail.
constexpr std::string_view kEuropeanSwitch = "/E ";
constexpr std::string_view kUserTableSwitch = "/U";
constexpr std::string_view kCrLf = "\r\n";

// Built on first use. The exit procedure in run_indrop is a lambda without captures and reaches
// the window through this function.
GatewayWindow& window() {
    static GatewayWindow w;
    return w;
}

void say(std::string_view text) {
    admin::write_text(text);
}

// A non-fatal error: the pass goes on.
void report(std::string_view message) {
    say("ERROR:\r\n  ");
    say(admin::cut(message, kMessageRoom));
    say(kCrLf);
    admin::error_beep(admin::fatal_pause());
}

// Does not return, and start_up depends on that: after a failed test it goes on without an else.
[[noreturn]] void fatal(std::string_view message) {
    report(message);
    admin::set_text_window({});
    admin::go_to(1, 15);
    admin::halt(kExitFatal);
}

// Plain files matching pattern, counted as the driver's 16-bit counter does.
std::int16_t count_files(const std::string& pattern) {
    // Any result other than kOk ends the count, not only the end of the files. The cast wraps
    // 32767 to -32768, and callers, testing for more than 0, take a negative count as no mail.
    dos::Search search;
    std::int16_t count = 0;
    for (dos::Error e = search.first(pattern, 0); e == dos::kOk; e = search.next()) {
        count = static_cast<std::int16_t>(count + 1);
    }
    return count;
}

// What a translator's run cut short left in a mailbox, for its next run to
// finish whether or not new mail has come: INDROP3's work files in a
// group's; INDROP2's journal and messages being deleted in a user's.
bool holds_work_left(const std::string& mailbox, bool group) {
    if (!group) {
        return dos::exists(admin::join(mailbox, mailtree::kTranslatorJournal)) ||
               count_files(admin::join(mailbox, "*" + std::string(mailtree::kDelivered))) > 0;
    }
    for (std::string_view ext : {mailtree::kGroupTaken, mailtree::kGroupComplete}) {
        if (count_files(admin::join(mailbox, "*" + std::string(ext))) > 0) return true;
    }
    return false;
}

// Filled once by start_up and the same for each server. book_dir and sw already hold their closing
// backslash and blank, so they can be pasted into a path or a tail as they are.
struct Setup {
    std::string data_dir;
    std::string book_dir;  // "" or ending in "\"
    std::string sw;        // "" or "/E "
};

// Waits for the program to end, so translators run one at a time. Only a failure to start is
// reported; an error code without a known text leaves the report's second line blank.
void start(const Setup& s, std::string_view program, const std::string& tail) {
    auto r = dos::exec_wait(admin::join(s.data_dir, std::string(program) + ".EXE"), tail);
    if (r.ok()) return;  // how it ended is its own business
    report(std::string(program) + " failed:\r\n  " + std::string(start_failure_text(r.error())));
}

// Each step needs the one before: the program's own directory holds QBPATH.TXT, its first line
// names the data directory, the configuration there names the book directory, and QBBOOK.TXT must
// lie in that. InitAccess comes last, when the data directory has passed these tests.
Setup start_up() {
    Setup s;
    const std::string own = own_directory_of(dos::program_path());
    std::string first_line;
    if (admin::read_path_file(admin::join(own, admin::kPathFileName), first_line) != dos::kOk) {
        fatal("Could not get QBPATH.TXT");
    }
    s.data_dir = admin::cut(admin::trim(first_line), kPathRoom);
    {
        // Only kPathNotFound condemns the directory, so one that merely holds no matching file
        // passes this test. The braces end the search before start-up goes on.
        dos::Search probe;
        if (probe.first(admin::join(s.data_dir, "*.*"), 0) == dos::kPathNotFound) {
            fatal("Invalid dir in QBPATH.TXT");
        }
    }
    admin::ConfigTable config;
    // The result is dropped, so start-up goes on with whatever the table holds.
    static_cast<void>(
        admin::load_config(admin::join(s.data_dir, admin::kSystemConfigName), config));
    // At most 12 with its "\\" (the translators take 12): a long value
    // loses a letter rather than the "\\" that keeps it a directory.
    const std::string book = config.get("AP");
    if (!book.empty()) s.book_dir = admin::cut(book, kBookDirRoom - 1) + "\\";
    if (!dos::exists(admin::join(s.data_dir, s.book_dir + "QBBOOK.TXT"))) {
        fatal("Quillbay not installed.");
    }
    // The setting is compared with an entry of the string table, so run_indrop must configure the
    // strings before it calls start_up.
    if (config.get("DL") == admin::strings().get(kStringEuropean)) s.sw = kEuropeanSwitch;
    admin::InitAccess(s.data_dir);
    return s;
}

// Tries two list files and then makes a single entry from the data directory, so the result is
// never empty. For that entry the name is the part before the first backslash: FS1\SYS:QB gives
// "FS1", F:\QB gives "F:".
admin::ServerList servers_of(const std::string& data_dir) {
    admin::ServerList list = admin::read_server_list(admin::join(data_dir, admin::kServerListName));
    if (list.entries.empty()) {
        list = admin::read_server_list(admin::join(data_dir, admin::kOtherServerListName));
    }
    if (list.entries.empty()) {
        std::size_t slash = data_dir.find('\\');
        list.entries.push_back(
            {slash == std::string::npos ? std::string() : data_dir.substr(0, slash), data_dir});
    }
    return list;
}

// The table's next record, or false at its end; a read failure ends the program.
bool next_record(admin::UserTableReader& table, admin::UserRecord& record) {
    // next returns false both at the end and on a failure; only the table's error tells them
    // apart.
    if (table.next(record)) return true;
    admin::io_check(table.error(), admin::IoCall::kRead);
    return false;
}

// Expects a table just opened, since it reads from the current record to the end. A record without
// a user directory is a group and goes to INDROP3, any other to INDROP2.
void serve_incoming(const Setup& s, const admin::ServerEntry& server, admin::UserTableReader& table,
                    const std::string& send_queue) {
    say("\r\nINCOMING to " + server.name + ":" + std::string(kCrLf));
    admin::UserRecord r;
    // A stop request lets the translator at work finish; no other starts.
    while (!dos::stop_requested() && next_record(table, r)) {
        say("  " + r.short_name + std::string(kCrLf));
        // The DOS pattern "*." matches names without an extension, so work files that have one are
        // not counted as mail. A record without a mailbox directory is not searched and counts 0.
        std::int16_t waiting =
            r.mailbox_directory.empty() ? 0 : count_files(admin::join(r.mailbox_directory, "*."));
        const bool group = r.user_directory.empty();
        // A mailbox without new mail is still served when an earlier run left work in it.
        if (waiting <= 0 &&
            !(!r.mailbox_directory.empty() && holds_work_left(r.mailbox_directory, group)))
            continue;
        if (waiting > 0) say("    " + std::to_string(waiting) + " messages" + std::string(kCrLf));
        // Tested only when a translator is about to start, so an unfit record with nothing waiting
        // passes without a report.
        if (!record_fits_tail(r)) {
            report("Bad user record on\r\n  " + server.name);
            continue;
        }
        if (!group) {
            start(s, "INDROP2", indrop2_tail(s.sw, r, s.book_dir));
        } else {
            start(s, "INDROP3", indrop3_tail(r, send_queue, server.name));
        }
    }
}

// Everything of one server but the EndAccess.
void serve_server(const Setup& s, const admin::ServerEntry& server) {
    admin::UserTableReader table;
    const std::string table_path = admin::join(server.path, admin::kUserTableName);
    if (table.open(table_path) != dos::kOk) {
        report("Can't open user file on\r\n  " + server.name);
        return;
    }
    // The first record with a user directory stands for the whole server: the outbound and send
    // queue paths are derived from it. Groups are passed over because they have no such directory.
    admin::UserRecord first;
    bool found = false;
    while (!found && next_record(table, first)) found = !first.user_directory.empty();
    // Closed while INDROP1 runs, which is given the same table path. The later open lets
    // serve_incoming start again from the first record.
    table.close();
    if (!found) {
        report("No users installed on\r\n  " + server.name);
        return;
    }
    const std::string outbound = cut_back(first.user_directory, 1, mailtree::kReplies);
    const std::string send_queue =
        cut_back(first.mailbox_directory, 3, admin::upper(mailtree::kSendQueue));

    if (!admin::Access(outbound, kOutboundRights)) {
        // No return here: incoming mail is tried even when the outbound directory is out of reach.
        report("Can't access outbounds on\r\n" + server.name);
    } else {
        std::int16_t waiting = count_files(admin::join(outbound, "*.QBI"));
        say("\r\nOUTGOING on " + server.name + ":" + std::string(kCrLf));
        say("  " + std::to_string(waiting) + " messages" + std::string(kCrLf));
        // One run of INDROP1 takes the whole outbound directory, however many messages wait.
        if (waiting > 0) {
            start(s, "INDROP1", indrop1_tail(s.sw, table_path, outbound, send_queue, s.book_dir));
        }
    }

    // The first user's directory is tested on behalf of all mailboxes; if it fails, the server's
    // incoming mail is left alone.
    if (!admin::Access(first.user_directory, kMailboxRights)) {
        report("Can't access mailboxes on\r\n" + server.name);
        return;
    }
    if (table.open(table_path) != dos::kOk) {
        report("Can't open user file on\r\n  " + server.name);
        return;
    }
    serve_incoming(s, server, table, send_queue);
    table.close();
}

}  // namespace

// Steps back over the given number of backslashes, keeps the last one reached and adds suffix:
// A\B\C with one level and suffix X gives A\B\X, with two levels A\X. A backslash at the very end
// is not counted as a level. If the path has too few, its first character remains.
std::string cut_back(std::string_view path, int levels, std::string_view suffix) {
    std::size_t p = path.size();
    int found = 0;
    while (found < levels && p > 1) {
        --p;
        if (path[p - 1] == '\\') ++found;
    }
    return admin::cut(std::string(path.substr(0, p)) + std::string(suffix), kPathRoom);
}

std::string_view start_failure_text(int dos_error) {
    switch (dos_error) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid directory";
        case 4:
            return "Out of file handles";
        case 5:
            return "Access denied";
        case 8:
            return "Insufficient memory";
        default:
            return "";
    }
}

// Host paths may use slashes; they become backslashes here, as the DOS paths joined to the result
// expect.
std::string own_directory_of(std::string_view program_path) {
    std::string dir = admin::upper(admin::directory_part(program_path));
    for (char& c : dir) {
        if (c == '/') c = '\\';
    }
    return admin::cut(dir, kOwnDirRoom);
}

// The path follows /U without a blank, and the blank after it separates the next word.
std::string user_table_switch(std::string_view table_path) {
    return std::string(kUserTableSwitch) + std::string(table_path) + " ";
}

std::string indrop1_tail(std::string_view sw, std::string_view user_table,
                         std::string_view outbound, std::string_view send_queue,
                         std::string_view abs) {
    return std::string(sw) + user_table_switch(user_table) + std::string(outbound) + " " +
           std::string(send_queue) + " " + std::string(abs);
}

std::string indrop2_tail(std::string_view sw, const admin::UserRecord& r, std::string_view abs) {
    return std::string(sw) + r.mailbox_directory + " " + r.user_directory + " " + std::string(abs);
}

// The full name comes last because it may contain blanks, which record_fits_tail allows in no
// other field.
std::string indrop3_tail(const admin::UserRecord& r, std::string_view send_queue,
                         std::string_view server_name) {
    return r.mailbox_directory + " " + std::string(send_queue) + " " + std::string(server_name) +
           " " + r.full_name;
}

// Checks that the directories each stay one word in a command tail. A leading slash would look
// like a switch, and > and | have a meaning of their own on a DOS command line. The user directory
// may be empty, as for a group, but the mailbox may not.
bool record_fits_tail(const admin::UserRecord& r) {
    auto plain = [](const std::string& text) {
        if (!text.empty() && (text[0] == '/' || text[0] == '>' || text[0] == '|')) return false;
        // Read as unsigned, so letters above 0x7F pass; as negative values they would count as
        // controls.
        for (unsigned char c : text) {
            if (c <= ' ' || c == 0x7F) return false;
        }
        return true;
    };
    for (unsigned char c : r.full_name) {
        if (c < ' ' || c == 0x7F) return false;
    }
    return plain(r.mailbox_directory) && !r.mailbox_directory.empty() && plain(r.user_directory);
}

int run_indrop(int /*argc*/, char** /*argv*/) {
    admin::screen_setup();
    // The last installed runs first: cursor and colour go back last of all.
    admin::install_exit_procedure([] { window().put_back_cursor_and_colour(); });
    admin::install_access_exit_hook();
    admin::set_fatal_pause(kFatalPauseMs);
    admin::strings().configure(own_directory_of(dos::program_path()),
                               admin::StringTable::Mode::kKeptOpen);
    admin::install_exit_procedure([] { admin::strings().close(); });
    window().open();

    // Caught before the first translator starts. The request is then looked at between servers and
    // between mailboxes.
    dos::catch_stop_request();
    const Setup s = start_up();
    // The loop holds a member of the list servers_of returns, which keeps that whole temporary
    // list alive until the loop ends.
    for (const admin::ServerEntry& server : servers_of(s.data_dir).entries) {
        if (dos::stop_requested()) break;
        if (!admin::Access(server.path, kServerRights)) {
            report("Can't access server\r\n" + server.name);
            continue;
        }
        serve_server(s, server);
        // serve_server returns from several places, so access is ended here, once for all of them,
        // and only if it is still in progress.
        if (admin::access_state().in_progress) admin::EndAccess();
    }
    // The pause leaves the last lines readable before restore takes the window away.
    bios::sleep_milliseconds(kEndPauseMs);
    window().restore();
    return kExitDone;
}

}  // namespace qb::gateway
