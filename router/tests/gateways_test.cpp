// Gateway discovery and the two program passes, with shell scripts as the
// gateway programs recording their runs in runs.txt.
#include <gtest/gtest.h>

#include <filesystem>

#include "router/tests/tree.h"

namespace qb::router::test {
namespace {

namespace fs = std::filesystem;

// Builds gateways whose programs are shell scripts, runs the router, and reads the result from
// runs.txt, from files the scripts write and from the console text. A cycle starts the inbound
// programs in pass 0, routes the messages, then starts programs again in pass 1. Gateways are
// taken in reverse directory order, and several cases depend on it: a script under a later name
// changes the tree before the earlier names get their turn. runs.txt lies beside the mail root and
// doesn't exist until a program has run.
std::string runs(const MailTree& tree) {
    return tree.read("../runs.txt");
}

TEST(Gateways, ProgramsOfBothPassesInSourceListOrder) {
    MailTree tree;
    tree.add_gateway("aaa");
    tree.add_gateway("zzz");
    tree.add_program("aaa", "indrop.exe");
    tree.add_program("aaa", "outdrop.exe");
    // zzz has no outdrop.exe, so pass 1 falls back on its indrop.exe and lists it twice, while aaa
    // shows one of each.
    tree.add_program("zzz", "indrop.exe");
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(r.exit_code, 0);
    // The source list holds the gateways in reverse directory order.
    EXPECT_EQ(runs(tree), "zzz indrop.exe\naaa indrop.exe\nzzz indrop.exe\naaa outdrop.exe\n");
    EXPECT_NE(unstamped(r.out).find("T - Loading zzz gateway...\nT - Loading aaa gateway...\n"
                                    "T - Routing messages...\nT - Loading zzz gateway...\n"
                                    "T - Loading aaa gateway...\n"),
              std::string::npos);
}

TEST(Gateways, WhatCountsAsAGateway) {
    MailTree tree;
    tree.add_user("ab");
    tree.add_gateway("noprog");  // routed both ways, never run
    tree.add_gateway("gw.x");    // has an extension: not found
    tree.add_gateway(".hidden");
    // Both odd directories get a program, so the missing "Loading" line shows that they weren't
    // found, not that they had nothing to run.
    tree.add_program("gw.x", "indrop.exe");
    tree.add_program(".hidden", "indrop.exe");
    tree.write("gates/noprog/in/m1", crlf("From: far @ noprog\nTo: ab @ wg\n\n"));
    // "gw.x" doesn't answer for "gw", so y @ gw fails and the sender ab gets the notice; far @
    // noprog goes to that gateway's out directory.
    tree.write("snd/m2", crlf("From: ab @ wg\nTo: far @ noprog, y @ gw\n\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(unstamped(r.out).find("Loading"), std::string::npos);
    EXPECT_FALSE(tree.exists("../runs.txt"));
    EXPECT_EQ(tree.files("users/ab/qb").size(), 2u);  // m1, and the notice for y @ gw
    EXPECT_EQ(tree.files("gates/noprog/out").size(), 1u);
}

TEST(Gateways, GatewayModeRunsNothingButStillRoutes) {
    MailTree tree;
    tree.add_gateway("gw");
    tree.add_program("gw", "indrop.exe");
    // The recipient is at the gateway the message came from, so the copy goes from its "in"
    // straight to its "out".
    tree.write("gates/gw/in/m1", crlf("From: far @ gw\nTo: back @ gw\n\n"));
    tree.run({"-1", "-g"});
    EXPECT_FALSE(tree.exists("../runs.txt"));
    EXPECT_EQ(tree.files("gates/gw/out").size(), 1u);
}

TEST(Gateways, ProgramsGetNoArgumentsTheEnvironmentAndTheDirectory) {
    MailTree tree;
    tree.add_gateway("gw");
    const std::string seen = (tree.base() / "seen.txt").string();
    tree.add_program("gw", "indrop.exe", "echo \"$# $MAIL $(pwd)\" > " + seen);
    tree.run({"-1"});
    // The 0 is the argument count. fs::canonical resolves symbolic links in the temporary path, so
    // that both sides name the directory alike.
    EXPECT_EQ(tree.read("../seen.txt"),
              "0 " + tree.mail_variable() + " " + fs::canonical(tree.base()).string() + "\n");
}

TEST(Gateways, AMessageCanCrossTwoGatewaysInOneCycle) {
    MailTree tree;
    tree.add_gateway("aaa");
    tree.add_gateway("bbb");
    // bbb runs first: in pass 0 it drops a message for aaa into its "in";
    // aaa's outbound program sees the routed copy in pass 1.
    tree.add_program("bbb", "indrop.exe",
                     "[ -e " + (tree.base() / "once").string() + " ] && exit 0\ntouch " +
                         (tree.base() / "once").string() +
                         "\nprintf 'From: x @ bbb\\r\\nTo: y @ aaa\\r\\n\\r\\n' > " +
                         (tree.root() / "gates/bbb/in/msg1").string());
    // bbb has no outdrop.exe and so runs again in pass 1; its "once" marker keeps it from dropping
    // a second message after routing is over.
    tree.add_program("aaa", "indrop.exe");
    tree.add_program("aaa", "outdrop.exe",
                     "ls " + (tree.root() / "gates/aaa/out").string() + " > " +
                         (tree.base() / "seen.txt").string());
    tree.run({"-1"});
    // A routed copy gets a new name beginning with "hb", so this can't be msg1 itself.
    EXPECT_EQ(tree.read("../seen.txt").substr(0, 2), "hb");
}

TEST(Gateways, StartFailuresAreReportedAndTheOthersRun) {
    MailTree tree;
    tree.add_gateway("aaa");
    tree.add_gateway("bbb");
    tree.add_gateway("ccc");
    // ccc runs first and removes bbb's program; aaa's is not executable.
    tree.add_program("ccc", "indrop.exe",
                     "rm -f " + (tree.root() / "gates/bbb/public/indrop.exe").string());
    // The program exists when the run begins and is gone when its turn comes, so the failure
    // arises at the start itself.
    tree.add_program("bbb", "indrop.exe");
    tree.add_program("aaa", "indrop.exe");
    fs::permissions(tree.root() / "gates/aaa/public/indrop.exe",
                    fs::perms::owner_read | fs::perms::owner_write);
    const Outcome r = tree.run({"-1"});
    const std::string out = unstamped(r.out);
    const std::string pub = tree.dos_root() + "\\gates\\";
    // DOS error 2 is file not found and 5 is access denied. After bbb fails, aaa is still tried.
    EXPECT_NE(out.find("T - Loading bbb gateway...\nT - Trouble executing '" + pub +
                       "bbb\\public\\indrop.exe'. Dos error 2.\nT - Loading aaa gateway...\n"
                       "T - Trouble executing '" +
                       pub + "aaa\\public\\indrop.exe'. Dos error 5.\n"),
              std::string::npos)
        << out;
    // Only ccc ever gets going, once in each pass, and failed starts leave the exit code at 0.
    EXPECT_EQ(runs(tree), "ccc indrop.exe\nccc indrop.exe\n");
    EXPECT_EQ(r.exit_code, 0);
    // A start refused for want of memory reports its own number.
    const Outcome short_of_memory = tree.run({"-1"}, {{"QB_FAULT", "exec=1"}});
    // The fault hits ccc because it is the first to start; DOS error 8 is not enough memory.
    EXPECT_NE(
        unstamped(short_of_memory.out)
            .find("T - Trouble executing '" + pub + "ccc\\public\\indrop.exe'. Dos error 8.\n"),
        std::string::npos)
        << short_of_memory.out;
}

TEST(Gateways, AnInboundDirectoryThatDisappearsIsReported) {
    MailTree tree;
    tree.add_user("ab");
    tree.add_gateway("aaa");
    tree.add_gateway("zzz");
    tree.add_program("zzz", "indrop.exe", "rm -rf " + (tree.root() / "gates/zzz/in").string());
    // aaa is read after zzz, so this message shows that routing goes on past the directory that
    // can't be opened.
    tree.write("gates/aaa/in/m1", crlf("From: far @ aaa\nTo: ab @ wg\n\n"));
    const Outcome r = tree.run({"-1"});
    EXPECT_EQ(r.exit_code, 0);
    // The lost directory is reported with the same event as a file that can't be opened.
    EXPECT_NE(unstamped(r.out).find("T - Routing messages...\nT - Unable to open file '" +
                                    tree.dos_root() +
                                    "\\gates\\zzz\\in'.\n"
                                    "T - Routing message 'm1' from 'aaa'.\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(tree.files("users/ab/qb").size(), 1u);
}

TEST(Gateways, AKeyEndsThePassButNotTheRouting) {
    MailTree tree;
    tree.add_user("ab");
    tree.add_gateway("aaa");
    tree.add_gateway("zzz");
    tree.add_program("zzz", "indrop.exe", "printf '\\033\\001' >> \"$QBSTATION/keys.q\"");
    // aaa's program must never appear in runs.txt, though its message below is still routed: the
    // key cuts short the starting of programs only.
    tree.add_program("aaa", "indrop.exe");
    tree.write("gates/aaa/in/m1", crlf("From: far @ aaa\nTo: ab @ wg\n\n"));
    const Outcome r =
        tree.run({"-s", "5"}, {{"QBSTATION", tree.base().string()}, {"QB_TIMESCALE", "0.01"}});
    // Pass 0 stops after zzz, routing runs, pass 1 stops after zzz, and the
    // pause reads the Esc at once.
    EXPECT_EQ(r.exit_code, 0);
    // The key isn't used up by the pass it ends; otherwise pass 1 would have gone on to aaa.
    EXPECT_EQ(runs(tree), "zzz indrop.exe\nzzz indrop.exe\n");
    EXPECT_EQ(tree.files("users/ab/qb").size(), 1u);
    const std::string out = unstamped(r.out);
    // The final empty line is the pause ending before its first count is shown.
    EXPECT_EQ(out.substr(out.find("T - ")),
              "T - Loading zzz gateway...\nT - Routing messages...\n"
              "T - Routing message 'm1' from 'aaa'.\nT - Routing to 'ab @ wg'.\n"
              "T - Loading zzz gateway...\n\n");
}

}  // namespace
}  // namespace qb::router::test
