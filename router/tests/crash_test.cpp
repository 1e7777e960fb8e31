// The router killed at random moments over fresh trees of some fifty
// messages, then run to the end: nothing may be lost or left half-written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "platform/dos/tests/kill_trials.h"
#include "router/tests/tree.h"

namespace qb::router::test {
namespace {

namespace fs = std::filesystem;

// Builds a random mail tree together with a record of what must become of each message, lets the
// router work on it and compares the outcome with that record. One seed gives both the tree and
// its Scenario; check then reads the finished tree and returns its complaints as text, empty when
// there are none. The first test starts the router, kills it, runs it once more to the end and
// only then checks, in trials on several workers that share a report, counters and the kill span.
// The second damages a good result by hand to show that check notices.
constexpr int kMessages = 50;
// The closing expectation is a third of this, so with 150 trials at least 51 runs must have died
// by the signal.
constexpr int kTrials = 150;

// What one message must lead to, filled by build and read by check. For a rejected message only
// the ".bad" file is looked for, so its delivered and failed lists go unused. Otherwise at least
// one of the two lists has an entry, since every message names a recipient.
struct Expected {
    std::string source_dir;  // "snd" or "gates/g1/in"
    std::string name;
    std::string sender;      // address text
    std::string sender_box;  // where its notice goes ("" when rejected)
    std::vector<std::pair<std::string, std::string>> delivered;  // box dir, recipient text
    std::vector<std::string> failed;
    std::vector<std::string> attachments;  // contents
    std::string body;
    bool rejected = false;
};

// The attachment contents are pooled over all messages because copies get new names: check can
// tell that a copy is complete by its bytes alone, without knowing which message it came with.
struct Scenario {
    std::vector<Expected> messages;
    std::set<std::string> attachment_contents;
};

// Needs the form "user @ group" with single spaces. For "u1 @ wg" the user ends at the first
// space, the group starts two past the "@", and the result is "users/u1/qb"; "a @ g1" gives
// "gates/g1/out". An address without "@", such as "nobody", must not be passed in.
std::string box_of(const std::string& address) {
    const std::string user = address.substr(0, address.find(' '));
    const std::string group = address.substr(address.find('@') + 2);
    if (group == "g1" || group == "g2") return "gates/" + group + "/out";
    return "users/" + user + "/qb";
}

// The same seed gives the same tree, so a failing trial can be rebuilt from its number. That holds
// only while the order of the pick calls stays as it is: one more draw shifts everything after it.
Scenario build(MailTree& tree, unsigned seed) {
    std::mt19937 rng(seed);
    // Takes a plain remainder, 0 to n-1, rather than a standard distribution, whose results may
    // differ between library implementations; the generator's own sequence is fixed by the
    // standard.
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (const char* u : {"u1", "u2", "u3", "u4"}) tree.add_user(u);
    tree.add_gateway("g1");
    tree.add_gateway("g2");
    const std::vector<std::string> good = {"u1 @ wg", "u2 @ wg", "u3 @ wg", "u4 @ wg",
                                           "a @ g1",  "b @ g1",  "c @ g2"};
    const std::vector<std::string> bad = {"u9 @ wg", "nobody"};  // no inbox; no "@"
    Scenario s;
    for (int i = 0; i < kMessages; ++i) {
        Expected m;
        const bool from_gateway = pick(4) == 0;
        m.source_dir = from_gateway ? "gates/g1/in" : "snd";
        const std::string parcels = from_gateway ? "gates/g1/iparcel" : "parcel";
        m.name = "m" + std::to_string(i);
        m.sender = from_gateway ? "far @ g1" : good[static_cast<std::size_t>(pick(4))];
        m.sender_box = box_of(m.sender);
        m.rejected = pick(12) == 0;
        // A set, so a recipient drawn twice is named once and one copy is expected. It also sorts,
        // so the "To" line follows address order and not the order of the draws.
        std::set<std::string> to;
        for (int k = 1 + pick(4); k > 0; --k) {
            to.insert(pick(6) == 0 ? bad[static_cast<std::size_t>(pick(2))]
                                   : good[static_cast<std::size_t>(pick(7))]);
        }
        std::string to_line;
        for (const auto& r : to) {
            to_line += (to_line.empty() ? "" : ", ") + r;
            if (std::find(bad.begin(), bad.end(), r) != bad.end()) {
                m.failed.push_back(r);
            } else {
                m.delivered.emplace_back(box_of(r), r);
            }
        }
        // A message that names nobody it can parse is set aside too.
        if (to.size() == 1 && *to.begin() == "nobody") m.rejected = true;
        std::string headers = "SMF-70\r\n";
        if (!m.rejected) headers += "From: " + m.sender + "\r\n";
        headers += "To: " + to_line + "\r\nSubject: message " + std::to_string(i) + "\r\n";
        if (pick(5) == 0) {
            std::string names;
            for (int k = 1 + pick(2); k > 0; --k) {
                const std::string name = "p" + std::to_string(i) + "x" + std::to_string(k);
                // The name inside makes each content unique and the end mark makes a truncated
                // copy differ from every entry in the pool.
                const std::string content =
                    "ATT " + name + " " + std::string(static_cast<std::size_t>(pick(60000)), 'a') +
                    " #END";
                tree.write(parcels + "/" + name, content);
                m.attachments.push_back(content);
                s.attachment_contents.insert(content);
                names += (names.empty() ? "" : ",") + name;
            }
            headers += "Attachment: " + names + "\r\n";
        }
        // The body opens and closes with the message's name, so matching it against the end of a
        // copy proves both whose copy it is and that nothing was cut off. The line end after the
        // name keeps m1 from matching m11. About a third of the bodies run up to 79999 filler
        // bytes, the rest have 50.
        m.body = "BEGIN " + m.name + "\r\n" +
                 std::string(static_cast<std::size_t>(pick(3) == 0 ? pick(80000) : 50), 'b') +
                 "\r\nEND " + m.name + "\r\n";
        tree.write(m.source_dir + "/" + m.name, headers + "\r\n" + m.body);
        s.messages.push_back(std::move(m));
    }
    return s;
}

// The files of a directory with their contents.
std::map<std::string, std::string> contents(const MailTree& tree, const std::string& dir) {
    std::map<std::string, std::string> out;
    for (const auto& name : tree.files(dir)) out[name] = tree.read(dir + "/" + name);
    return out;
}

// Relies on copies having bare line feeds in their headers. Keeps the line feed of the last header
// line, which list_items needs to find the end of that line. Without a blank line the position
// wraps round to 0 and the block is empty, so such a file lists nothing.
std::string header_block(const std::string& copy) {
    return copy.substr(0, copy.find("\n\n") + 1);
}

// The items of a wrapped list line ("242Send-to: " or "Attachment: ").
std::vector<std::string> list_items(const std::string& header, const std::string& label) {
    std::vector<std::string> items;
    // The leading line feed ties the label to the start of a line, so the same text within another
    // line is not taken for it.
    const std::size_t at = header.find("\n" + label);
    if (at == std::string::npos) return items;
    std::string text;
    std::size_t pos = at + 1 + label.size();
    while (true) {
        const std::size_t lf = header.find('\n', pos);
        text += header.substr(pos, lf - pos);
        // A line starting with a space continues the list. Only the line feed and that one space
        // are dropped, so "a, " followed by " b" joins to "a, b" and still splits at ", ".
        if (lf + 1 >= header.size() || header[lf + 1] != ' ') break;
        pos = lf + 2;
    }
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(", ", start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = text.substr(start, comma - start);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        // A list ending in ", " leaves an empty last piece, which is no item.
        if (!item.empty()) items.push_back(item);
        start = comma + 2;
    }
    return items;
}

// Checks one finished tree; returns what is wrong. Copies beyond the first
// for one recipient (and notices beyond the first) are counted in *duplicates.
std::string check(const MailTree& tree, const Scenario& s, int* duplicates = nullptr) {
    std::string problems;
    const auto fail = [&](const std::string& what) { problems += what + "\n"; };
    std::map<std::string, std::map<std::string, std::string>> boxes;
    // These are all the boxes that box_of gives for the senders and good recipients in build. A
    // user or gateway added there must be added here too, or its mail is reported as lost.
    for (const char* dir : {"users/u1/qb", "users/u2/qb", "users/u3/qb", "users/u4/qb",
                            "gates/g1/out", "gates/g2/out"}) {
        boxes[dir] = contents(tree, dir);
    }
    // Must match the whole name, so "hb123456" is final and "hb123456.out" is not.
    static const std::regex final_name("hb[0-9]{6}");
    // Every file under a final name is complete.
    for (const auto& [dir, files] : boxes) {
        const std::string parcels =
            dir.substr(0, dir.rfind('/')) + (dir[0] == 'u' ? "/iparcel" : "/oparcel");
        for (const auto& [name, copy] : files) {
            if (!std::regex_match(name, final_name)) continue;
            bool known = false;
            for (const auto& m : s.messages)
                known |= copy.size() >= m.body.size() &&
                         copy.compare(copy.size() - m.body.size(), m.body.size(), m.body) == 0;
            if (!known) fail("incomplete copy " + dir + "/" + name);
            for (const auto& a : list_items(header_block(copy), "Attachment: ")) {
                if (!tree.exists(parcels + "/" + a))
                    fail("copy " + dir + "/" + name + " lacks " + a);
            }
        }
        // Takes names from files that are not final as well. Such a file is reported on its own
        // below, so its attachments are not reported a second time as orphans.
        std::set<std::string> named;
        for (const auto& [name, copy] : files)
            for (const auto& a : list_items(header_block(copy), "Attachment: ")) named.insert(a);
        for (const auto& [name, bytes] : contents(tree, parcels)) {
            if (std::regex_match(name, final_name) && !s.attachment_contents.count(bytes)) {
                fail("incomplete attachment " + parcels + "/" + name);
            }
            if (!named.count(name))
                fail("attachment copy no message names: " + parcels + "/" + name);
        }
        for (const auto& [name, copy] : files)
            if (!std::regex_match(name, final_name)) fail("left in " + dir + ": " + name);
    }
    if (tree.exists("hubrelay.jnl")) fail("journal left after a complete run");
    for (const auto& m : s.messages) {
        // Counts the files in a box that end with this message's body and satisfy pred. Extra ones
        // go to *duplicates and are no failure. The count is per recipient: one surplus copy
        // listing both "a @ g1" and "b @ g1" adds two.
        const auto holds = [&](const std::string& box, const auto& pred) {
            int found = 0;
            for (const auto& [name, copy] : boxes[box]) {
                if (std::regex_match(name, final_name) && copy.size() >= m.body.size() &&
                    copy.compare(copy.size() - m.body.size(), m.body.size(), m.body) == 0 &&
                    pred(copy)) {
                    ++found;
                }
            }
            if (duplicates && found > 1) *duplicates += found - 1;
            return found > 0;
        };
        if (m.rejected) {
            if (!tree.exists(m.source_dir + "/" + m.name + ".bad")) fail(m.name + " not set aside");
            continue;
        }
        if (tree.exists(m.source_dir + "/" + m.name)) fail(m.name + " left in its source");
        for (const auto& delivery : m.delivered) {
            const auto& box = delivery.first;
            const auto& who = delivery.second;
            const bool ok = holds(box, [&](const std::string& copy) {
                const auto to = list_items(header_block(copy), "242Send-to: ");
                return std::find(to.begin(), to.end(), who) != to.end() &&
                       list_items(header_block(copy), "Attachment: ").size() ==
                           m.attachments.size();
            });
            if (!ok) fail(m.name + " lost for " + who);
        }
        if (!m.failed.empty()) {
            const bool ok = holds(m.sender_box, [&](const std::string& copy) {
                // Position 1 means that exactly one byte and a line feed come before the "To"
                // line. The "From" line tells a notice from an ordinary copy of the same message,
                // which may lie in the same box when senders write to themselves.
                bool all = copy.find("\nTo: " + m.sender + "\nFrom: -HUBRELAY-\n") == 1;
                for (const auto& f : m.failed)
                    all &= copy.find("\n   " + f + "\n") != std::string::npos;
                return all;
            });
            if (!ok) fail(m.name + ": no notice for " + m.sender);
        }
    }
    // Sources hold only what was set aside.
    for (const char* dir : {"snd", "gates/g1/in", "parcel", "gates/g1/iparcel"}) {
        for (const auto& name : tree.files(dir)) {
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bad") == 0) continue;
            // Attachments of a rejected message may stay in place. For m12 they start with "p12x";
            // the "x" keeps p1x1 from passing as one of m12's, and the reverse.
            bool of_bad = false;
            for (const auto& m : s.messages)
                of_bad |= m.rejected && name.rfind("p" + m.name.substr(1) + "x", 0) == 0;
            if (!of_bad) fail("left in " + std::string(dir) + ": " + name);
        }
    }
    return problems;
}

TEST(CrashTest, KilledAtRandomMomentsLosesNothing) {
    qb::test::KillSpan span([](int run) {
        MailTree tree;
        build(tree, static_cast<unsigned>(run + 1));
        return tree.run({"-1", "-q"}).seconds;
    });
    std::atomic<int> killed{0}, duplicates{0};
    std::mutex mutex;
    std::string report;
    // Each trial has its own tree and seed; only the counters, the report and the span are shared,
    // hence the atomics and the lock.
    qb::test::on_workers(kTrials, [&](int trial) {
        MailTree tree;
        const Scenario s = build(tree, static_cast<unsigned>(1000 + trial));
        const auto delay = std::chrono::duration<double>(span.delay(trial));
        const int pid = tree.start({"-1", "-q"});
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // False when the router had already ended before the signal. Such a trial is still checked
        // but does not count as a kill.
        if (WIFSIGNALED(status)) ++killed;
        span.landed(WIFSIGNALED(status));
        // A single further run has to repair everything, as check accepts no leftovers. The killed
        // process has been waited for by now, so the two never work on the tree together.
        const Outcome final_run = tree.run({"-1", "-q"});
        int dups = 0;
        std::string problems = check(tree, s, &dups);
        duplicates += dups;
        if (final_run.exit_code != 0)
            problems += "final run ended with " + std::to_string(final_run.exit_code);
        if (!problems.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            report += "trial " + std::to_string(trial) + ":\n" + problems;
        }
    });
    EXPECT_EQ(report, "");
    std::printf("%d of %d runs killed within %.0f ms at the end; %d duplicate copies\n",
                killed.load(), kTrials, span.seconds() * 1000, duplicates.load());
    // Most kills must land while the router was still at work.
    EXPECT_GT(killed.load(), kTrials / 3);
}

TEST(CrashTest, TheCheckSeesALoss) {
    // The check itself must catch a lost copy and a half-written file.
    MailTree tree;
    const Scenario s = build(tree, 7);
    tree.run({"-1", "-q"});
    // The untouched result must pass first, so that the complaints below can only come from the
    // damage done here.
    ASSERT_EQ(check(tree, s), "");
    // Seed 7 must yield a message that is not rejected and has a good recipient, as the result is
    // used without a test for the end.
    const auto& m = *std::find_if(s.messages.begin(), s.messages.end(), [](const Expected& e) {
        return !e.rejected && !e.delivered.empty();
    });
    const std::string box = m.delivered[0].first;
    for (const auto& [name, copy] : contents(tree, box)) {
        if (copy.find("BEGIN " + m.name + "\r\n") != std::string::npos)
            fs::remove(tree.root() / box / name);
    }
    // The name is a final one but the body stops before its end mark, so it matches no message.
    tree.write(box + "/hb999999", "\x03\nTo: x\n\nBEGIN m0\r\nbb");
    // Debris: a temporary, and an attachment copy that no copy lists.
    tree.write("users/u1/qb/hb123456.out", "partial");
    tree.write("users/u1/iparcel/hb654321", "ATT orphan");
    const std::string problems = check(tree, s);
    EXPECT_NE(problems.find(m.name + " lost for"), std::string::npos) << problems;
    EXPECT_NE(problems.find("incomplete copy " + box + "/hb999999"), std::string::npos) << problems;
    EXPECT_NE(problems.find("left in users/u1/qb: hb123456.out"), std::string::npos) << problems;
    EXPECT_NE(problems.find("no message names: users/u1/iparcel/hb654321"), std::string::npos)
        << problems;
}

}  // namespace
}  // namespace qb::router::test
