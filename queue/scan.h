// The places of a mail tree where messages wait, and what lies in each.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/find.h"
#include "router/router.h"

namespace qb::queue {

// kGatewaySpool and kGatewayHeld: an Internet gateway's messages from the
// mail server and those its inbound program set aside.
enum class Role {
    kSendQueue,
    kMailbox,
    kGatewayIn,
    kGatewayOut,
    kReplies,
    kGatewaySpool,
    kGatewayHeld
};

struct Place {
    Role role = Role::kSendQueue;
    std::string name;          // "snd", the user or the gateway
    std::string label;         // the directory below the mail root, "users\ann\qb"
    std::string dir;           // full DOS path
    std::string parcel_dir;    // where its messages' attachments lie
    std::string parcel_label;  // the same below the mail root
};

// The send queue (both forms, when there), every mailbox under users, and
// the "in" and "out" of every gateway the router would see.
std::vector<Place> places(const router::Router& router);
// An RP directory of outgoing notes (a full DOS path), which INDROP1 reads.
Place replies(std::string dir);

enum class Status {
    kWaiting,    // a message (or in RP a note) name: the next program takes it
    kBad,        // set aside by the router
    kFinishing,  // delivered; its deletions are finished by the next router run
    kFailed,     // renamed to its B-code by a translator
    kTemporary,  // a file being written, or left by a stopped run
    kJournal,    // a translator's record of the batch it commits
    kOther,      // a name no program takes
    kNotAFile,   // a symlink, FIFO or device: passed over by every program
    kUnnamed,    // a parcel file that no message of its directory names
    kHeld,       // set aside whole by an Internet gateway's inbound program
};

struct Entry {
    const Place* place = nullptr;
    qb::dos::FoundEntry found;
    Status status = Status::kOther;
    int code = 0;  // kFailed: the result code
    qb::dos::EntryKind kind = qb::dos::EntryKind::kFile;
    std::string path() const;
    std::string label() const;  // below the mail root
};

Status status_of(Role role, std::string_view name, int* code);
// Every entry of a place, in name order.
std::vector<Entry> entries(const Place& place);
// The place's parcel directory as a place of its own (no parcel directory).
Place parcels_of(const Place& place);
// The entries of a parcel directory that are no attachment of the named
// ones (lower case): files no message names, temporaries, non-files.
std::vector<Entry> unnamed_parcels(const Place& parcels, const std::vector<std::string>& named);

// The place whose directory holds the file (compared without regard to case).
const Place* place_of(const std::vector<Place>& all, std::string_view file_path);

}  // namespace qb::queue
