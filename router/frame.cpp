/*
 * Starts the router and drives its cycle. The command line becomes settings, the mail variable
 * becomes a checked root directory, and the gateway directories under it become the source list
 * that the cycle works from. Each cycle takes up a run that was cut short, runs the gateway
 * programs, routes, and runs the programs again, then pauses unless only one cycle was asked for.
 * Settings, root, sources and log are shared through one Router, and the root must be set before
 * sources can be discovered. Fatal events raised on the way arrive as RouterExit.
 */
#include "router/frame.h"

#include "mailtree/mailtree.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/timer.h"
#include "platform/dos/clock.h"
#include "platform/dos/console.h"
#include "platform/dos/env.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "router/gateways.h"
#include "router/routing.h"

namespace qb::router {

namespace {

constexpr std::size_t kMaxRootLength = 80;
constexpr std::size_t kMaxGatewayName = 8;

// The last extension is cut off, so a path ending in "RELAY.EXE" yields "relay".
std::string program_name() {
    std::string name = qb::dos::split_dir_name(qb::dos::program_path()).second;
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return qb::dos::to_lower(name);
}

void print_usage(const std::string& program) {
    qb::dos::console_write_text("Usage: " + program + " [ -1 -g -q -s <secs> -l <logfile> ]\n");
}

// The text of MAIL, or of MV with "mhs\mail" joined on.
std::string mail_variable(Router& router) {
    if (auto mail = qb::dos::get_env("MAIL")) return *mail;
    auto mv = qb::dos::get_env("MV");
    // raise_fatal throws, so mv holds a value on the next line.
    if (!mv) router.log.raise_fatal(kNoMailVariable);
    return mailtree::root_under(*mv);
}

// A directory lacking even one of the expected subdirectories is not taken as a gateway.
bool has_all_gateway_dirs(const std::string& dir) {
    for (std::string_view sub : mailtree::kGatewayDirs) {
        if (!qb::dos::exists(qb::dos::join_path(dir, sub))) return false;
    }
    return true;
}

// Counts down on one console line; true when Esc ended it.
bool pause(Router& router) {
    bool esc = false;
    // A pause of zero or less skips the loop, leaving just the empty line. A stop request ends the
    // count as well, but returns false, since Esc did not end it.
    for (int k = router.settings.pause_seconds; k >= 1 && !qb::dos::stop_requested(); --k) {
        // Any other key is read and dropped, at most one for each second of the count.
        if (qb::bios::key_waiting() && qb::bios::key_ascii(qb::bios::read_key()) == 27) {
            esc = true;
            break;
        }
        router.log.raise(kSleeping, {k});
        qb::bios::sleep_seconds(1);
    }
    // The countdown text ends in a carriage return and rewrites its own line; this moves on to a
    // fresh one.
    router.log.raise(kEmptyLine);
    return esc;
}

void open_log(Router& router) {
    const std::string& path = router.settings.log_path;
    if (path.empty()) return;
    const std::string started = calendar_time();
    if (router.log.open_log(path)) {
        // Verbatim, because the time carries its own line feed, which would otherwise be shown
        // escaped.
        router.log.raise(kLogStarted, {EventArg::verbatim(started)});
    } else {
        // Not fatal: the router carries on without a log, and this event can reach only the
        // console.
        router.log.raise(kCantOpenLog, {path});
    }
}

}  // namespace

// The pointer leads into sources, so it must not be kept across a call to discover_sources. Null
// when no gateway has that name.
const SourceEntry* Router::find_gateway(std::string_view workgroup) const {
    for (const SourceEntry& s : sources) {
        if (s.kind == kGateway && qb::dos::same_name(s.name, workgroup)) return &s;
    }
    return nullptr;
}

std::string Router::path(std::initializer_list<std::string_view> parts) const {
    std::string out = root;
    for (std::string_view p : parts) out = qb::dos::join_path(out, p);
    return out;
}

// Reading stops at the first character that is not a digit, so "12x" gives 12. The value wraps at
// 16 bits and is then taken as signed: "65537" gives 1, and "40000" gives 40000 - 65536 = -25536,
// which means no pause at all.
int pause_value(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    std::uint16_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = static_cast<std::uint16_t>(value * 10 + (text[i] - '0'));
    }
    if (negative) value = static_cast<std::uint16_t>(-value);
    return static_cast<std::int16_t>(value);
}

std::optional<Settings> parse_command_line(const std::vector<std::string>& args) {
    Settings s;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.empty() || (arg[0] != '-' && arg[0] != '/')) return std::nullopt;
        // Only the first letter counts, in either case: "-Quiet" is read as -q. A lone dash gives
        // '\0' and so a usage error.
        const char letter = arg.size() > 1 ? qb::dos::to_lower(arg.substr(1, 1))[0] : '\0';
        const bool has_value = i + 1 < args.size();
        switch (letter) {
            case '1':
                s.once = true;
                break;
            case 'g':
                s.gateway_mode = true;
                break;
            case 'q':
                s.quiet = true;
                break;
            case 's':
                if (!has_value) return std::nullopt;
                // The next argument is taken whatever it looks like, even with a leading dash; the
                // increment keeps the loop from reading it as an option.
                s.pause_seconds = pause_value(args[++i]);
                break;
            case 'l':
                if (!has_value) return std::nullopt;
                s.log_path = args[++i];
                break;
            default:
                return std::nullopt;
        }
    }
    return s;
}

void find_mail_root(Router& router) {
    find_mail_root(router, mail_variable(router));
}

void find_mail_root(Router& router, const std::string& value) {
    const std::size_t colon = value.find(':');
    if (colon == std::string::npos) router.log.raise_fatal(kBadMailVariable);
    std::string path = value.substr(colon + 1);
    // What follows the colon is taken from the top of the drive: "c:mail" becomes "\mail", and
    // "c:" alone becomes "\".
    if (path.empty() || !qb::dos::is_separator(path[0])) path.insert(0, 1, '\\');
    const auto full = qb::dos::full_path(path);
    if (!full || full->size() > kMaxRootLength) router.log.raise_fatal(kBadMailVariable);
    // Set before the directory checks, because router.path builds on it; the lower case is also
    // what the drive letter sum below relies on.
    router.root = qb::dos::to_lower(*full);
    if (!qb::dos::exists(router.root)) router.log.raise_fatal(kBadMailVariable);
    for (std::string_view required : {mailtree::kSendQueue, mailtree::kParcel, mailtree::kUsers}) {
        const std::string dir = router.path({required});
        if (!qb::dos::exists(dir)) router.log.raise_fatal(kMissingDirectory, {dir});
    }
    // Root "c:\mail" gives 'c' - 'a' + 'A' = 'C'.
    const char drive = static_cast<char>(router.root[0] - 'a' + 'A');
    (void)qb::dos::set_current_drive(drive);
}

void discover_sources(Router& router) {
    router.sources.clear();
    qb::dos::Search search;
    const std::string gates = mailtree::gates(router.root);
    for (auto e = search.first(qb::dos::join_path(gates, "*."), qb::dos::kAttrDirectory);
         e == qb::dos::kOk; e = search.next()) {
        const std::string name = qb::dos::to_lower(search.entry().name);
        // The test for a leading dot also drops the "." and ".." entries.
        if (!mailtree::may_be_gateway(name) || name[0] == '.' || name.size() > kMaxGatewayName ||
            qb::dos::holds_path_syntax(name)) {
            continue;
        }
        const std::string dir = qb::dos::join_path(gates, name);
        if (!has_all_gateway_dirs(dir)) continue;
        SourceEntry g{kGateway, false, name};
        g.has_program =
            !router.settings.gateway_mode &&
            qb::dos::exists(qb::dos::join_path(mailtree::gateway(router.root, name).public_dir,
                                               mailtree::kGatewayProgram));
        // Inserting in front reverses the search order: finding A, then B, and adding the send
        // queue last gives send queue, B, A.
        router.sources.insert(router.sources.begin(), g);
    }
    router.sources.insert(router.sources.begin(),
                          SourceEntry{kSendQueue, false, std::string(mailtree::kSendQueue)});
}

int run_router(int argc, char** argv) {
    // Must come first, since program_name reads the path stored here.
    qb::dos::set_program_path(argv[0]);
    const std::string program = program_name();
    auto settings = parse_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (!settings) {
        print_usage(program);
        return 1;
    }
    Router router;
    router.settings = *settings;
    // Set after the settings are copied in, as that assignment would overwrite it.
    router.settings.program_name = program;
    // Quiet must be in force before open_log, which already raises events.
    router.log.set_quiet(router.settings.quiet);
    router.random.seed(static_cast<std::uint_fast32_t>(qb::dos::now_seconds()));
    try {
        open_log(router);
        router.log.raise(kBanner, {1, 0, 3});
        router.log.raise(kBannerNotice);
        find_mail_root(router);
        discover_sources(router);
        router.log.raise(kUsingMail, {router.root});
        qb::dos::catch_stop_request();
        while (true) {
            take_up_cut_short_run(router);
            run_gateway_programs(router, 0);
            const bool stopped = !routing_pass(router);
            // Runs even when the routing pass was stopped.
            run_gateway_programs(router, 1);
            // Tested ahead of the failed pass, so a requested stop ends with exit code 0 even in a
            // single cycle that was cut short.
            if (qb::dos::stop_requested()) {
                router.log.raise(kStopRequested);
                break;
            }
            // A pass stopped by a failing disk (event 30) ends a single cycle
            // as a fatal error does, with exit code 2; a router that cycles
            // tries again after its pause.
            if (router.settings.once && stopped) {
                router.log.raise(kTerminating);
                router.log.close_log();
                return 2;
            }
            if (router.settings.once || pause(router)) break;
        }
    } catch (const RouterExit& e) {
        // The log needs no closing here: raise_fatal did that before throwing.
        return e.code;
    }
    router.log.close_log();
    return 0;
}

}  // namespace qb::router
