// The router's numbered events: console and optional log file.
#pragma once
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/dos/file.h"

namespace qb::router {

enum Event : int {
    kUnknownEvent = 0,
    kCantOpenLog = 1,
    kBanner = 2,
    kBannerNotice = 3,
    kNoMailVariable = 4,
    kBadMailVariable = 5,
    kMissingDirectory = 6,
    kUsingMail = 7,
    kNoMemory = 8,
    kTerminating = 9,
    kLogStarted = 10,
    kEmptyLine = 11,
    kSleeping = 12,
    kLoadingGateway = 13,
    kTroubleExecuting = 14,
    kRoutingMessages = 15,
    kCantOpenFile = 16,
    kCantReadFile = 17,
    kCantDeleteFile = 18,
    kCantRenameFile = 19,
    kRenamed = 20,
    kRoutingMessage = 21,
    kRoutingTo = 22,
    kCantCopyFile = 23,
    kNoUniqueRename = 24,
    kNoRecipients = 25,
    kNoSender = 26,
    kCantRoute = 27,
    kPassedOver = 28,
    kRemovedNonFile = 29,
    kStopped = 30,
    kStopRequested = 31,
    kEventCount = 32,
};

// One placeholder value: "%s" takes text, "%d" a number; both arrive as text.
// Text may come from mail, so its control characters are shown escaped,
// unless it is the router's own (verbatim).
struct EventArg {
    EventArg(std::string_view s) : text(s) {}     // NOLINT: implicit on purpose
    EventArg(const std::string& s) : text(s) {}   // NOLINT
    EventArg(const char* s) : text(s) {}          // NOLINT
    EventArg(int n) : text(std::to_string(n)) {}  // NOLINT
    static EventArg verbatim(std::string s) {
        EventArg a(s);
        a.escaped = false;
        return a;
    }
    std::string text;
    bool escaped = true;
};

// Thrown by a fatal event; the program's frame turns it into the exit code.
struct RouterExit {
    int code;
};

// The 24-character calendar form of a time, with its line feed, as event 10 shows it.
std::string calendar_time();

class EventLog {
  public:
    // Where console text goes: the DOS console unless told otherwise (none
    // when empty).
    using Console = std::function<void(std::string_view)>;
    EventLog();
    explicit EventLog(Console console) : console_(std::move(console)) {}

    void set_quiet(bool quiet) { quiet_ = quiet; }
    // Creates the log afresh; false when it cannot be created.
    bool open_log(std::string_view path);
    void close_log();
    bool log_open() const { return log_.is_open(); }

    void raise(int n, std::initializer_list<EventArg> args = {});
    [[noreturn]] void raise_fatal(int n, std::initializer_list<EventArg> args = {});
    // Nine spaces and the text; no time stamp, the last event is kept.
    void indented(std::string_view text);

    int last_event() const { return last_; }

  private:
    void to_console(std::string_view text);
    void to_log(std::string_view text);

    Console console_;
    bool quiet_ = false;
    qb::dos::File log_;
    int last_ = -1;
};

// Fills "%s" / "%d" placeholders in order (exposed for tests).
std::string format_event(std::string_view format, std::initializer_list<EventArg> args);
std::string_view event_text(int n);

}  // namespace qb::router
