// The program frame, run as a program: command line, mail root, log file,
// quiet mode, the pause and its keys.
#include <gtest/gtest.h>

#include <filesystem>

#include "router/events.h"
#include "router/frame.h"
#include "router/tests/tree.h"

namespace qb::router::test {
namespace {

namespace fs = std::filesystem;

// Runs the router as a program over a fresh MailTree and compares exit code, console text and log
// file with expected strings. A bad command line ends with code 1 and the usage text, and a mail
// root that can't be used ends with code 2 after a fatal event, while a log file that can't be
// created doesn't stop the run. Without -1 the program goes round its cycle again, so the pause
// cases need an Esc, from the key queue or standard input, or a kill to end them.
const std::string kUsage = "Usage: hubrelay [ -1 -g -q -s <secs> -l <logfile> ]\n";
const std::string kHead = "Hub Relay, Version 1.0.3\n" + std::string(event_text(kBannerNotice));

TEST(CommandLine, UsageErrors) {
    MailTree tree;
    // Each row breaks the line in one place: a plain word, an unknown letter, a dash without a
    // letter, -s or -l without its value, or a fault behind a valid switch.
    const std::vector<std::vector<std::string>> bad = {
        {"x"}, {"-z"}, {"-"}, {"-1", "-s"}, {"-l"}, {"-q", "-k"}, {"-1", "plain"}};
    for (const auto& args : bad) {
        const Outcome r = tree.run(args);
        EXPECT_EQ(r.exit_code, 1) << args[0];
        // Exact equality also shows that no banner is printed before the usage text.
        EXPECT_EQ(r.out, kUsage) << args[0];
    }
}

TEST(CommandLine, SwitchesFoldAndTakeTheirFirstLetter) {
    // A slash works like a dash, case is ignored, and "-GATE" counts as -g. The log path isn't
    // folded: "Log.TXT" must come back as typed.
    const auto s = parse_command_line({"/Quiet", "-1", "-GATE", "-S", "12x", "/L", "Log.TXT"});
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->quiet && s->once && s->gateway_mode);
    EXPECT_EQ(s->pause_seconds, 12);
    EXPECT_EQ(s->log_path, "Log.TXT");
    EXPECT_EQ(parse_command_line({})->pause_seconds, 60);
    // Reading stops at the first character that is no digit, and text without digits gives 0. The
    // value wraps at 16 bits: 70000 - 65536 = 4464.
    const std::pair<const char*, int> values[] = {
        {"abc", 0}, {"  7", 7}, {"-3", -3}, {"70000", 4464}};
    for (const auto& [text, value] : values) EXPECT_EQ(pause_value(text), value) << text;
}

TEST(MailRoot, FromMailOrMv) {
    MailTree tree;
    const std::string root = tree.root().string();
    const std::string expect = kHead + "Using mail system under '" + tree.dos_root() + "'.\n";
    // The drive letter is never used, and a colon without a backslash stands for one.
    for (const std::string& mail : {"C:" + root, "F:" + root, "F:" + root.substr(1)}) {
        const Outcome r = tree.run({"-1"}, {{"MAIL", mail}});
        EXPECT_EQ(r.exit_code, 0) << mail;
        EXPECT_EQ(unstamped(r.out), expect + "T - Routing messages...\n") << mail;
    }
    // MV names the drive's root directory: "mhs\mail" is joined on.
    fs::create_directories(tree.base() / "mhs");
    // After this move tree.root() names a directory that no longer exists; dos_root is used below
    // only as text.
    fs::rename(tree.root(), tree.base() / "mhs" / "mail");
    for (const std::string& mv : {"X:" + tree.base().string(), "X:" + tree.base().string() + "/"}) {
        // An empty MAIL counts as not set, which is what lets MV decide.
        const Outcome r = tree.run({"-1"}, {{"MAIL", ""}, {"MV", mv}});
        EXPECT_EQ(r.exit_code, 0) << mv;
        // Cutting the last four characters of dos_root leaves the base path with its backslash,
        // ready for "mhs\mail". The trailing slash in the second MV value must not add another
        // separator.
        EXPECT_NE(r.out.find("Using mail system under '" +
                             tree.dos_root().substr(0, tree.dos_root().size() - 4) + "mhs\\mail'."),
                  std::string::npos)
            << r.out;
    }
}

TEST(MailRoot, FatalEvents) {
    MailTree tree;
    const std::string root = tree.root().string();
    const std::string fatal5 = kHead +
                               "** Either the MAIL or MV environment variable is set incorrectly.\n"
                               "** Terminating due to fatal error.\n";
    struct Case {
        std::map<std::string, std::string> env;
        std::string out;
    };
    const Case cases[] = {
        {{{"MAIL", ""}, {"MV", ""}},
         kHead + "** Neither the MAIL or MV environment variable is set.\n"
                 "** Terminating due to fatal error.\n"},
        {{{"MAIL", root}, {"MV", "C:" + root}}, fatal5},  // MAIL wins, and has no colon
        {{{"MAIL", "C:" + root + "/nothere"}}, fatal5},
        {{{"MAIL", "C:" + root + "/" + std::string(90, 'a')}}, fatal5},
    };
    for (const Case& c : cases) {
        const Outcome r = tree.run({"-1"}, c.env);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, c.out);
    }
    // The first missing one of snd, parcel, users is named.
    for (const char* dir : {"users", "parcel", "snd"}) {
        // The directories go in the reverse of the order in which they are checked, so the one
        // just removed is the first found missing. fs::remove takes only empty directories; this
        // case adds no users or messages.
        fs::remove(tree.root() / dir);
        const Outcome r = tree.run({"-1"});
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, kHead + "** Can't find directory '" + tree.dos_root() + "\\" + dir +
                             "'.\n** Terminating due to fatal error.\n");
    }
}

TEST(LogFile, StartLineQuietAndReplace) {
    MailTree tree;
    // Tree paths start at the mail root, so "../" reaches the base directory, where a relative -l
    // path ends up.
    tree.write("../run.log", "old contents that must go away\n");
    const std::map<std::string, std::string> env = {{"QB_CLOCK", "2026-12-23 06:04:59"}};
    const Outcome r = tree.run({"-q", "-1", "-l", "run.log"}, env);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    // A DOS text file: CR LF line ends.
    EXPECT_EQ(
        unstamped(tree.read("../run.log")),
        crlf("Log started on Wed Dec 23 06:04:59 2026\n\n" + kHead + "Using mail system under '" +
             tree.dos_root() + "'.\nT - Routing messages...\n"));
    // The console shows the same lines without -q.
    const Outcome loud = tree.run({"-1", "-l", "run.log"}, env);
    // Both texts come from the same run, so their stamps agree and needn't be stripped.
    EXPECT_EQ(crlf(loud.out), tree.read("../run.log"));
}

TEST(LogFile, CannotBeCreated) {
    MailTree tree;
    const Outcome r = tree.run({"-1", "-l", "nodir/x.log"});
    EXPECT_EQ(r.exit_code, 0);
    // The event is 38 characters long with its line end and stands at the very start, ahead of the
    // banner.
    EXPECT_EQ(r.out.substr(0, 38), "** Can't open log file 'nodir/x.log'.\n");
    EXPECT_NE(r.out.find("Routing messages..."), std::string::npos);
}

// A gateway program that types Esc into the key queue on its n-th run.
void esc_on_run(MailTree& tree, int n) {
    tree.add_gateway("gw");
    const std::string count = (tree.base() / "count").string();
    // The caller must set QBSTATION, or the key lands in another place. The closing "exit 0" keeps
    // a failed comparison from becoming the script's exit code.
    tree.add_program("gw", "indrop.exe",
                     "echo x >> " + count + "\n[ $(wc -l < " + count + ") -eq " +
                         std::to_string(n) +
                         " ] && printf '\\033\\001' >> \"$QBSTATION/keys.q\"\n" + "exit 0");
}

TEST(Pause, CountsDownOnOneLineAndLogsOnce) {
    MailTree tree;
    esc_on_run(tree, 3);  // pass 0 of the second cycle
    const Outcome r = tree.run({"-s", "3", "-l", "run.log"},
                               {{"QBSTATION", tree.base().string()}, {"QB_TIMESCALE", "0.01"}});
    EXPECT_EQ(r.exit_code, 0);
    // Each count ends in a bare CR, so the next one overwrites it; the line feed comes only after
    // the last.
    const std::string count =
        "T - Sleeping for 3 seconds. Type <esc> to quit...    \r"
        "T - Sleeping for 2 seconds. Type <esc> to quit...    \r"
        "T - Sleeping for 1 seconds. Type <esc> to quit...    \r\n";
    const std::string out = unstamped(r.out);
    // First cycle: the full countdown. Second: the key ends gateway pass 0
    // after its program, pass 1 runs one program, then Esc ends the pause.
    const std::string cycle1 =
        "T - Loading gw gateway...\nT - Routing messages...\nT - Loading gw gateway...\n" + count;
    // The pause finds the Esc waiting and prints just its line end, hence the empty line without a
    // "Sleeping" text.
    const std::string cycle2 =
        "T - Loading gw gateway...\nT - Routing messages...\nT - Loading gw gateway...\n\n";
    EXPECT_EQ(out.substr(out.find("T - ")), cycle1 + cycle2);
    const std::string log = unstamped(tree.read("../run.log"));
    // The log takes the first count with its own CR, then a CR LF line end, which makes "\r\r\n".
    EXPECT_NE(
        log.find("Loading gw gateway...\r\nT - Sleeping for 3 seconds. Type <esc> to quit...    "
                 "\r\r\nT - Loading"),
        std::string::npos)
        << log;
    // Two runs in each of two cycles: the key ends a pass without being taken from the queue, so
    // it is still there for the pause.
    EXPECT_EQ(tree.read("../runs.txt"),
              "gw indrop.exe\ngw indrop.exe\ngw indrop.exe\ngw indrop.exe\n");
}

TEST(Pause, OtherKeysAreReadAndDropped) {
    MailTree tree;
    // Keys piped on standard input: "x" is dropped at 3, Esc read at 2.
    const Outcome r = tree.run({"-s", "3"}, {{"QB_TIMESCALE", "0.01"}}, "x\x1b");
    EXPECT_EQ(r.exit_code, 0);
    const std::string out = unstamped(r.out);
    // The line for 2 seconds is absent because Esc is read before it would be printed.
    EXPECT_EQ(out.substr(out.find("T - ")),
              "T - Routing messages...\nT - Sleeping for 3 seconds. Type <esc> to quit...    \r\n");
}

TEST(Pause, ZeroOrNonNumericMeansNoPause) {
    for (const char* secs : {"0", "abc", "-4"}) {
        // A new tree for each value, since the script decides by the number of lines in runs.txt.
        MailTree tree;
        tree.add_gateway("gw");
        // The router never pauses, so nothing reads Esc: the program stops it.
        tree.add_program("gw", "indrop.exe",
                         "[ $(wc -l < " + (tree.base() / "runs.txt").string() +
                             ") -ge 6 ] && kill -9 $PPID\nexit 0");
        const Outcome r = tree.run({"-s", secs});
        const std::string out = unstamped(r.out);
        EXPECT_EQ(out.find("Sleeping"), std::string::npos) << secs;
        const std::string cycle =
            "T - Loading gw gateway...\nT - Routing messages...\nT - Loading gw gateway...\n\n";
        // The program is run twice a cycle, so a count of six is reached in the third cycle, after
        // two full ones. A kill leaves no chance to flush, so the lines found here had already
        // been written.
        EXPECT_NE(out.find(cycle + cycle + "T - Loading gw gateway...\n"), std::string::npos)
            << out;
    }
}

}  // namespace
}  // namespace qb::router::test
