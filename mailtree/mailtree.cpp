/*
 * Builds the mail tree's path names from the text of the arguments. Paths below the mail root are
 * joined downwards by under, while the "beside" functions split off the last name with
 * parent_and_name and join a sibling to the parent. The directory names come from the constants in
 * the header, so a change of layout is made there.
 */
#include "mailtree/mailtree.h"

#include "platform/dos/find.h"
#include "platform/dos/path.h"

namespace qb::mailtree {
namespace {

using qb::dos::join_path;

// The parent directory and last name of a directory path, a trailing
// separator ignored.
std::pair<std::string, std::string> parent_and_name(std::string_view dir) {
    while (dir.size() > 1 && qb::dos::is_separator(dir.back())) dir.remove_suffix(1);
    // At least one character is left by now, so a path that is only a separator reaches the split
    // intact.
    auto [parent, name] = qb::dos::split_dir_name(dir);
    return {parent, name};
}

std::string under(std::string_view root, std::initializer_list<std::string_view> parts) {
    std::string out(root);
    for (std::string_view p : parts) out = join_path(out, p);
    return out;
}

}  // namespace

// The 10 is six characters and ".TMP", so "INCOMING.TMP" fits the prefix "IN" with 2 + 10 = 12.
// The length test holds the wildcards to exactly six characters.
bool is_translator_temp(std::string_view name, std::string_view prefix) {
    return qb::dos::wildcard_match(std::string(prefix) + "??????.TMP", name) &&
           name.size() == prefix.size() + 10;
}

bool may_be_gateway(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && !qb::dos::same_name(name, kRelayGate) &&
           !qb::dos::same_name(name, kSendQueue);
}

// The separator is added by hand because a bare drive must become "F:\mhs\mail"; joined as a
// directory, "F:" would stay relative to the drive's current directory.
std::string root_under(std::string_view mv) {
    std::string root(mv);
    if (root.empty() || !qb::dos::is_separator(root.back())) root += '\\';
    return root + std::string(kMhsMail);
}

std::string send_queue(std::string_view root) {
    return under(root, {kSendQueue});
}

std::string send_parcels(std::string_view root) {
    return under(root, {kParcel});
}

std::string users(std::string_view root) {
    return under(root, {kUsers});
}

std::string gates(std::string_view root) {
    return under(root, {kGates});
}

std::string mailbox(std::string_view root, std::string_view user) {
    return under(root, {kUsers, user, kMailbox});
}

std::string mailbox_parcels(std::string_view root, std::string_view user) {
    return under(root, {kUsers, user, kMailboxParcel});
}

// The values fill GatewayDirs by position and are all strings, so their order must follow the
// struct's fields.
GatewayDirs gateway(std::string_view root, std::string_view name) {
    const std::string dir = under(root, {kGates, name});
    return {join_path(dir, kGatewayIn), join_path(dir, kGatewayInParcel),
            join_path(dir, kGatewayOut), join_path(dir, kGatewayOutParcel),
            join_path(dir, kGatewayPublic)};
}

std::string parcels_beside(std::string_view mailbox_dir) {
    return join_path(parent_and_name(mailbox_dir).first, kMailboxParcel);
}

std::string send_parcels_beside(std::string_view send_queue_dir) {
    return join_path(parent_and_name(send_queue_dir).first, kParcel);
}

std::string replies_beside(std::string_view user_dir) {
    return join_path(parent_and_name(user_dir).first, kReplies);
}

// The user's directory name becomes the file name: "C:\mail\ann" gives "C:\mail\RP\SQ\ann".
std::string signal_file_beside(std::string_view user_dir) {
    auto [parent, name] = parent_and_name(user_dir);
    return under(parent, {kReplies, kSignals, name});
}

}  // namespace qb::mailtree
