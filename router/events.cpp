/*
 * Turns an event number and its values into a line of text for the console and, while one is open,
 * the log file. Raising an event looks up its text, puts the time in front of the later numbers,
 * fills the placeholders and hands the result to both outputs. The log remembers the last event
 * raised, so that a running countdown is logged only once. Fatal events take the same path, then
 * close the log and leave by exception.
 */
#include "router/events.h"

#include <array>
#include <cstdio>

#include "platform/dos/clock.h"
#include "platform/dos/console.h"

namespace qb::router {

namespace {

// Indexed by event number, so the order must match the Event enum: a text inserted here without
// its enumerator shifts the ones after it.
constexpr std::array<std::string_view, kEventCount> kTexts = {
    "** Unknown Event.\n",
    "** Can't open log file '%s'.\n",
    "Hub Relay, Version %d.%d.%d\n",
    "Routes the mail tree's send queue and gateways.\n",
    "** Neither the MAIL or MV environment variable is set.\n",
    "** Either the MAIL or MV environment variable is set incorrectly.\n",
    "** Can't find directory '%s'.\n",
    "Using mail system under '%s'.\n",
    "** Unable to allocate memory.\n",
    "** Terminating due to fatal error.\n",
    "Log started on %s\n",
    "\n",
    "Sleeping for %d seconds. Type <esc> to quit...    \r",
    "Loading %s gateway...\n",
    "Trouble executing '%s'. Dos error %d.\n",
    "Routing messages...\n",
    "Unable to open file '%s'.\n",
    "Unable to read from file '%s'.\n",
    "Unable to delete file '%s'.\n",
    "Unable to rename file from '%s' to '%s'.\n",
    "Renamed to '%s'.\n",
    "Routing message '%s' from '%s'.\n",
    "Routing to '%s'.\n",
    "Unable to copy file from '%s' to '%s'.\n",
    "Unable to generate unique rename for '%s'.\n",
    "Message '%s' has no recipients!\n",
    "Message '%s' has no sender!\n",
    "Message '%s' from '%s@%s' can't be routed to:\n",
    "Passed over '%s': a %s, not a file.\n",
    "Removed '%s': a %s, not a file.\n",
    "** Stopped routing: can't write at '%s', Dos error %d. Messages wait for the next run.\n",
    "Stopped on request: the message at hand was finished, the rest wait for the next run.\n",
};

// Events from here up carry the time; the start-up lines and the empty line below it do not.
constexpr int kFirstStamped = kSleeping;

std::string time_stamp() {
    const qb::dos::DateTime t = qb::dos::now();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d - ", t.hour, t.minute, t.second);
    return buf;
}

}  // namespace

std::string calendar_time() {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const qb::dos::DateTime t = qb::dos::now();
    char buf[64];
    // The modulo keeps both indexes inside their tables: month 1 gives 12 % 12 = 0, "Jan", and
    // month 12 gives 23 % 12 = 11, "Dec".
    std::snprintf(buf, sizeof buf, "%.3s %.3s%3d %02d:%02d:%02d %d\n", kDays[t.weekday % 7],
                  kMonths[(t.month + 11) % 12], t.day, t.hour, t.minute, t.second, t.year);
    return buf;
}

// Throws std::out_of_range for a number outside the table, unlike raise, which turns one into a
// fatal event.
std::string_view event_text(int n) {
    return kTexts.at(n);
}

// One pass over the format, so a "%s" inside a filled-in value is not expanded again. A
// placeholder without a value vanishes, surplus values are ignored, and any other '%' is copied as
// it stands.
std::string format_event(std::string_view format, std::initializer_list<EventArg> args) {
    std::string out;
    auto arg = args.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        const bool placeholder = format[i] == '%' && i + 1 < format.size() &&
                                 (format[i + 1] == 's' || format[i + 1] == 'd');
        if (!placeholder) {
            out += format[i];
            continue;
        }
        if (arg != args.end()) {
            out += arg->escaped ? qb::dos::visible_text(arg->text) : arg->text;
            ++arg;
        }
        ++i;
    }
    return out;
}

EventLog::EventLog() : console_(qb::dos::console_write_text) {}

bool EventLog::open_log(std::string_view path) {
    // The member is replaced only on success; after a failure the log stays as it was.
    auto file = qb::dos::create(path);
    if (!file) return false;
    log_ = std::move(*file);
    return true;
}

void EventLog::close_log() {
    if (log_.is_open()) log_.close();
}

void EventLog::to_console(std::string_view text) {
    if (!quiet_ && console_) console_(text);
}

void EventLog::to_log(std::string_view text) {
    if (!log_.is_open()) return;
    // The log is a DOS text file: every line feed goes out as CR LF.
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    // A log that cannot be written must not stop the routing.
    (void)log_.write(out.data(), out.size());
}

void EventLog::raise(int n, std::initializer_list<EventArg> args) {
    if (n < 0 || n >= kEventCount) raise_fatal(kUnknownEvent);
    const std::string stamp = n >= kFirstStamped ? time_stamp() : std::string();
    const std::string text = stamp + format_event(kTexts[n], args);
    to_console(text);
    // The countdown raises this event once a second; only the first of an unbroken row reaches the
    // log, while the console shows each one.
    const bool repeated_sleep = n == kSleeping && last_ == kSleeping;
    if (!repeated_sleep) to_log(text);
    last_ = n;
}

void EventLog::raise_fatal(int n, std::initializer_list<EventArg> args) {
    raise(n, args);
    raise(kTerminating);
    close_log();
    // Unwinds to run_router, which returns the 2 as the exit code.
    throw RouterExit{2};
}

void EventLog::indented(std::string_view text) {
    std::string line = "         ";
    line += qb::dos::visible_text(text);
    line += '\n';
    to_console(line);
    to_log(line);
}

}  // namespace qb::router
