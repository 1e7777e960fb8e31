// INDROP2, INDROP1 and INDROP3 killed at random moments over fresh trees, then run
// to the end: no message or note may be lost, nothing may be left that no
// message names, and the duplicates a kill costs are counted.
//
// QB_KILL_TEST_BIN names another directory of built translators to put to
// the same test (to compare figures with an older build).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "core/smf_items.h"
#include "inbound/tests/tree.h"
#include "outbound/tests/fixture.h"
#include "platform/dos/tests/kill_trials.h"
#include "tools/indrop3/tests/group_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Numbers 0 to 39 hold 14 multiples of three and five failing ones (6, 13, 20, 27 and 34). 6 and
// 27 are both, so the two special cases also meet in one message.
constexpr int kMessages = 40;
// Each test wants more than a third of these killed, so at least 21 of the 60.
constexpr int kTrials = 60;

// The environment variable wins; without it the directory compiled in as QB_BIN is used.
std::string bin_dir() {
    const char* other = std::getenv("QB_KILL_TEST_BIN");
    return other != nullptr ? other : QB_BIN;
}

// Starts a program with the test's environment; its pid. Trials run on
// several threads, so the child only makes calls safe after a fork: its
// command line and environment are made before.
pid_t start(const std::string& program, const std::vector<std::string>& args) {
    // The pointers refer to the caller's strings, which stay alive until start returns; the child
    // works on its own copy of that memory. The casts are needed because execve takes pointers to
    // char that is not const.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    static char no_sync[] = "QB_NOSYNC=1";
    std::vector<char*> envp;
    // An inherited QB_NOSYNC is left out, so the child finds exactly one entry of that name, the
    // one added below. The 10 is the length of "QB_NOSYNC=" with its equals sign.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e)
        if (std::strncmp(*e, "QB_NOSYNC=", 10) != 0) envp.push_back(*e);
    envp.push_back(no_sync);
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // The translator's output is dropped on both streams, so that the trials' texts do not mix
        // with the test's own report.
        int null = ::open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and the stdio buffers
        // copied from the parent, which exit would run and flush a second time.
        _exit(127);
    }
    return pid;
}

// Gives the exit code, 0 to 255, or -1 when a signal ended the program. The trials rely on this: a
// negative result means that the kill came before the translator had ended by itself.
int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One set of figures is shared by all trials of a test, which run on several threads: the counters
// are atomic and the mutex guards the text. The tests read problems without the lock, but only
// after kill_trials has returned.
struct Figures {
    std::atomic<int> killed{0}, duplicates{0};
    std::mutex mutex;
    std::string problems;
    // Collects a problem instead of failing at once, so a trial reports everything it finds. Lines
    // of different trials may mix, hence the trial number on each.
    void fail(int trial, const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        problems += "trial " + std::to_string(trial) + ": " + what + "\n";
    }
};

// Runs trials of one translator: fill a tree, start, kill after a random
// share of a full run's time, run again to the end, check; a trial tells
// whether its kill landed.
void kill_trials(const char* what, Figures& f, const std::function<double()>& full_run,
                 const std::function<bool(int trial, double delay)>& trial) {
    // The span gets its timing from full_run. Each trial then asks it for a delay and reports back
    // whether the kill landed; the lambda ignores the argument it is handed.
    qb::test::KillSpan span([&](int) { return full_run(); });
    qb::test::on_workers(kTrials, [&](int t) {
        const bool killed = trial(t, span.delay(t));
        if (killed) ++f.killed;
        span.landed(killed);
    });
    // The figure for each kill is guarded against division by zero: when no kill landed it prints
    // 0.00. Otherwise 6 duplicates over 40 kills would print as 0.15.
    std::printf("%s: %d of %d runs killed within %.1f ms at the end; %d duplicates (%.2f a kill)\n",
                what, f.killed.load(), kTrials, span.seconds() * 1000, f.duplicates.load(),
                f.killed.load() > 0 ? static_cast<double>(f.duplicates) / f.killed.load() : 0.0);
}

// Uses the steady clock, so a change of the system time during a run cannot distort the measured
// span.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Messages M0.. with subject S<i>; every third has a parcel file P<i>, every
// seventh fails (an empty Subject) and gets an error note.
void fill_mailbox(const inbound::testing::Tree& t) {
    // Message 3 gets subject S3 and parcel P3, message 13 an empty subject and no parcel, and
    // message 6 both a parcel and an empty subject.
    for (int i = 0; i < kMessages; ++i) {
        std::string n = std::to_string(i);
        std::vector<std::string> lines = {"SMF-70", "From: JOE @ SALES", "To: ANN @ SALES",
                                          i % 7 == 6 ? "Subject:" : "Subject: S" + n};
        if (i % 3 == 0) {
            t.parcel_file("P" + n, "parcel " + n);
            lines.push_back("Attachment: P" + n);
        }
        // The empty line ends the header; what follows it is the message text.
        lines.insert(lines.end(), {"", "text of " + n});
        t.message("M" + n, lines);
    }
}

// Compares what a finished tree holds with what fill_mailbox put in. Notes are counted by key
// first, then each message is looked up under the key it must have; lost mail is a problem, extra
// copies are only counted.
void check_inbound(int trial, const inbound::testing::Tree& t, Figures& f) {
    std::map<std::string, int> seen;  // subject, or the failed file an error note names
    for (const fs::path& p : t.notes()) {
        inbound::testing::NoteView v = inbound::testing::read_note(p);
        const auto* subject = v.find(6);
        if (subject == nullptr) {
            f.fail(trial, "note without subject " + p.filename().string());
            continue;
        }
        // An ordinary note is counted under its subject, such as S3. An error note carries a fixed
        // subject, so its key has to come from its text.
        std::string key = subject->text();
        if (key == "** Unable to translate message.") {
            std::string text = inbound::testing::readable(v.find(11) ? v.find(11)->text() : "");
            // The key runs from after the backslash to before the next bar: "\M6.B15|" gives
            // "M6.B15". A text without "\M" is counted as "?", which matches no message, so its
            // message is then reported as lost.
            std::size_t at = text.find("\\M");
            key = at == std::string::npos ? "?" : text.substr(at + 1, text.find('|', at) - at - 1);
        }
        ++seen[key];
    }
    for (int i = 0; i < kMessages; ++i) {
        std::string n = std::to_string(i);
        // A failed message is expected under its file name with .B15, any other under its subject:
        // M6.B15 for 6, S7 for 7.
        std::string key = i % 7 == 6 ? "M" + n + ".B15" : "S" + n;
        int count = seen[key];
        if (count == 0) f.fail(trial, "lost " + key);
        // One copy is right, so three copies count as two duplicates.
        if (count > 1) f.duplicates += count - 1;
        // Once the note is there its parcel file must be gone from the parcel directory. Failed
        // messages (6 and 27) are not held to this, and a lost one has already been reported.
        if (i % 3 == 0 && count > 0 && i % 7 != 6 && fs::exists(t.parcel / ("P" + n)))
            f.fail(trial, "parcel left: P" + n);
    }
    // Only files with .B15 in their names, as the failed messages have, may stay in the mailbox;
    // anything else is unfinished work of a killed run.
    for (const std::string& name : t.names(t.mailbox))
        if (name.find(".B15") == std::string::npos) f.fail(trial, "left in mailbox: " + name);
    // Apart from "sq", nothing may remain here, such as a note that was begun and never put in
    // place.
    for (const std::string& name : t.names(t.outbound))
        if (name != "sq") f.fail(trial, "left in RP: " + name);
}

// The translator under test, linked into the tree's program directory
// (where its catalog and book are: it finds them beside its own path).
std::string installed(const fs::path& program_dir, const char* link, const char* program) {
    fs::path path = program_dir / link;
    // create_symlink fails when the name exists, so an earlier entry is removed first. Removing a
    // missing one is no error.
    fs::remove(path);
    fs::create_symlink(bin_dir() + "/" + program, path);
    return path.string();
}

TEST(TranslatorCrash, Indrop2KilledAtRandomMomentsLosesNothing) {
    Figures f;
    auto args = [](const inbound::testing::Tree& t) {
        return std::vector<std::string>{inbound::testing::Tree::dos(t.mailbox),
                                        inbound::testing::Tree::dos(t.user)};
    };
    // Measures one undisturbed run over a full tree of its own; kill_trials takes the scale of its
    // delays from it.
    auto full_run = [&] {
        inbound::testing::Tree t;
        fill_mailbox(t);
        std::string program = installed(t.program_dir, "indrop2", "indrop2");
        // The clock starts after the tree is filled and the program linked, so the time covers
        // only the translator, from its start to its end.
        auto begin = std::chrono::steady_clock::now();
        wait_for(start(program, args(t)));
        return seconds_since(begin);
    };
    // Every trial builds its own tree, so trials on different threads share no files.
    kill_trials("INDROP2", f, full_run, [&](int trial, double delay) {
        inbound::testing::Tree t;
        fill_mailbox(t);
        std::string program = installed(t.program_dir, "indrop2", "indrop2");
        pid_t pid = start(program, args(t));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(pid, SIGKILL);
        // If the translator had already ended, the signal changes nothing: the child is not yet
        // waited for, so its pid is still its own and its exit code is kept, and the trial counts
        // as not killed. Waiting here also ensures that the first run is gone before the second
        // starts on the same tree.
        const bool killed = wait_for(pid) < 0;
        // The second run finds the tree as the first left it and has to finish the work. It must
        // end with 0 even though five messages cannot be translated.
        int rc = wait_for(start(program, args(t)));
        if (rc != 0) f.fail(trial, "final run ended with " + std::to_string(rc));
        check_inbound(trial, t, f);
        return killed;
    });
    EXPECT_EQ(f.problems, "");
    // Without enough landed kills the test would pass while showing little, so at least 21 of 60
    // are demanded.
    EXPECT_GT(f.killed.load(), kTrials / 3);
}

// Notes D<i> with body "note <i>"; every third carries two attachments,
// every seventh fails (a form letter without a class).
void fill_outbox(const outbound::testing::Installation& inst) {
    // Notes 6 and 27 have attachments and fail as well. check_outbound therefore also shows that a
    // failed note leaves no parcel file behind.
    for (int i = 0; i < kMessages; ++i) {
        std::string n = std::to_string(i);
        outbound::testing::NoteSpec note = outbound::testing::plain_note("note " + n);
        if (i % 7 == 6) note.form_letter = '#';
        if (i % 3 == 0)
            note.attachments = {{"A.TXT", "first of " + n, dos::pack_time(2000, 1, 1, 0, 0, 0)},
                                {"B.TXT", "second of " + n, dos::pack_time(2000, 1, 1, 0, 0, 0)}};
        // Builds an eight-letter name without digits: 12 is padded to "DAAAAA12", and the loop
        // below turns each digit into a letter from A on, giving "DAAAAABC".
        std::string name = "D" + std::string(7 - n.size(), 'A') + n;
        for (char& c : name) c = c >= '0' && c <= '9' ? static_cast<char>('A' + c - '0') : c;
        inst.put_note(name + ".QBI", note);
    }
}

// Reads the send queue, counts the notes by their first body line and gathers every parcel name
// they mention, then compares that list with the parcel directory.
void check_outbound(int trial, const outbound::testing::Installation& inst, Figures& f) {
    std::map<std::string, int> seen;
    std::vector<std::string> named;
    for (const std::string& m : inst.files("MAIL/SND")) {
        std::string smf = inst.read("MAIL/SND/" + m);
        std::string body = outbound::testing::smf_body(smf);
        // A finished file has a name of exactly eight characters and a whole first line that
        // begins with "note "; a temporary or cut-off file breaks one of these.
        if (m.size() != 8 || body.rfind("note ", 0) != 0 ||
            body.find("\r\n") == std::string::npos) {
            f.fail(trial, "bad file in the send queue: " + m);
            continue;
        }
        ++seen[body.substr(0, body.find("\r\n"))];
        for (const std::string& item : core::attachment_items(smf)) named.push_back(item);
    }
    // The form letters that fail (6, 13 and so on) are not looked for in the queue.
    for (int i = 0; i < kMessages; ++i) {
        if (i % 7 == 6) continue;
        int count = seen["note " + std::to_string(i)];
        if (count == 0) f.fail(trial, "lost note " + std::to_string(i));
        if (count > 1) f.duplicates += count - 1;
    }
    std::vector<std::string> parcels = inst.files("MAIL/PARCEL");
    std::sort(named.begin(), named.end());
    // Both lists must be in order for this comparison. Equality means one file for each mention,
    // so it catches a parcel that no message names, a named one that is missing, and one that two
    // copies of a note share.
    if (parcels != named)
        f.fail(trial, std::to_string(parcels.size()) + " parcel files for " +
                          std::to_string(named.size()) + " named");
    for (const std::string& name : inst.files("RP"))
        if (name.find(".B") == std::string::npos) f.fail(trial, "left in RP: " + name);
}

// The same kill and second run as for INDROP2, but over an outbox: the arguments are the directory
// with the notes and the send queue.
TEST(TranslatorCrash, Indrop1KilledAtRandomMomentsLosesNothing) {
    Figures f;
    auto args = [](const outbound::testing::Installation& inst) {
        return std::vector<std::string>{inst.outbound_dir(), inst.send_queue_dir()};
    };
    auto full_run = [&] {
        outbound::testing::Installation inst;
        fill_outbox(inst);
        std::string prog = installed(inst.dir().host() + "/prog", "INDROP1", "indrop1");
        auto begin = std::chrono::steady_clock::now();
        wait_for(start(prog, args(inst)));
        return seconds_since(begin);
    };
    kill_trials("INDROP1", f, full_run, [&](int trial, double delay) {
        outbound::testing::Installation inst;
        fill_outbox(inst);
        std::string prog = installed(inst.dir().host() + "/prog", "INDROP1", "indrop1");
        pid_t pid = start(prog, args(inst));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(pid, SIGKILL);
        // Reaps the first run before the next one starts, and tells a kill from a normal end.
        const bool killed = wait_for(pid) < 0;
        int rc = wait_for(start(prog, args(inst)));
        if (rc != 0) f.fail(trial, "final run ended with " + std::to_string(rc));
        check_outbound(trial, inst, f);
        return killed;
    });
    EXPECT_EQ(f.problems, "");
    EXPECT_GT(f.killed.load(), kTrials / 3);
}

// Group messages M<i> with body "text of <i>"; every third carries two
// parcel files, every seventh has no blank line (and no parcel files) and
// must stay as it was.
void fill_group(const indrop3::test::GroupTree& t) {
    for (int i = 0; i < kMessages; ++i) {
        const std::string n = std::to_string(i);
        std::vector<std::string> lines = {"SMF-70", "242Send-to: SALESTM @ SALES",
                                          "From: BOB @ ADMIN", "Subject: S" + n};
        // 6 and 27 are multiples of three but have no blank line, so they get no parcels; 12
        // messages with 24 parcel files remain.
        if (i % 3 == 0 && i % 7 != 6) {
            // The parcels grow with the number: those of message 3 carry 1500 dots after their
            // text, those of 39 carry 19500.
            for (const char* k : {"a", "b"})
                t.write(std::string(indrop3::test::kGroupParcels) + "/P" + n + k,
                        "parcel " + n + k + std::string(static_cast<std::size_t>(i) * 500, '.'));
            // Covers both ways to write the list: 3 gives "P3a,P3b" and 12 gives "P12a, P12b",
            // with a space after the comma.
            lines.push_back("Attachment: P" + n + (i % 2 ? "a,P" : "a, P") + n + "b");
        }
        if (i % 7 != 6) lines.insert(lines.end(), {"", "text of " + n});
        t.message("M" + n, lines);
    }
}

// Checks each queued message by itself, then that none is lost, then that the parcel files match
// the names in the messages and that the sources are used up.
void check_group(int trial, const indrop3::test::GroupTree& t, Figures& f) {
    std::map<std::string, int> seen;
    std::vector<std::string> named;
    for (const auto& [name, bytes] : t.queued()) {
        // Header lines in the queue may end with a bare LF, but the blank line is CR LF, so the
        // text starts three bytes after the match.
        const std::size_t body = bytes.find("\n\r\n");
        // The input was addressed to SALESTM, so a queued file must already carry the member JOE
        // in its place.
        if (body == std::string::npos || bytes.rfind("SMF-70\n242Send-to: JOE", 0) != 0) {
            f.fail(trial, "bad file in the send queue: " + name);
            continue;
        }
        const std::string text = bytes.substr(body + 3);
        ++seen[text];
        // The number follows the eight characters of "text of ", and atoi stops at the CR: "text
        // of 12" gives 12.
        const int i = std::atoi(text.substr(8).c_str());
        const auto names = indrop3::test::attachment_line(bytes);
        if (names.size() != (i % 3 == 0 ? 2u : 0u)) f.fail(trial, text + ": attachments lost");
        for (std::size_t k = 0; k < names.size(); ++k) {
            named.push_back(names[k]);
            // The order of the names matters: for message 3 the first must hold "parcel 3a" and
            // the second "parcel 3b". Only this beginning is compared, not the dots.
            const std::string want = "parcel " + std::to_string(i) + (k ? "b" : "a");
            if (t.read("parcel/" + names[k]).rfind(want, 0) != 0)
                f.fail(trial, text + ": parcel " + names[k] + " is not " + want);
        }
    }
    for (int i = 0; i < kMessages; ++i) {
        const std::string n = std::to_string(i);
        // A message without a blank line has to be in the mailbox still, under its own name, as
        // M6.IN.
        if (i % 7 == 6) {
            if (!t.exists(std::string(indrop3::test::kMailbox) + "/M" + n + ".IN"))
                f.fail(trial, "M" + n + " without a blank line not kept");
            continue;
        }
        // The counted text includes its line end, so the key needs the CR LF too.
        const int count = seen["text of " + n + "\r\n"];
        if (count == 0) f.fail(trial, "lost M" + n);
        if (count > 1) f.duplicates += count - 1;
    }
    std::vector<std::string> parcels = t.files("parcel");
    std::sort(named.begin(), named.end());
    if (parcels != named)
        f.fail(trial, std::to_string(parcels.size()) + " parcel files for " +
                          std::to_string(named.size()) + " named");
    // The source parcels of all translated messages must be gone, and no other message had any, so
    // one file here is already a problem.
    for (const std::string& name : t.files(indrop3::test::kGroupParcels))
        f.fail(trial, "left in the group's parcels: " + name);
    for (const std::string& name : t.files(indrop3::test::kMailbox))
        if (name.find(".IN") == std::string::npos) f.fail(trial, "left in the mailbox: " + name);
}

TEST(TranslatorCrash, Indrop3KilledAtRandomMomentsLosesNothing) {
    Figures f;
    auto args = [](const indrop3::test::GroupTree& t) {
        return std::vector<std::string>{t.dos(indrop3::test::kMailbox), t.dos("snd"), "FS1",
                                        "Sales", "Team"};
    };
    auto full_run = [&] {
        // GroupTree is given the directory of the translators itself, so no link is made here as
        // for the other two.
        indrop3::test::GroupTree t(indrop3::test::kBook, bin_dir());
        fill_group(t);
        auto begin = std::chrono::steady_clock::now();
        wait_for(start(t.program(), args(t)));
        return seconds_since(begin);
    };
    kill_trials("INDROP3", f, full_run, [&](int trial, double delay) {
        indrop3::test::GroupTree t(indrop3::test::kBook, bin_dir());
        fill_group(t);
        pid_t pid = start(t.program(), args(t));
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(pid, SIGKILL);
        const bool killed = wait_for(pid) < 0;
        int rc = wait_for(start(t.program(), args(t)));
        if (rc != 0) f.fail(trial, "final run ended with " + std::to_string(rc));
        check_group(trial, t, f);
        return killed;
    });
    EXPECT_EQ(f.problems, "");
    EXPECT_GT(f.killed.load(), kTrials / 3);
}

}  // namespace
}  // namespace qb::testing
