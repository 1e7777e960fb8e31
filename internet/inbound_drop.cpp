/*
 * Turns each spool file into an SMF message with its parcel files, in batches that are delivered
 * together. one() reads a spool file, parts the envelope from the message, converts it and writes
 * the results to work as members of the commit group; commit() then names a whole batch at once.
 * group_, reserved_ and pending_ describe the open batch and belong together. A message that
 * cannot be converted is moved aside by hold() and the run goes on, while a Stop ends the run and
 * is caught in run_gateway(). recover() must come before run(), because it reads the old journal
 * and empties work.
 */
#include "internet/inbound_drop.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "core/smf_items.h"
#include "internet/address_map.h"
#include "internet/inbound.h"
#include "internet/settings.h"
#include "internet/spool.h"
#include "mailtree/mailtree.h"
#include "platform/dos/clock.h"
#include "platform/dos/commit.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"

namespace qb::internet::indrop {
namespace {

void say(const std::string& text) {
    dos::write_standard_output(dos::visible_text(text) + "\n");
}

// A failure that says nothing about the message: the run stops, the mail waits.
struct Stop {
    std::string why;
};

std::string error_text(dos::Error e) {
    return "DOS error " + std::to_string(e);
}

// Names of the plain files in a directory matching a pattern.
std::vector<std::string> files_in(const std::string& dir, std::string_view pattern) {
    std::vector<std::string> out;
    dos::Search search;
    for (dos::Error e = search.first(dos::join_path(dir, pattern), 0); e == dos::kOk;
         e = search.next())
        out.push_back(search.entry().name);
    return out;
}

// The whole of a file, at most most bytes (none when it is longer).
std::optional<std::string> read_file(const std::string& path, std::uint64_t most) {
    auto f = dos::open(path, dos::kRead | dos::kDenyNone);
    if (!f) throw Stop{"cannot open " + path + " (" + error_text(f.error()) + ")"};
    auto length = f->length();
    if (!length) throw Stop{"cannot read " + path + " (" + error_text(length.error()) + ")"};
    // None and Stop mean different things to one(): a file that is too long is held as a bad
    // message, while one that cannot be read ends the run and stays in the spool.
    if (*length > most) return std::nullopt;
    std::string bytes(*length, '\0');
    if (dos::Error e = f->read_exact(bytes.data(), bytes.size()))
        throw Stop{"cannot read " + path + " (" + error_text(e) + ")"};
    return bytes;
}

void write_file(dos::CommitGroup& group, const std::string& temp, const std::string& final_path,
                std::string_view bytes, const std::string& key) {
    auto f = dos::create_temporary(temp);
    if (!f) throw Stop{"cannot create " + temp + " (" + error_text(f.error()) + ")"};
    if (dos::Error e = f->write_exact(bytes.data(), bytes.size())) {
        // The file has not joined the group yet, so discarding the group would not cover it; the
        // partial file is removed here.
        f->close();
        (void)dos::remove(temp);
        throw Stop{"cannot write " + temp + " (" + error_text(e) + ")"};
    }
    // The open file passes to the group. The key is the spool name, shared by all outputs of a
    // message, and it is what recover() gets back from the journal.
    group.add_file(std::move(*f), temp, final_path, key);
}

void make_directory_if_missing(const std::string& dir) {
    if (dos::is_directory(dir)) return;
    if (dos::Error e = dos::make_directory(dir))
        throw Stop{"cannot make " + dir + " (" + error_text(e) + ")"};
}

// What is read of a message in in for its attachment list.
constexpr std::size_t kSweepHead = 1u << 20;

class Drop {
  public:
    // Both arguments are kept as references and must outlive the Drop. The journal is set before a
    // file can join the group.
    Drop(const GatewayPlace& place, const AddressMap& map) : place_(place), map_(map) {
        group_.set_journal(journal());
    }

    void recover() {
        // The delivered messages leave the spool before the journal goes. The other way round, a
        // cut between the two steps would lose the record of what was delivered, and the next run
        // would convert those messages again.
        for (const std::string& key : dos::CommitGroup::delivered(journal()))
            (void)dos::remove(dos::join_path(place_.spool, key));
        if (dos::Error e = dos::CommitGroup::remove_journal(journal()))
            throw Stop{"cannot remove " + journal() + " (" + error_text(e) + ")"};
        for (const std::string& name : files_in(place_.work, "*.*"))
            (void)dos::remove(dos::join_path(place_.work, name));
        sweep_parcels();
        sweep_stale_temps();
    }

    void run() {
        // The names are gathered before the first message is handled, so moving and deleting spool
        // files does not disturb a running search. The pattern takes only names without an
        // extension.
        for (const std::string& name : files_in(place_.spool, "*.")) {
            one(name);
            if (pending_ >= kBatchSize) commit();
        }
        // Delivers the last, partly filled batch: 130 good messages make two batches of 64 and one
        // of 2. Held messages do not count.
        commit();
    }

    // Set aside so far; the others of a stopped run are back in the spool.
    void abandon() { group_.discard(); }

  private:
    std::string journal() const { return dos::join_path(place_.spool, mailtree::kGatewayJournal); }

    // Parcel files that no file of in names (its ".bad" ones too): left by a
    // run cut short between naming a message's parcels and naming the
    // message. Nothing is removed when a file of in cannot be read.
    void sweep_parcels() {
        // Names are compared in upper case on both sides. The set must be complete before the
        // first removal, since a parcel missing from it is taken for an orphan.
        std::set<std::string> named;
        for (const std::string& name : files_in(place_.in, "*.*")) {
            auto f = dos::open(dos::join_path(place_.in, name), dos::kRead | dos::kDenyNone);
            if (!f) return;
            std::string head(kSweepHead, '\0');
            auto n = f->read(head.data(), head.size());
            if (!n) return;
            head.resize(*n);
            for (const std::string& item : core::attachment_items(head))
                named.insert(dos::to_upper(item));
        }
        for (const std::string& name : files_in(place_.in_parcels, "*.*"))
            if (!named.count(dos::to_upper(name)))
                (void)dos::remove(dos::join_path(place_.in_parcels, name));
    }

    void sweep_stale_temps() {
        dos::Search search;
        const std::time_t now = dos::now_seconds();
        for (dos::Error e = search.first(dos::join_path(place_.spool_temp, "*.*"), 0);
             e == dos::kOk; e = search.next()) {
            int y, mo, d, h, mi, s;
            dos::unpack_time(search.entry().time, &y, &mo, &d, &h, &mi, &s);
            std::tm tm{};
            // std::tm counts years from 1900 and months from 0, so June 2026 is 126 and 5.
            tm.tm_year = y - 1900;
            tm.tm_mon = mo - 1;
            tm.tm_mday = d;
            tm.tm_hour = h;
            tm.tm_min = mi;
            tm.tm_sec = s;
            // A negative value lets mktime work out whether summer time applied at that moment.
            tm.tm_isdst = -1;
            // A younger file may still be in the hands of a running accept, so it stays.
            if (now - std::mktime(&tm) > kStaleTempSeconds)
                (void)dos::remove(dos::join_path(place_.spool_temp, search.entry().name));
        }
    }

    // The outputs of the open batch still lie in work under other names, so a look at the parcel
    // directory alone would miss them; reserved_ fills that gap.
    bool parcel_taken(std::string_view name) const {
        return reserved_.count(dos::to_upper(name)) ||
               dos::exists(dos::join_path(place_.in_parcels, name));
    }

    // The message's name in in: its spool name unless one stands there.
    std::string message_name(const std::string& spool_name) const {
        std::string name = spool_name;
        // When the name is taken, its first six characters are kept and a hex count follows:
        // AB12CD34 is tried as AB12CD00, AB12CD01 and so on to AB12CDFF, and then the run stops.
        // The "M:" prefix keeps message names apart from parcel names in the shared set, as a DOS
        // file name cannot hold a colon.
        for (unsigned n = 0; reserved_.count(dos::to_upper("M:" + name)) ||
                             dos::exists(dos::join_path(place_.in, name));
             ++n) {
            char tail[8];
            std::snprintf(tail, sizeof tail, "%02X", n & 0xFF);
            name = spool_name.substr(0, 6) + tail;
            if (n > 0xFF) throw Stop{"no free message name in " + place_.in};
        }
        return name;
    }

    void one(const std::string& name) {
        const std::string path = dos::join_path(place_.spool, name);
        const Limits& limits = map_.settings().limits;
        // The envelope stands in the same file before the message, so its greatest size is added
        // to the message limit.
        auto bytes = read_file(path, limits.message_size + kMaxEnvelope);
        if (!bytes)
            return hold(name, "larger than " + std::to_string(limits.message_size) + " bytes");
        auto spooled = parse_spool(*bytes);
        if (!spooled) return hold(name, "no envelope of the accept program");
        InboundEnvelope env;
        env.recipients = spooled->envelope.recipients;
        env.sender.address = spooled->envelope.sender;
        env.smf_address = [this](const Mailbox& m) {
            return map_.sender(m.address, m.name).text();
        };
        // Anyone on the Internet can write a site user's address in From:
        // the sender stays a correspondent at the gateway, never a user here.
        env.smf_sender = [this](const Mailbox& m) {
            QuillbayAddress q = map_.sender(m.address, m.name);
            // A result in a workgroup other than the gateway's would pass for a local user. It is
            // moved to the gateway's workgroup and carries the Internet address, or an empty one
            // when is_safe_addr_spec() refuses it.
            if (!dos::same_name(q.workgroup, map_.settings().gateway)) {
                q.workgroup = map_.settings().gateway;
                q.internet = is_safe_addr_spec(m.address) ? m.address : std::string();
            }
            return q.text();
        };
        InboundResult c =
            convert_message(std::string_view(*bytes).substr(spooled->message_offset), env, limits,
                            [this](std::string_view n) { return parcel_taken(n); });
        if (!c.message) return hold(name, c.set_aside);
        int n = 0;
        for (const ParcelFile& p : c.message->parcels) {
            char ext[16];
            // In work, the parcels of spool file AB12CD34 are AB12CD34.001, .002 and so on, and
            // its message is plain AB12CD34. Spool names have no extension, so messages of one
            // batch cannot collide there.
            std::snprintf(ext, sizeof ext, ".%03d", ++n);
            write_file(group_, dos::join_path(place_.work, name + ext),
                       dos::join_path(place_.in_parcels, p.parcel_name), p.bytes, name);
            // From here on parcel_taken() refuses this name to the later messages of the batch.
            reserved_.insert(dos::to_upper(p.parcel_name));
        }
        const std::string final_name = message_name(name);
        write_file(group_, dos::join_path(place_.work, name), dos::join_path(place_.in, final_name),
                   c.message->text, name);
        reserved_.insert(dos::to_upper("M:" + final_name));
        // Joins the spool file to the group as the source of these outputs, so that it is deleted
        // only once they are delivered.
        group_.add_source(path);
        ++pending_;
    }

    void commit() {
        if (group_.empty()) return;
        if (dos::Error e = group_.commit()) {
            // The path is copied before the discard, so the error text does not depend on what the
            // group keeps afterwards.
            const std::string at = group_.failed_at();
            group_.discard();
            throw Stop{"cannot deliver into " + at + " (" + error_text(e) + ")"};
        }
        if (dos::Error e = group_.close_journal())
            throw Stop{"cannot remove " + journal() + " (" + error_text(e) + ")"};
        // The batch now stands in its final directories, where dos::exists() finds it, so the
        // reserved names can go.
        pending_ = 0;
        reserved_.clear();
    }

    // The spool file moves whole into held, and the log says why.
    void hold(const std::string& name, const std::string& why) {
        const std::string from = dos::join_path(place_.spool, name);
        std::string to = dos::join_path(place_.held, name);
        dos::Error e = dos::rename(from, to);
        // DOS answers access denied when the new name is already in use. Then extensions .000 to
        // .0FF are tried, 256 in all; another error ends the loop at once and stops the run.
        for (unsigned n = 0; e == dos::kAccessDenied && n < 0x100; ++n) {
            char tail[8];
            std::snprintf(tail, sizeof tail, ".%03X", n);
            to = dos::join_path(place_.held, name + tail);
            e = dos::rename(from, to);
        }
        if (e != dos::kOk) throw Stop{"cannot set " + from + " aside (" + error_text(e) + ")"};
        (void)dos::flush_directory(place_.held);
        const dos::DateTime t = dos::now();
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                      t.hour, t.minute, t.second);
        // Taken from the final path, so the log and the console give the name with its extension
        // if one was added.
        const std::string held_name = dos::split_dir_name(to).second;
        const std::string line =
            std::string(stamp) + " " + held_name + " " + dos::visible_text(why) + "\r\n";
        say("INETIN: message " + held_name + " set aside in " + place_.held + ": " + why);
        const std::string log = dos::join_path(place_.held, mailtree::kGatewayHeldLog);
        // An existing log is opened as it is and the line goes at its end; the first held message
        // creates it.
        auto f =
            dos::exists(log) ? dos::open(log, dos::kWrite | dos::kDenyWrite) : dos::create(log);
        if (!f) return;  // the message is kept; only the line is lost
        if (f->seek(0, dos::Whence::kEnd)) (void)f->write_exact(line.data(), line.size());
        f->close();
    }

    const GatewayPlace& place_;
    const AddressMap& map_;
    dos::CommitGroup group_;
    std::set<std::string> reserved_;  // parcel names and "M:" message names of the batch
    int pending_ = 0;
};

}  // namespace

int run_gateway(std::string_view gateway_dir) {
    const auto place = gateway_place(gateway_dir);
    if (!place) {
        say("INETIN: " + std::string(gateway_dir) + " is no gateway directory under gates");
        return kStopped;
    }
    // An optional lets the map be built inside the try block and still outlive it, as Drop refers
    // to it. Broken settings end the run before a spool file is touched.
    std::optional<AddressMap> map;
    try {
        map.emplace(AddressMap::load(load_settings(place->public_dir)));
    } catch (const ConfigError& e) {
        say(std::string("INETIN: ") + e.what() + "; the mail waits");
        return kStopped;
    }
    Drop drop(*place, *map);
    try {
        for (const std::string* dir : {&place->work, &place->held}) make_directory_if_missing(*dir);
        drop.recover();
        drop.run();
    } catch (const Stop& s) {
        // Drops the unfinished batch. Batches committed earlier in the run stay delivered.
        drop.abandon();
        say("INETIN: " + s.why + "; the mail waits in " + place->spool);
        return kStopped;
    }
    return kDone;
}

int run() {
    // The program stands in gates\<g>\public.
    std::string dir = dos::split_dir_name(dos::program_path()).first;
    while (dir.size() > 1 && dos::is_separator(dir.back())) dir.pop_back();
    // Trailing separators are gone by now, so this split takes off the public directory itself:
    // gates\G1\public gives gates\G1.
    return run_gateway(dos::split_dir_name(dir).first);
}

}  // namespace qb::internet::indrop
