/*
 * Stores one message from standard input in the gateway's spool, or tells the mail server by exit
 * code why it did not. run finds the gateway, loads the address mapping and tests the recipients,
 * and only then does spool_message read the input, so a refusal leaves nothing in the spool. One
 * unknown recipient refuses the message for all of them.
 */
#include "internet/accept.h"

#include "internet/address_map.h"
#include "internet/settings.h"
#include "internet/spool.h"
#include "mailtree/mailtree.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::internet::accept {
namespace {

void say(const std::string& text) {
    dos::write_standard_output(dos::visible_text(text) + "\n");
}

int temporary(const std::string& why) {
    say("qbaccept: " + why + "; the message stays with the mail server");
    return kTempFail;
}

// The result is dropped because a directory that could not be made shows up at once, when
// create_unique fails in it.
void make_directory_if_missing(const std::string& dir) {
    if (!dos::is_directory(dir)) (void)dos::make_directory(dir);
}

// Writes the envelope and the whole of standard input under a fresh name in
// spool\tmp, flushed, then gives it its name in spool.
int spool_message(const GatewayPlace& place, const SpoolEnvelope& envelope) {
    make_directory_if_missing(place.spool);
    make_directory_if_missing(place.spool_temp);
    std::string temp;
    auto file = dos::create_unique(place.spool_temp, &temp);
    if (!file) return temporary("cannot create a file in " + place.spool_temp);
    const std::string head = envelope_text(envelope);
    dos::Error err = file->write_exact(head.data(), head.size());
    // Static, to keep 64 KB off the stack.
    static char buf[64 * 1024];
    while (err == dos::kOk) {
        auto n = dos::read_standard_input(buf, sizeof buf);
        if (!n) {
            err = n.error();
            break;
        }
        // A read of 0 bytes is the end of the input; err is still kOk, so the message counts as
        // complete.
        if (*n == 0) break;
        err = file->write_exact(buf, *n);
    }
    if (err != dos::kOk) {
        file->close();
        (void)dos::remove(temp);
        return temporary("cannot store the message (DOS error " + std::to_string(err) + ")");
    }
    const std::string name = dos::split_dir_name(temp).second;
    // The name was unique in the temporary directory, which promises nothing about the spool,
    // hence the retries below.
    err = dos::commit_rename(*file, temp, dos::join_path(place.spool, name));
    // A name taken in spool: the file is closed and flushed; a fresh name.
    for (int attempt = 0; err == dos::kAccessDenied && attempt < 100; ++attempt) {
        std::string other;
        // The probe is made only to get another unused name. It is closed and removed, and the
        // finished message in temp is renamed to that name, so nothing is written twice.
        auto probe = dos::create_unique(place.spool_temp, &other);
        if (!probe) break;
        probe->close();
        (void)dos::remove(other);
        err = dos::rename(temp, dos::join_path(place.spool, dos::split_dir_name(other).second));
        // A plain rename is used here, so the directory is flushed explicitly before the message
        // is reported as accepted.
        if (err == dos::kOk) err = dos::flush_directory(place.spool);
    }
    if (err != dos::kOk) {
        (void)dos::remove(temp);
        return temporary("cannot name the message in " + place.spool + " (DOS error " +
                         std::to_string(err) + ")");
    }
    return kAccepted;
}

}  // namespace

int run(const std::vector<std::string>& words) {
    if (words.size() < 3)
        return temporary("usage: qbaccept <gateway directory> <sender> <recipient>...");
    // The mail server's configuration may name the gateway through a symlink.
    const auto real = dos::real_path(words[0]);
    const auto place = real ? gateway_place(*real) : std::nullopt;
    if (!place) return temporary(words[0] + " is no gateway directory under gates");
    std::optional<AddressMap> map;
    try {
        map.emplace(AddressMap::load(load_settings(place->public_dir)));
    } catch (const ConfigError& e) {
        return temporary(e.what());
    }
    SpoolEnvelope envelope;
    // A sender that is empty or not a safe address does not stop the message; the envelope then
    // carries an empty sender.
    if (is_safe_addr_spec(words[1])) envelope.sender = words[1];
    for (std::size_t i = 2; i < words.size(); ++i) {
        const auto q = map->recipient(words[i]);
        // Registered: a mailbox in the mail tree (a user, or a group INDROP3 serves).
        if (!q || !dos::is_directory(mailtree::mailbox(place->root, q->user))) {
            say("qbaccept: <" + words[i] + ">: no such Quillbay user");
            return kNoUser;
        }
        // The spool gets the mapped form and not the word given: a site user jsmith is stored as
        // JSMITH @ the local workgroup.
        envelope.recipients.push_back(q->user + " @ " + q->workgroup);
    }
    return spool_message(*place, envelope);
}

}  // namespace qb::internet::accept
