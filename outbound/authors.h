// Who wrote an outgoing note. Its author record is the client's word; on a
// network volume the file's owner is the server's. A note whose author is
// not its owner's entry in the gateway's user table goes out as mail from
// the owner, so that no user can send as another by writing into RP.
// Notes of the supervisor and of the gateway's own logins go out as
// written; a note whose owner has no entry is refused.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "admin/user_table.h"
#include "core/message.h"

namespace qb::outbound {

struct NoteOwner {
    enum class Kind {
        kUnchecked,     // no user table given, or not on a network volume
        kTrusted,       // the supervisor or the gateway itself
        kRegistered,    // a user with an entry
        kUnregistered,  // a user without one
    };
    Kind kind = Kind::kUnchecked;
    std::string short_name;
    std::string full_name;
};

class Authors {
  public:
    // Reads the user table (nothing when path is empty: every note
    // unchecked); a table that cannot be read is a host failure, so the
    // notes wait for the next run. outbound_dir is the RP directory whose
    // siblings are the users' directories.
    void load(std::string_view table_path, std::string_view outbound_dir);
    NoteOwner owner_of(std::string_view note_path) const;

  private:
    bool loaded_ = false;
    std::string outbound_dir_;
    std::vector<admin::UserRecord> records_;
};

// The author the message goes out with: the note's own when it names the
// owner (by short name before any "@", or by full name), else the owner's
// short name with the author's workgroup, or for a name without one the
// owner's full name (as the address book knows it). An unregistered owner raises
// translation error 99.
std::string author_for(const NoteOwner& owner, std::string_view author);

}  // namespace qb::outbound
