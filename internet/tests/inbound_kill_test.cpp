// The gateway's inbound program killed at random moments over a full
// spool, then run to the end: every message reaches in exactly once with
// its parcel files, and nothing is left that no message names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/smf_items.h"
#include "internet/spool.h"
#include "internet/tests/gateway_tree.h"
#include "platform/dos/tests/kill_trials.h"

namespace qb::internet::test {
namespace {

// Messages 0, 2, 4 and so on carry parcels, which makes 20 parcels in a full spool.
constexpr int kMessages = 40;
constexpr int kTrials = 40;

// Every other message carries a parcel file holding its number.
void fill(const GatewayTree& tree) {
    // With the envelope built here, the spool files can be written directly and no accept program
    // has to run for each message.
    const std::string envelope = envelope_text({"arthur@example.org", {"JSMITH @ QB"}});
    for (int i = 0; i < kMessages; ++i) {
        const std::string n = std::to_string(i);
        std::string text = "From: a@example.org\nSubject: message " + n + "\nMIME-Version: 1.0\n";
        if (i % 2 == 0)
            text +=
                "Content-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
                "Content-Type: text/plain\n\nText " +
                n +
                ".\n--b\n"
                "Content-Type: application/octet-stream\n"
                "Content-Disposition: attachment; filename=\"data.bin\"\n\nparcel " +
                n + "\n--b--\n";
        else
            text += "\nText " + n + ".\n";
        char name[16];
        // Gives distinct names of eight characters, such as M0000007 for message 7.
        std::snprintf(name, sizeof name, "M%07d", i);
        tree.write(std::string("gates/inet/spool/") + name, envelope + router::test::crlf(text));
    }
}

// What a tree holds once the program has run to the end; "" when sound.
std::string check(const GatewayTree& tree, int* duplicates) {
    // Problems are gathered rather than stopping at the first, so a failed trial reports all that
    // it found. Duplicates are counted apart, through the pointer.
    std::string problems;
    for (const char* d : {"gates/inet/spool", "gates/inet/work"})
        if (!tree.files(d).empty()) problems += std::string(d) + " not empty; ";
    std::map<std::string, int> seen;
    std::set<std::string> named;
    for (const std::string& f : tree.files("gates/inet/in")) {
        const std::string smf = tree.read("gates/inet/in/" + f);
        const std::size_t s = smf.find("Subject: message ");
        if (s == std::string::npos) {
            problems += f + " has no subject; ";
            continue;
        }
        // The prefix "Subject: message " is 17 characters long. For message 12 the CR stands at s
        // + 19, so the length is 2 and n is "12".
        const std::string n = smf.substr(s + 17, smf.find('\r', s) - s - 17);
        ++seen[n];
        for (const std::string& item : core::attachment_items(smf)) {
            named.insert(item);
            const std::string data = tree.read("gates/inet/iparcel/" + item);
            // All parcels are sent as data.bin, so the contents, not the name, prove that a parcel
            // belongs to its message. Comparing the first line alone leaves a trailing line break
            // out of account.
            if (data.substr(0, data.find_first_of("\r\n")) != "parcel " + n)
                problems += "parcel " + item + " of " + n + " wrong; ";
        }
        // Even numbers must have a parcel and odd numbers none; a difference either way is
        // reported.
        if ((std::stoi(n) % 2 == 0) != !core::attachment_items(smf).empty())
            problems += "message " + n + " lost its parcel; ";
    }
    for (int i = 0; i < kMessages; ++i) {
        // Indexing adds a zero for a number never seen, which is how a lost message is found.
        // Three copies of one message would add 2 to the duplicates.
        const int count = seen[std::to_string(i)];
        if (count == 0) problems += "message " + std::to_string(i) + " lost; ";
        if (count > 1) *duplicates += count - 1;
    }
    // The reverse of the check above: a parcel file that no message names is a leftover.
    for (const std::string& p : tree.files("gates/inet/iparcel"))
        if (!named.count(p)) problems += "parcel " + p + " named by no message; ";
    return problems;
}

TEST(InboundKill, KilledAtRandomMomentsLosesNothingAndLeavesNothing) {
    // The callback times an undisturbed run over a full spool. The span then supplies a delay for
    // each trial and is told whether that kill landed.
    qb::test::KillSpan span([](int) {
        GatewayTree tree;
        fill(tree);
        return tree.inbound().seconds;
    });
    // Guards the problems string, which the trials on the workers share; the counters are atomic
    // and need no lock.
    std::mutex mutex;
    std::string problems;
    std::atomic<int> killed{0}, duplicates{0};
    qb::test::on_workers(kTrials, [&](int trial) {
        GatewayTree tree;
        fill(tree);
        const int pid = tree.start_program(tree.inbound_program(), {});
        std::this_thread::sleep_for(std::chrono::duration<double>(span.delay(trial)));
        // A signal can be sent to a child that has exited but has not been waited for, so success
        // here does not prove that the run was cut short. The wait status decides that.
        const bool landed = ::kill(pid, SIGKILL) == 0;
        int status = 0;
        ::waitpid(pid, &status, 0);
        const bool was_killed = landed && WIFSIGNALED(status);
        span.landed(was_killed);
        if (was_killed) ++killed;
        const auto rest = tree.inbound();
        int dup = 0;
        // The tree is checked only if the second run ended well; otherwise its output is the
        // report.
        std::string p = rest.exit_code == 0 ? check(tree, &dup) : "second run: " + rest.out;
        duplicates += dup;
        if (!p.empty()) {
            std::lock_guard<std::mutex> lock(mutex);
            problems += "trial " + std::to_string(trial) + ": " + p + "\n";
        }
    });
    EXPECT_EQ(problems, "");
    EXPECT_EQ(duplicates.load(), 0);
    // With 40 trials at least 14 kills must land. Without this floor the test could pass with runs
    // that had all finished before their kill.
    EXPECT_GT(killed.load(), kTrials / 3) << "too few kills landed during a run";
    std::printf("inbound kill test: %d of %d kills landed, %d duplicates\n", killed.load(), kTrials,
                duplicates.load());
}

}  // namespace
}  // namespace qb::internet::test
