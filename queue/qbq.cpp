/*
 * Shows an operator what lies in the queues of a mail tree, without changing a file itself.
 * run_qbq parses the command line, answers the code reference at once, and otherwise finds the
 * mail root and its sources before it lists the whole tree or shows one message. Both views take a
 * file's status from its name and place, have the message summarised, and gather their lines in a
 * Listing that is printed in one go at the end. Names and header texts pass through visible_text
 * on their way into the output.
 */
#include "queue/qbq.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "mailtree/mailtree.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "queue/codes.h"
#include "queue/scan.h"
#include "queue/summary.h"
#include "router/frame.h"
#include "router/notice.h"

namespace qb::queue {

namespace {

using qb::dos::visible_text;

// A listing is plain text for a terminal, a pipe or a file, never the
// console screen of a workstation.
void print(std::string_view text) {
    qb::dos::write_standard_output(text);
}

// Printed whenever parse refuses the command line; the forms given here have to match what parse
// accepts.
constexpr std::string_view kUsage =
    "usage: qbq [-m MAILROOT] [-r RPDIR]... [list] | qbq [-m MAILROOT] show FILE | qbq codes\n";
// Where the sender, recipient and attachment lines of a listed message start.
constexpr std::size_t kIndent = 29;

// The command line after parse. An unset root means that the mail root is searched for; file is
// filled for the verb show only, and replies stays empty for the verbs other than list.
struct Options {
    std::optional<std::string> root;   // as MAIL would be written
    std::vector<std::string> replies;  // RP directories to list too
    std::string verb = "list";
    std::string file;
};

// Reads options in pairs, then an optional verb, then a file for show. Whatever does not fit gives
// nullopt, which run_qbq answers with the usage text.
std::optional<Options> parse(const std::vector<std::string>& args) {
    Options o;
    std::size_t i = 0;
    // An option is taken only if a value follows it. A lone "-m" at the end thus drops out of the
    // loop, becomes the verb, and is refused below as an unknown one.
    for (; i + 1 < args.size() && args[i].size() == 2 && (args[i][0] == '-' || args[i][0] == '/');
         i += 2) {
        // A second -m fails this test and ends in the refusal below, whereas -r may be repeated
        // and collects its directories in order.
        if (args[i][1] == 'm' && !o.root) {
            o.root = args[i + 1];
        } else if (args[i][1] == 'r') {
            o.replies.push_back(args[i + 1]);
        } else {
            return std::nullopt;
        }
    }
    if (i < args.size()) o.verb = args[i++];
    if (o.verb == "show" && i < args.size()) o.file = args[i++];
    // An unknown verb never gets a file, so the first condition refuses it together with a show
    // that names none. codes needs no mail tree and takes no -m; -r makes sense for list alone.
    const bool fits = (o.verb == "list" || o.verb == "codes" || !o.file.empty()) &&
                      (o.verb != "codes" || !o.root) && (o.verb == "list" || o.replies.empty());
    // Arguments left over after the verb and its file are an error, not ignored.
    if (!fits || i != args.size()) return std::nullopt;
    return o;
}

// Formats into a string of just the right length: the first call only measures, the second writes.
// The values go through C varargs, so their types must match the format exactly and a std::string
// has to be passed as c_str().
std::string printf_text(const char* format, auto... values) {
    std::string out(static_cast<std::size_t>(std::snprintf(nullptr, 0, format, values...)), '\0');
    std::snprintf(out.data(), out.size() + 1, format, values...);
    return out;
}

// Days since 1970-01-01 of a civil date.
long days_from_civil(long y, long m, long d) {
    // Counts the year from March, so that a leap day falls at its end and the month lengths follow
    // one formula. January and February belong to the year before.
    y -= m <= 2;
    // Rounds down for years below zero too, where plain division would round towards zero; yoe
    // then stays within 0..399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    // The last number shifts the count to 1970. For 1970-01-01 the year becomes 1969, era 4, yoe
    // 369 and doy 306: 584388 + 134685 + 92 - 3 + 306 - 719468 = 0.
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// Knows no time zone, so the result is fit only for subtracting from another one taken by the same
// clock.
long seconds_of(int year, int month, int day, int hour, int minute, int second) {
    return days_from_civil(year, month, day) * 86400L + hour * 3600L + minute * 60L + second;
}

// Gives the age in one unit, rounded down, and moves to the next unit once two of it are full: 119
// seconds are "119s", 120 are "2m", 7200 are "2h" and 172800 are "2d". A file dated after the
// present clock is "new" rather than a negative age.
std::string age_text(qb::dos::FileTime t) {
    int y, mo, d, h, mi, s;
    qb::dos::unpack_time(t, &y, &mo, &d, &h, &mi, &s);
    const qb::dos::DateTime now = qb::dos::now();
    const long age = seconds_of(now.year, now.month, now.day, now.hour, now.minute, now.second) -
                     seconds_of(y, mo, d, h, mi, s);
    if (age < 0) return "new";
    if (age < 120) return printf_text("%lds", age);
    if (age < 2 * 3600) return printf_text("%ldm", age / 60);
    if (age < 2 * 86400) return printf_text("%ldh", age / 3600);
    return printf_text("%ldd", age / 86400);
}

std::string time_text(qb::dos::FileTime t) {
    int y, mo, d, h, mi, s;
    qb::dos::unpack_time(t, &y, &mo, &d, &h, &mi, &s);
    return printf_text("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
}

// Heading for the waiting files of a place, saying which program takes them next. The main send
// queue and those of gateway modes share one role, and only the name tells them apart.
std::string place_title(const Place& p) {
    switch (p.role) {
        case Role::kSendQueue:
            return p.name == mailtree::kSendQueue
                       ? "send queue " + p.label + ": waiting for the router"
                       : "send queue of gateway mode " + p.label + ": waiting for the router (-g)";
        case Role::kMailbox:
            return "mailbox of " + p.name + " " + p.label + ": waiting for INDROP2";
        case Role::kGatewayIn:
            return "from gateway " + p.name + " " + p.label + ": waiting for the router";
        case Role::kGatewayOut:
            return "to gateway " + p.name + " " + p.label + ": waiting for the gateway's program";
        case Role::kReplies:
            return "outgoing notes " + p.label + ": waiting for INDROP1";
        case Role::kGatewaySpool:
            return "from the mail server to gateway " + p.name + " " + p.label +
                   ": waiting for the gateway's program";
        case Role::kGatewayHeld:
            return "held by gateway " + p.name + " " + p.label;
    }
    return p.label;
}

// What the status of a set-aside entry means, and what to do about it.
std::string status_text(const Entry& e) {
    // Several cases look at e.place for the role, so the entry must have one; show tests for a
    // null place before it calls this.
    switch (e.status) {
        case Status::kWaiting:
            return "waiting";
        case Status::kBad:
            return "set aside by the router (.bad)";
        case Status::kFinishing:
            return std::string("delivered; the next ") +
                   (e.place->role == Role::kMailbox ? "INDROP2" : "router") +
                   " run deletes it and its attachments (.del)";
        case Status::kFailed: {
            // Gives the code both as it stands in the file name and in decimal: 31 becomes "B1F
            // (31)".
            const std::string code = printf_text("B%02X (%d)", e.code, e.code);
            const bool inbound = e.place->role == Role::kMailbox;
            // The code table covers the two translators only. Elsewhere the number is shown
            // without a meaning, since a text from the table could mislead.
            if (!inbound && e.place->role != Role::kReplies) return "failed input " + code;
            const std::string_view meaning =
                result_meaning(inbound ? Translator::kInbound : Translator::kOutbound, e.code);
            return (inbound ? "INDROP2" : "INDROP1") + std::string(" failed, ") + code + ": " +
                   (meaning.empty() ? "unknown code" : std::string(meaning));
        }
        case Status::kTemporary:
            return "temporary: being written, or left by a stopped run";
        case Status::kJournal:
            return std::string("journal of ") +
                   (e.place->role == Role::kReplies        ? "INDROP1"
                    : e.place->role == Role::kGatewaySpool ? "the gateway's program"
                                                           : "INDROP2") +
                   "'s batch: a run is working, or was cut short; the next run takes it up";
        case Status::kOther:
            return "not a mail name: no program takes it";
        case Status::kUnnamed:
            return "no message here names it";
        case Status::kHeld:
            return "set aside whole, as received: why in " + std::string(mailtree::kGatewayHeldLog);
        case Status::kNotAFile:
            return "not a regular file (" + std::string(qb::dos::entry_kind_name(e.kind)) +
                   "): every program passes over it";
    }
    return "";
}

// The send queue and the gateways' "in": where the router's rules apply.
bool read_by_router(const Place* p) {
    // Accepts null because show may have a file that lies in none of the tree's places.
    return p != nullptr && (p->role == Role::kSendQueue || p->role == Role::kGatewayIn);
}

// An SMF message, which the listing reads (a note in RP is shown by qbnote).
bool is_message(const Entry& e) {
    const Status s = e.status;
    const Role r = e.place->role;
    if (r == Role::kGatewaySpool || r == Role::kGatewayHeld) return false;  // not SMF yet
    return r != Role::kReplies && (s == Status::kWaiting || s == Status::kBad ||
                                   s == Status::kFinishing || s == Status::kFailed);
}

// Collects the output line by line and prints nothing itself. It keeps a reference to the router,
// which must outlive it.
class Listing {
  public:
    explicit Listing(const router::Router& router) : router_(router) {}

    void add(std::string text) { out_ += text + "\n"; }
    void detail(const std::string& text) { add(std::string(kIndent, ' ') + text); }

    // The first line of an entry, then what its message says; the names
    // of the attachments it lists (lower case).
    std::vector<std::string> entry(const Entry& e, const std::string& what) {
        // Size and age are left out for something that is no regular file; the dashes keep the
        // columns in place.
        const bool odd = e.status == Status::kNotAFile;
        // The fields add up to 12 + 1 + 8 + 1 + 5 + 2 = 29 characters, which is kIndent. If a
        // width changes here, kIndent must follow, or the detail lines no longer line up.
        const std::string head = printf_text("%-12s %8s %5s  ", visible_text(what).c_str(),
                                             odd ? "-" : std::to_string(e.found.size).c_str(),
                                             odd ? "-" : age_text(e.found.time).c_str());
        // Entries that are not read as messages get one line and return no attachment names. A
        // waiting one that reaches this point is a note in RP or a message in a gateway's spool.
        if (!is_message(e)) {
            const bool note = e.place->role == Role::kReplies;
            add(head + (e.status != Status::kWaiting ? status_text(e)
                        : note                       ? "note"
                                                     : "Internet message"));
            return {};
        }
        const bool source = read_by_router(e.place);
        const bool waiting = e.status == Status::kWaiting;
        // The router is passed only for a waiting message in a place it reads; the others get a
        // null pointer.
        const Summary s = summarise_file(
            e.path(), {e.place->parcel_dir, source && waiting ? &router_ : nullptr, false, source});
        const std::string from =
            "from " + (s.sender.empty() ? "(no sender)" : visible_text(s.sender));
        // A waiting message needs no status, so its sender takes that spot; for the others the
        // status comes first and the sender moves to a line of its own.
        if (e.status == Status::kWaiting) {
            add(head + from);
        } else {
            add(head + status_text(e));
            detail(from);
        }
        message_details(s, e.status == Status::kWaiting);
        std::vector<std::string> names;
        for (const Attachment& a : s.attachments) names.push_back(qb::dos::to_lower(a.name));
        return names;
    }

    void message_details(const Summary& s, bool waiting) {
        for (const Recipient& r : s.recipients) {
            std::string line = "to   " + visible_text(r.text);
            if (!r.parsed) line += "  (unparsable: failure notice)";
            if (!r.destination) line += "  (no mailbox or gateway: failure notice)";
            detail(line);
        }
        for (const Attachment& a : s.attachments) {
            // Three cases: a known size is shown, an attachment without a path gets no remark, and
            // one with a path but no size is reported missing.
            detail("att  " + visible_text(a.name) +
                   (a.size           ? " (" + std::to_string(*a.size) + " bytes)"
                    : a.path.empty() ? ""
                                     : " (missing)"));
        }
        if (!s.problem.empty()) {
            detail("problem: " + s.problem + (waiting ? " (the router sets it aside)" : ""));
        }
    }

    const std::string& text() const { return out_; }

  private:
    const router::Router& router_;
    std::string out_;
};

// Decides which total at the end of the listing an entry counts towards; the remaining statuses
// that are not waiting count as other.
bool is_set_aside(Status s) {
    return s == Status::kBad || s == Status::kFailed || s == Status::kHeld;
}

// An entry of the kept-apart list, below the mail root when it is there.
std::string kept_label(const router::Router& router, std::string_view entry) {
    std::string_view path = router::KeptApart::entry_path(entry);
    const std::string prefix = qb::dos::join_path(router.root, "");
    // Only a path that goes on after the root is shortened, so the root alone never becomes an
    // empty label, and a path outside the root stays whole.
    if (path.size() > prefix.size() && qb::dos::same_name(path.substr(0, prefix.size()), prefix)) {
        path.remove_prefix(prefix.size());
    }
    return std::string(path);
}

// Goes through the places one by one, with the RP directories from the command line last. Within a
// place the waiting entries come first, then the rest, then the attachment files that no message
// there names. Set-aside files do not change the exit code.
int list(router::Router& router, const std::vector<Place>& replies) {
    std::vector<Place> all = places(router);
    all.insert(all.end(), replies.begin(), replies.end());
    Listing out(router);
    out.add("Mail root " + router.root);
    std::size_t waiting = 0, aside = 0, other = 0;
    std::uint64_t waiting_bytes = 0;
    for (const Place& p : all) {
        std::vector<Entry> rest;
        // Gathers attachment names from waiting and set-aside messages alike. It must be complete
        // before unnamed_parcels is asked, or files that still belong to a failed message would be
        // listed as unclaimed.
        std::vector<std::string> named;
        const auto keep_names = [&](std::vector<std::string> names) {
            named.insert(named.end(), names.begin(), names.end());
        };
        bool titled = false;
        for (Entry& e : entries(p)) {
            if (e.status != Status::kWaiting) {
                // Held back so that the waiting entries stay together under their own heading.
                rest.push_back(std::move(e));
                continue;
            }
            // The heading is written with the first waiting entry, so a place with none waiting
            // shows no such heading.
            if (!titled) out.add("\n== " + place_title(p));
            titled = true;
            keep_names(out.entry(e, e.found.name));
            ++waiting;
            // Adds up the message files only; the sizes of their attachments are not in this
            // total.
            waiting_bytes += e.found.size;
        }
        if (!rest.empty()) out.add("\n== set aside and other files in " + p.label);
        for (const Entry& e : rest) {
            keep_names(out.entry(e, e.found.name));
            ++(is_set_aside(e.status) ? aside : other);
        }
        // Attachment files with no message here, left by a stopped run or by hand.
        const Place parcels = parcels_of(p);
        const std::vector<Entry> unnamed = unnamed_parcels(parcels, named);
        if (!unnamed.empty()) out.add("\n== other files in " + parcels.label);
        for (const Entry& e : unnamed) {
            out.entry(e, e.found.name);
            ++other;
        }
    }
    const router::KeptApart kept(router);
    bool titled = false;
    for (const std::string& k : kept.entries()) {
        if (k.empty()) continue;
        if (!titled) {
            out.add(std::string("\n== kept apart by the router (") +
                    std::string(router::kKeptApartFile) + "): could not be renamed to .bad");
        }
        titled = true;
        out.add(visible_text(kept_label(router, k)));
        ++aside;
    }
    // The journal stands only while the router commits a batch, or after a cut-short run.
    if (qb::dos::exists(qb::dos::join_path(router.root, mailtree::kRouterJournal))) {
        out.add("\n== " + std::string(mailtree::kRouterJournal) +
                ": the router is routing, or was cut short; its next run takes it up");
        ++other;
    }
    // The cast makes the byte count fit %llu on platforms where std::uint64_t is another type.
    out.add(printf_text("\n%zu waiting (%llu bytes), %zu set aside, %zu other", waiting,
                        static_cast<unsigned long long>(waiting_bytes), aside, other));
    print(out.text());
    return kExitOk;
}

// The file named on the command line: as written, else below the mail root.
std::optional<std::string> resolve(const router::Router& router, const std::string& name) {
    // The name as written wins, so a file in the current directory hides one of the same name
    // below the mail root. A candidate without a full path is passed over for the next.
    for (const std::string& candidate : {name, qb::dos::join_path(router.root, name)}) {
        if (!qb::dos::exists(candidate)) continue;
        if (auto full = qb::dos::full_path(candidate)) return *full;
    }
    return std::nullopt;
}

// Shows one message with its headers, whether or not it lies in a queue. Each failure prints one
// line and returns kExitNoFile.
int show(router::Router& router, const std::string& name) {
    const auto path = resolve(router, name);
    qb::dos::Search search;
    // The test for a path has to come first, as the search dereferences it. The entry found here
    // also supplies the name, size and time used below.
    if (!path || search.first(*path, 0) != qb::dos::kOk) {
        const std::string kind =
            path ? std::string(qb::dos::entry_kind_name(qb::dos::entry_kind(*path))) : "nothing";
        print("qbq: " + visible_text(name) + ": no message file (" + kind + ")\n");
        return kExitNoFile;
    }
    // Must stay in scope to the end, because place and later e.place point into it.
    const std::vector<Place> all = places(router);
    const Place* place = place_of(all, *path);
    int note_code = 0;
    // RP directories are not among the places here, since parse refuses -r with show. A note can
    // therefore be known only by its name, and only when no place claims the file.
    if (place == nullptr &&
        status_of(Role::kReplies, search.entry().name, &note_code) == Status::kWaiting) {
        print("qbq: " + visible_text(*path) + ": a note, which qbnote show shows\n");
        return kExitNoFile;
    }
    Entry e;
    e.place = place;
    e.found = search.entry();
    int code = 0;
    // Outside the tree the name is judged by the send queue's rules, so a message copied elsewhere
    // can still be shown.
    e.status = status_of(place ? place->role : Role::kSendQueue, e.found.name, &code);
    e.code = code;
    const bool source = read_by_router(place);
    const bool waiting = e.status == Status::kWaiting;
    const Summary s = summarise_file(*path, {place ? place->parcel_dir : "",
                                             source && waiting ? &router : nullptr, true, source});
    // Nothing was read although the directory gives a size, so reading failed. A file that is
    // really empty passes this test and is shown.
    if (!s.indexed && s.size == 0 && e.found.size != 0) {
        print("qbq: " + visible_text(*path) + ": cannot be read\n");
        return kExitNoFile;
    }
    Listing out(router);
    out.add("file      " + visible_text(place ? e.path() : *path));
    // The null test comes first because place_title and status_text both need a place.
    out.add("status    " + (place == nullptr ? std::string("not in a queue of this mail tree")
                            : e.status == Status::kWaiting ? place_title(*place)
                                                           : status_text(e)));
    out.add(printf_text("size      %llu bytes (header block %llu)",
                        static_cast<unsigned long long>(e.found.size),
                        static_cast<unsigned long long>(s.body_offset)));
    out.add("written   " + time_text(e.found.time) + ", " + age_text(e.found.time) + " ago");
    out.add("sender    " + (s.sender.empty() ? std::string("(none)") : visible_text(s.sender)));
    for (const Recipient& r : s.recipients) {
        out.add("recipient " + visible_text(r.text) + (r.parsed ? "" : "  (unparsable)") +
                (r.destination ? "" : "  (no mailbox or gateway)"));
    }
    // Unlike the listing, this says MISSING for every attachment without a size; the last column
    // then tells whether a path was looked for at all.
    for (const Attachment& a : s.attachments) {
        const std::string where =
            a.path.empty() ? "(not a parcel file name)" : visible_text(a.path);
        out.add("attached  " + visible_text(a.name) + "  " +
                (a.size ? std::to_string(*a.size) + " bytes" : std::string("MISSING")) + "  " +
                where);
    }
    if (!s.problem.empty()) out.add("problem   " + s.problem);
    out.add("headers");
    for (const std::string& h : s.headers) out.add("  " + visible_text(h));
    print(out.text());
    return kExitOk;
}

// One row a code, as the README's reference has it.
int codes() {
    std::string out =
        "| code | INDROP2: a message in a mailbox | INDROP1: a note in RP |\n|---|---|---|\n";
    // Each table entry becomes one row, and an empty text leaves an empty cell. The texts must not
    // contain a vertical bar, which would split the cell.
    for (const ResultCode& c : result_codes()) {
        out += printf_text("| B%02X | ", c.number) + std::string(c.inbound) + " | " +
               std::string(c.outbound) + " |\n";
    }
    print(out);
    return kExitOk;
}

}  // namespace

// Expects at least the program's own name in argv. The first failure ends the run with its own
// exit code.
int run_qbq(int argc, char** argv) {
    qb::dos::set_program_path(argv[0]);
    const auto options = parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!options) {
        print(kUsage);
        return kExitUsage;
    }
    // Answered before the mail root is looked for, so the reference can be printed on a machine
    // without a mail tree.
    if (options->verb == "codes") return codes();
    router::Router router;
    // Set before the search for the root, so that what the router code logs on the way goes to
    // standard output.
    router.log = router::EventLog(print);
    try {
        if (options->root) {
            router::find_mail_root(router, *options->root);
        } else {
            router::find_mail_root(router);
        }
        router::discover_sources(router);
    } catch (const router::RouterExit&) {
        return kExitNoMailRoot;
    }
    if (options->verb == "show") return show(router, options->file);
    std::vector<Place> rp;
    // All directories are checked before anything is listed; the first bad one ends the run
    // without a partial listing.
    for (const std::string& dir : options->replies) {
        const auto full = qb::dos::full_path(dir);
        if (!full || !qb::dos::is_directory(*full)) {
            print("qbq: " + visible_text(dir) + ": no such directory\n");
            return kExitNoFile;
        }
        rp.push_back(replies(*full));
    }
    return list(router, rp);
}

}  // namespace qb::queue
