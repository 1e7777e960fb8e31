/*
 * Turns the command line into a set of directories and a list of member addresses, and passes both
 * to distribute, which does the mail work. The checks before it run in order: argument count,
 * mailbox, send queue, book files, group entry. Each failing check returns its own exit code
 * before a message is touched.
 */
#include "tools/indrop3/indrop3.h"

#include <string>
#include <vector>

#include "admin/book_lookup.h"
#include "admin/config.h"
#include "admin/paths.h"
#include "admin/program.h"
#include "admin/text.h"
#include "core/book.h"
#include "mailtree/mailtree.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "tools/indrop3/mailbox.h"

namespace qb::indrop3 {
namespace {

// The data directory, or its subdirectory that SYS.QBC's AP key names.
std::string book_directory() {
    admin::ConfigTable config;
    admin::load_config(admin::resolve_name(admin::kSystemConfigName), config);
    const std::string ap = config.get("AP");
    const std::string& data = admin::data_directory();
    return ap.empty() ? data : admin::join(data, ap);
}

bool is_file(const std::string& path) {
    return dos::entry_kind(path) == dos::EntryKind::kFile;
}

}  // namespace

int indrop3(int argc, char** argv) {
    if (argc < 5) return kExitUsage;
    Directories dirs;
    dirs.mailbox = argv[1];
    dirs.send_queue = argv[2];
    const std::string server = argv[3];
    std::string group = argv[4];
    // A group name may hold blanks: SALES TEAM EAST arrives as three arguments and is joined again
    // with single blanks.
    for (int i = 5; i < argc; ++i) group += std::string(" ") + argv[i];

    dos::Search search;
    if (search.first(dos::join_path(dirs.mailbox, "*.*"), 0) != dos::kOk) return kExitNoMailbox;
    // Unlike the mailbox, an empty send queue is fine, so only a missing path ends the run here.
    if (search.first(dos::join_path(dirs.send_queue, "*.*"), 0) == dos::kPathNotFound)
        return kExitNoSendQueue;

    admin::paths_setup();
    const std::string book_dir = book_directory();
    if (!is_file(admin::join(book_dir, core::kBookTextName)) ||
        !is_file(admin::join(book_dir, core::kBookIndexName)))
        return kExitNoBook;
    admin::BookLookup book;
    book.open(book_dir);
    int record = book.find_by_search_name(group);
    // Record 0 means not found. The plain name goes first, then the name with its server, as in
    // SALES/HQ.
    if (record == 0) record = book.find_by_search_name(group + "/" + server);
    if (record == 0) return kExitUnknownGroup;
    if (!book.is_group(record)) {
        admin::console().write(group + "\r\n  is not a group!\r\n");
        return kExitNotAGroup;
    }
    // The address forms are copied out here, so the book can be closed before distribution starts.
    std::vector<std::string> members;
    for (int member : book.members(record)) members.push_back(book.read(member).address_form);
    book.close();

    dirs.group_parcels = mailtree::parcels_beside(dirs.mailbox);
    dirs.shared_parcels = mailtree::send_parcels_beside(dirs.send_queue);
    distribute(dirs, members);
    return kExitDone;
}

}  // namespace qb::indrop3
