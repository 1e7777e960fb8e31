/*
 * Finds the owner of a note file and decides from it which author the message carries. load() must
 * run first: it keeps the user table and the outbound directory that owner_of() matches against,
 * and author_for() turns that result and the written author into the final one.
 */
#include "outbound/authors.h"

#include "admin/paths.h"
#include "admin/qbaccess.h"
#include "admin/text.h"
#include "core/errors.h"
#include "core/files.h"
#include "platform/netware/drive.h"
#include "platform/netware/network.h"
#include "platform/netware/shell.h"

namespace qb::outbound {
namespace {

constexpr std::string_view kSupervisor = "SUPERVISOR";

// Makes name comparisons ignore case and surrounding blanks.
std::string folded(std::string_view text) {
    return admin::upper(admin::trim(text));
}

}  // namespace

void Authors::load(std::string_view table_path, std::string_view outbound_dir) {
    records_.clear();
    loaded_ = !table_path.empty();
    outbound_dir_ = admin::canonical(outbound_dir);
    if (!loaded_) return;
    admin::UserTableReader table;
    dos::Error e = table.open(table_path);
    if (e != dos::kOk) core::raise_host_failure(e, table_path);
    for (admin::UserRecord r; table.next(r);) records_.push_back(std::move(r));
    // next() returns false at the end and on a failure alike; without this test a table read
    // halfway would make users look unregistered.
    if (table.error() != dos::kOk) core::raise_host_failure(table.error(), table_path);
    table.close();
}

NoteOwner Authors::owner_of(std::string_view note_path) const {
    NoteOwner owner;
    if (!loaded_) return owner;
    const netware::ObjectId id = netware::file_owner(note_path);
    if (id == 0) return owner;
    // Holds for the early returns below and is replaced once the owner proves to be an ordinary
    // user. When the server gives no name for the ID, the table alone decides.
    owner.kind = NoteOwner::Kind::kTrusted;
    if (id == netware::kSupervisorId) return owner;
    const std::string server = admin::server_part(outbound_dir_);
    const netware::Shell& shell = netware::shell();
    if (auto info = shell.object_name(server, id)) {
        const std::string name = folded(info->name);
        if (name == kSupervisor || name == admin::kServiceUser ||
            name == folded(shell.user_name(server))) {
            return owner;
        }
    }
    // The owner's directory is a sibling of RP, named after its object ID.
    const std::string own_dir =
        admin::join(admin::directory_part(outbound_dir_), netware::mail_directory_name(id));
    owner.kind = NoteOwner::Kind::kUnregistered;
    for (const admin::UserRecord& r : records_) {
        // Entries without a directory are passed over, and the first match wins.
        if (!r.user_directory.empty() && admin::canonical(r.user_directory) == own_dir) {
            owner.kind = NoteOwner::Kind::kRegistered;
            owner.short_name = r.short_name;
            owner.full_name = r.full_name;
            break;
        }
    }
    return owner;
}

std::string author_for(const NoteOwner& owner, std::string_view author) {
    switch (owner.kind) {
        case NoteOwner::Kind::kUnchecked:
        case NoteOwner::Kind::kTrusted:
            return std::string(author);
        case NoteOwner::Kind::kUnregistered:
            // Raising leaves the function, so this case does not run on into the next.
            core::raise_translation(core::terr::kOwnerUnknown);
        case NoteOwner::Kind::kRegistered:
            break;
    }
    const std::size_t at = author.find('@');
    const std::string user = folded(author.substr(0, at));
    if (user == folded(owner.short_name)) return std::string(author);
    // A full name counts only without an "@"; with one, the short name replaces it.
    if (at == std::string_view::npos && !owner.full_name.empty() &&
        user == folded(owner.full_name)) {
        return std::string(author);
    }
    // A name is looked up in the address book, which knows users by their
    // full names; an address keeps its workgroup.
    if (at == std::string_view::npos && !owner.full_name.empty()) return owner.full_name;
    // For owner ANNA, "bob@ west" becomes "ANNA @ west"; a bare "bob" becomes "ANNA" when the
    // entry has no full name.
    std::string as_owner = owner.short_name;
    if (at != std::string_view::npos) {
        as_owner += " @ ";
        as_owner += admin::trim(author.substr(at + 1));
    }
    return as_owner;
}

}  // namespace qb::outbound
