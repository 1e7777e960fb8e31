// A full disk (or another failure that says nothing about the message) at
// each point of a delivery stops the run; the messages stay where they
// were, nothing is set aside, and the next run serves every recipient once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "router/tests/tree.h"

namespace qb::router::test {
namespace {

// m1 goes to a gateway, two users and one without an inbox (a notice to
// js), with an attachment; m2 follows in the same batch.
void fill(MailTree& t) {
    t.add_user("js");
    t.add_user("ab");
    t.add_gateway("gw");
    t.write("parcel/p1", "attached");
    t.write(
        "snd/m1",
        crlf("From: js @ wg\nAttachment: p1\nTo: ab @ wg, js @ wg, x @ gw, u9 @ wg\n\nbody one\n"));
    t.write("snd/m2", crlf("From: js @ wg\nTo: ab @ wg\n\nbody two\n"));
}

bool is_copy_name(const std::string& path) {
    static const std::regex name(".*/hb[0-9]{6}");
    return std::regex_match(path, name);
}

// What each destination holds, by message: "ab" -> {"m1": 1, "m2": 1}; the
// notice counts as "notice". Attachment copies a copy lists must be there.
std::map<std::string, std::map<std::string, int>> holdings(const MailTree& t,
                                                           std::string* problems) {
    std::map<std::string, std::map<std::string, int>> out;
    const std::map<std::string, std::string> boxes = {
        {"ab", "users/ab/qb"}, {"js", "users/js/qb"}, {"gw", "gates/gw/out"}};
    for (const auto& [who, box] : boxes) {
        const std::string parcels =
            box.substr(0, box.rfind('/')) + (who == "gw" ? "/oparcel" : "/iparcel");
        for (const auto& name : t.files(box)) {
            const std::string copy = t.read(box + "/" + name);
            const std::string what = copy.find("From: -HUBRELAY-") != std::string::npos ? "notice"
                                     : copy.find("body one") != std::string::npos       ? "m1"
                                                                                        : "m2";
            ++out[who][what];
            std::smatch m;
            if (std::regex_search(copy, m, std::regex("\nAttachment: (hb[0-9]{6})\n")) &&
                t.read(parcels + "/" + m[1].str()) != "attached")
                *problems += box + "/" + name + " lacks its attachment\n";
        }
    }
    return out;
}

TEST(Stops, AFailingDiskAtEachPointLosesNothingAndRepeatsNothing) {
    const char* faults[] = {
        "write=1~/gates/gw/out/",                        // the first copy
        "write=1~/users/ab/qb/",                         // a later copy
        "write=1~/gates/gw/oparcel",                     // an attachment copy
        "write=2~/users/js/qb/",                         // the notice
        "write=1~/users/ab/qb/,write=1+~/hubrelay.jnl",  // the journal, and again while undoing
        "write=1~hubrelay.jnl",                          // the journal before anything is written
        "flush=1~/users/ab/qb/",                         // flushing a copy
        "flush=1~hubrelay.jnl",                          // flushing the journal with the batch
        "rename=1~/users/ab/qb/",                        // a copy taking its name, after others did
        "rename=2~/users/js/qb/",                        // the notice taking its name
        "rename=1~/users/ab/qb/hb,rename=1+~hubrelay.jnl",
        "flush=2~/users/ab/qb",  // a directory, after every copy took its name
    };
    for (const char* fault : faults) {
        MailTree t;
        fill(t);
        const Outcome stopped = t.run({"-1"}, {{"QB_FAULT", fault}});
        EXPECT_EQ(stopped.exit_code, 2) << fault;
        EXPECT_NE(stopped.out.find("** Stopped routing: can't write at '"), std::string::npos)
            << fault << "\n"
            << stopped.out;
        EXPECT_NE(stopped.out.find("** Terminating due to fatal error."), std::string::npos)
            << fault;
        // Left as they were: nothing set aside, no temporary, no stray attachment copy.
        EXPECT_EQ(t.files("snd"), (std::vector<std::string>{"m1", "m2"})) << fault;
        EXPECT_EQ(t.files("parcel"), (std::vector<std::string>{"p1"})) << fault;
        std::string problems;
        holdings(t, &problems);
        for (const auto& f : t.all_files()) {
            const bool expected = f.rfind("snd/", 0) == 0 || f.rfind("parcel/", 0) == 0 ||
                                  f == "hubrelay.jnl" || is_copy_name(f);
            if (!expected) problems += "left: " + f + "\n";
        }
        EXPECT_EQ(problems, "") << fault;

        const Outcome again = t.run({"-1"});
        EXPECT_EQ(again.exit_code, 0) << fault << "\n" << again.out;
        const auto held = holdings(t, &problems);
        EXPECT_EQ(problems, "") << fault;
        const std::map<std::string, std::map<std::string, int>> once = {
            {"ab", {{"m1", 1}, {"m2", 1}}},
            {"js", {{"m1", 1}, {"notice", 1}}},
            {"gw", {{"m1", 1}}}};
        EXPECT_EQ(held, once) << fault;
        // Everything else is gone: the sources, the journal, any temporary.
        for (const auto& f : t.all_files()) EXPECT_TRUE(is_copy_name(f)) << fault << ": " << f;
    }
}

// A run stopped after some of m1's copies took their names; m1 is then
// replaced by a message alike in name, size and time. The journal's record
// of whom the first served is no record for the new one: it reaches every
// recipient.
TEST(Stops, AMessageAlikeInNameSizeAndTimeIsServedAfresh) {
    MailTree t;
    fill(t);
    const Outcome stopped = t.run({"-1"}, {{"QB_FAULT", "rename=1~/users/ab/qb/"}});
    ASSERT_EQ(stopped.exit_code, 2) << stopped.out;
    std::string problems;
    const auto before = holdings(t, &problems);
    ASSERT_EQ(before.count("gw"), 1u) << "the gateway's copy took its name first";
    const std::filesystem::path m1 = t.root() / "snd" / "m1";
    const std::string bytes = t.read("snd/m1");
    const auto when = std::filesystem::last_write_time(m1);
    std::filesystem::remove(m1);
    t.write("snd/m1", bytes);
    std::filesystem::last_write_time(m1, when);

    ASSERT_EQ(t.run({"-1"}).exit_code, 0);
    const auto held = holdings(t, &problems);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(held.at("gw").at("m1"), before.at("gw").at("m1") + 1);
    EXPECT_EQ(held.at("ab").at("m1"), 1);
    EXPECT_GE(held.at("js").at("m1"), 1);
}

// Batches before the failing one are committed and finished; the rest wait.
TEST(Stops, BatchesBeforeTheFailureStayDone) {
    MailTree t;
    t.add_user("js");
    t.add_user("ab");
    constexpr int kMessages = 130;
    for (int i = 0; i < kMessages; ++i)
        t.write("snd/m" + std::to_string(1000 + i),
                crlf("From: js @ wg\nTo: ab @ wg\n\nbody " + std::to_string(i) + "\n"));
    const Outcome stopped = t.run({"-1"}, {{"QB_FAULT", "flush=120~/users/ab/qb/"}});
    EXPECT_EQ(stopped.exit_code, 2);
    const std::size_t left = t.files("snd").size();
    EXPECT_GT(left, 0u);
    EXPECT_EQ(t.files("users/ab/qb").size() + left, static_cast<std::size_t>(kMessages));
    EXPECT_EQ(t.run({"-1"}).exit_code, 0);
    std::set<std::string> bodies;
    for (const auto& name : t.files("users/ab/qb")) {
        const std::string copy = t.read("users/ab/qb/" + name);
        bodies.insert(copy.substr(copy.find("body ")));
    }
    EXPECT_EQ(t.files("users/ab/qb").size(), static_cast<std::size_t>(kMessages));
    EXPECT_EQ(bodies.size(), static_cast<std::size_t>(kMessages));
    EXPECT_TRUE(t.files("snd").empty());
}

TEST(Stops, ACyclingRouterTriesAgainAfterItsPause) {
    MailTree t;
    fill(t);
    // The first write into ab's inbox fails; "x" is dropped in the first
    // pause and Esc ends the second.
    const Outcome r = t.run(
        {"-s", "1"}, {{"QB_FAULT", "write=1~/users/ab/qb/"}, {"QB_TIMESCALE", "0.01"}}, "x\x1b");
    EXPECT_EQ(r.exit_code, 0);
    const std::string out = unstamped(r.out);
    EXPECT_NE(out.find("** Stopped routing"), std::string::npos) << out;
    EXPECT_EQ(out.find("Terminating"), std::string::npos) << out;
    std::string problems;
    const auto held = holdings(t, &problems);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(held,
              (std::map<std::string, std::map<std::string, int>>{{"ab", {{"m1", 1}, {"m2", 1}}},
                                                                 {"js", {{"m1", 1}, {"notice", 1}}},
                                                                 {"gw", {{"m1", 1}}}}));
    EXPECT_TRUE(t.files("snd").empty());
}

// A file of another program at a temporary name the router draws: INDROP3
// writes <message>.OUT beside a message it has taken as <message>.IN, and a
// router run started in the same second draws the same names again. The
// router passes over that name, and a run stopped after drawing it leaves
// the file alone.
TEST(Stops, AnotherProgramsFileAtADrawnTemporaryNameIsLeftAlone) {
    const std::map<std::string, std::string> clock = {{"QB_CLOCK", "2026-12-30 12:00:00"}};
    MailTree t;
    t.add_user("ab");
    t.write("snd/m1", crlf("From: ab @ wg\nTo: ab @ wg\n\nfirst\n"));
    ASSERT_EQ(t.run({"-1"}, clock).exit_code, 0);
    const std::vector<std::string> first = t.files("users/ab/qb");
    ASSERT_EQ(first.size(), 1u);
    const std::string name = first[0];
    std::filesystem::rename(t.root() / "users/ab/qb" / name,
                            t.root() / "users/ab/qb" / (name + ".IN"));
    t.write("users/ab/qb/" + name + ".OUT", "its output");

    t.write("snd/m2", crlf("From: ab @ wg\nTo: ab @ wg\n\nsecond\n"));
    std::map<std::string, std::string> failing = clock;
    failing["QB_FAULT"] = "write=1~/users/ab/qb/";
    EXPECT_EQ(t.run({"-1"}, failing).exit_code, 2);
    EXPECT_EQ(t.read("users/ab/qb/" + name + ".OUT"), "its output");
    ASSERT_EQ(t.run({"-1"}, clock).exit_code, 0);
    EXPECT_EQ(t.read("users/ab/qb/" + name + ".OUT"), "its output");
    std::vector<std::string> copies;
    for (const std::string& f : t.files("users/ab/qb"))
        if (f.find('.') == std::string::npos) copies.push_back(f);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_NE(t.read("users/ab/qb/" + copies[0]).find("second"), std::string::npos);
    EXPECT_TRUE(t.files("snd").empty());
}

// A run cut short after it named its copies, with its journal still there
// (here the journal's truncation and removal fail; a kill there leaves the
// same), and the message finished or not yet. Before the next routing pass
// a gateway program takes the copy as INDROP3 does: <copy>.IN, and its
// output at <copy>.OUT, the name the copy had while it was written. The
// next run must still count the copy delivered, route nothing again, and
// leave that file alone.
TEST(Stops, ACopyTakenBeforeTheNextPassStaysDelivered) {
    const struct {
        const char* what;
        const char* fault;
    } cases[] = {
        {"finished", "seek=1~hubrelay.jnl,delete=1~hubrelay.jnl"},
        {"not yet finished", "seek=1~hubrelay.jnl,delete=1~hubrelay.jnl,delete=1~/snd/m1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MailTree t;
        t.add_user("ab");
        t.add_gateway("gw");
        t.write("snd/m1", crlf("From: ab @ wg\nTo: ab @ wg\n\nfirst\n"));
        ASSERT_EQ(t.run({"-1"}, {{"QB_FAULT", c.fault}}).exit_code, 0);
        ASSERT_TRUE(t.exists("hubrelay.jnl"));
        const std::vector<std::string> first = t.files("users/ab/qb");
        ASSERT_EQ(first.size(), 1u);
        const std::string copy = first[0];

        const std::string box = (t.root() / "users/ab/qb").string();
        t.add_program("gw", "indrop.exe",
                      "for f in '" + box +
                          "'/hb??????; do [ -f \"$f\" ] || continue; mv -n \"$f\" \"$f.IN\"; "
                          "echo taken > \"$f.OUT\"; done");
        const Outcome next = t.run({"-1"});
        ASSERT_EQ(next.exit_code, 0);
        EXPECT_EQ(next.out.find("Routing to"), std::string::npos) << next.out;
        EXPECT_EQ(t.read("users/ab/qb/" + copy + ".OUT"), "taken\n");
        EXPECT_EQ(t.files("users/ab/qb"), (std::vector<std::string>{copy + ".IN", copy + ".OUT"}));
        EXPECT_TRUE(t.files("snd").empty());
        EXPECT_FALSE(t.exists("hubrelay.jnl"));
    }
}

}  // namespace
}  // namespace qb::router::test
