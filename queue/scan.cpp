/*
 * Maps a mail tree into places, each a directory with the parcel directory of its messages, then
 * sorts the files found there into statuses by name and file kind alone; no message is opened. A
 * caller gets the places first, passes one to entries, and hands the parcel names its messages
 * list to unnamed_parcels to learn which parcel files are left over. Each entry points back to its
 * place instead of holding a copy, so the places must stay alive and unmoved while their entries
 * are in use.
 */
#include "queue/scan.h"

#include <algorithm>

#include "core/note_name.h"
#include "mailtree/mailtree.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "queue/codes.h"
#include "router/routing.h"

namespace qb::queue {

namespace {

using qb::dos::join_path;

constexpr std::string_view kRouterTempSuffix = ".out";

// The layout's paths from an empty root are the paths below the root.
Place make_place(const router::Router& r, Role role, std::string_view name, std::string label,
                 const std::string& parcels) {
    // The full path is built before the label is moved into the result; inside the braces it would
    // be joined from an already emptied string.
    const std::string dir = join_path(r.root, label);
    return Place{role, std::string(name),          std::move(label),
                 dir,  join_path(r.root, parcels), parcels};
}

// The name must be longer than the ending, so a file called just ".bad" has no extension here;
// case does not matter.
bool has_extension(std::string_view name, std::string_view ext) {
    return name.size() > ext.size() &&
           qb::dos::same_name(name.substr(name.size() - ext.size()), ext);
}

}  // namespace

std::vector<Place> places(const router::Router& r) {
    std::vector<Place> out;
    out.push_back(make_place(r, Role::kSendQueue, mailtree::kSendQueue, mailtree::send_queue(""),
                             mailtree::send_parcels("")));
    // The send queue of gateway mode, when this tree has one.
    const mailtree::GatewayDirs relay = mailtree::gateway("", mailtree::kRelayGate);
    if (qb::dos::is_directory(join_path(r.root, relay.out))) {
        out.push_back(
            make_place(r, Role::kSendQueue, mailtree::kRelayGate, relay.out, relay.out_parcels));
    }
    qb::dos::Search users;
    // In DOS "*." matches names without an extension. The directory attribute adds directories to
    // the ordinary files and does not leave the files out, hence the attribute test below; the dot
    // test drops "." and "..".
    for (auto e = users.first(join_path(mailtree::users(r.root), "*."), qb::dos::kAttrDirectory);
         e == qb::dos::kOk; e = users.next()) {
        const std::string name = users.entry().name;
        if ((users.entry().attr & qb::dos::kAttrDirectory) == 0 || name[0] == '.') continue;
        if (!qb::dos::is_directory(mailtree::mailbox(r.root, name))) continue;
        out.push_back(make_place(r, Role::kMailbox, name, mailtree::mailbox("", name),
                                 mailtree::mailbox_parcels("", name)));
    }
    // Gateways as the router found them, in its order.
    for (const router::SourceEntry& s : r.sources) {
        if (s.kind != router::kGateway) continue;
        const mailtree::GatewayDirs g = mailtree::gateway("", s.name);
        out.push_back(make_place(r, Role::kGatewayIn, s.name, g.in, g.in_parcels));
        out.push_back(make_place(r, Role::kGatewayOut, s.name, g.out, g.out_parcels));
        // An Internet gateway's spool and what it set aside, when it has them.
        const std::string gate = join_path(mailtree::gates(""), s.name);
        // These two get no parcel directory, so unnamed_parcels returns nothing for them.
        for (const auto& [role, sub] : {std::pair{Role::kGatewaySpool, mailtree::kGatewaySpool},
                                        std::pair{Role::kGatewayHeld, mailtree::kGatewayHeld}}) {
            const std::string label = join_path(gate, sub);
            const std::string dir = join_path(r.root, label);
            if (qb::dos::is_directory(dir)) out.push_back(Place{role, s.name, label, dir, "", ""});
        }
    }
    return out;
}

std::string Entry::path() const {
    return join_path(place->dir, found.name);
}

std::string Entry::label() const {
    return join_path(place->label, found.name);
}

Place replies(std::string dir) {
    return Place{Role::kReplies, std::string(mailtree::kReplies), dir, dir, "", ""};
}

// The first rule that fits wins, and *code is written only for kFailed. Outside RP and the held
// directory a name without a dot is waiting; in RP the note extension decides instead.
// "failed.B4A" in a mailbox fits none of the suffix rules and reaches b_code_of, which reads 4A as
// hexadecimal: code 74.
Status status_of(Role role, std::string_view name, int* code) {
    if (role == Role::kGatewaySpool) {
        if (name.find('.') == std::string_view::npos) return Status::kWaiting;
        if (qb::dos::same_name(name, mailtree::kGatewayJournal)) return Status::kJournal;
        return Status::kOther;
    }
    if (role == Role::kGatewayHeld)
        return qb::dos::same_name(name, mailtree::kGatewayHeldLog) ? Status::kOther : Status::kHeld;
    const bool note = has_extension(name, core::kNoteExtension);
    if (role == Role::kReplies ? note : name.find('.') == std::string_view::npos) {
        return Status::kWaiting;
    }
    if (has_extension(name, ".bad")) return Status::kBad;
    if (has_extension(name, router::kFinishingSuffix)) return Status::kFinishing;
    if (qb::dos::same_name(name, mailtree::kTranslatorJournal)) return Status::kJournal;
    // The router writes every file it delivers under a name ending ".out".
    if (has_extension(name, kRouterTempSuffix)) return Status::kTemporary;
    for (std::string_view prefix : {mailtree::kIncomingTempPrefix, mailtree::kOutgoingTempPrefix}) {
        if (mailtree::is_translator_temp(name, prefix)) return Status::kTemporary;
    }
    if (const auto b = b_code_of(name)) {
        *code = *b;
        return Status::kFailed;
    }
    return Status::kOther;
}

std::vector<Entry> entries(const Place& place) {
    std::vector<Entry> out;
    qb::dos::Search search;
    // What is no regular file arrives through this callback and not through entry(), so it must be
    // set before first(). Both ways append to the same list, which keeps the order in which the
    // search meets the names.
    search.on_passed_over([&](const qb::dos::PassedOver& odd) {
        // RP holds the signal directory SQ.
        if (place.role == Role::kReplies && odd.kind == qb::dos::EntryKind::kDirectory &&
            qb::dos::same_name(odd.name, mailtree::kSignals)) {
            return;
        }
        Entry entry;
        entry.place = &place;
        entry.found.name = odd.name;
        entry.status = Status::kNotAFile;
        entry.kind = odd.kind;
        out.push_back(std::move(entry));
    });
    for (auto e = search.first(join_path(place.dir, "*.*"), 0); e == qb::dos::kOk;
         e = search.next()) {
        Entry entry;
        entry.place = &place;
        entry.found = search.entry();
        entry.status = status_of(place.role, entry.found.name, &entry.code);
        out.push_back(std::move(entry));
    }
    return out;
}

Place parcels_of(const Place& place) {
    return Place{place.role, place.name, place.parcel_label, place.parcel_dir, "", ""};
}

std::vector<Entry> unnamed_parcels(const Place& parcels, const std::vector<std::string>& named) {
    std::vector<Entry> out;
    if (parcels.dir.empty()) return out;
    for (Entry& e : entries(parcels)) {
        const std::string name = qb::dos::to_lower(e.found.name);
        if (std::find(named.begin(), named.end(), name) != named.end()) continue;
        // A parcel file being written: hbattach.out, or a name and ".TMP".
        if (e.status == Status::kOther && has_extension(name, ".tmp"))
            e.status = Status::kTemporary;
        // status_of calls a parcel without a dot kWaiting, which has no meaning here, so every
        // status but these two becomes kUnnamed: ORPHAN changes from kWaiting, while 12345678.TMP
        // stays kTemporary.
        if (e.status != Status::kTemporary && e.status != Status::kNotAFile) {
            e.status = Status::kUnnamed;
        }
        out.push_back(std::move(e));
    }
    return out;
}

const Place* place_of(const std::vector<Place>& all, std::string_view file_path) {
    const std::string dir = qb::dos::split_dir_name(file_path).first;
    for (const Place& p : all) {
        // Joining an empty name brings the directory into the form that split_dir_name returns.
        // The result points into all; nullptr means that none of its places holds the file.
        if (qb::dos::same_name(join_path(p.dir, ""), dir)) return &p;
    }
    return nullptr;
}

}  // namespace qb::queue
