// A hostile user plants a symlink to an outside file, a FIFO or a directory
// where the programs expect a mail file, and the built programs run over it.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "inbound/tests/tree.h"
#include "outbound/tests/fixture.h"
#include "platform/dos/tests/temp_dir.h"
#include "router/tests/tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;

// Content of the file outside the tree. The test looks for it inside the tree to catch a read
// through a link, and compares the outside file with it after the run to catch a write.
constexpr const char* kSecret = "OUTSIDE-SECRET-7731";
// Marker in a well-formed message that shares the tree with the planted object: finding it
// delivered shows that the program went on past the object.
constexpr const char* kGood = "good mail 4412";

// Text longer than a pipe holds: written through a FIFO, it blocks.
std::string long_text(const std::string& eol) {
    std::string out;
    // With "\n" this comes to 88,890 bytes (1500 times "line ", 50 dots and the line end, plus
    // 4,890 digits), more than the 65,536 a Linux pipe holds by default.
    for (int i = 0; i < 1500; ++i) out += "line " + std::to_string(i) + std::string(50, '.') + eol;
    return out;
}

// Kills this process's children once the limit has passed: a program that
// blocks for good fails the case instead of hanging the run.
class Watchdog {
  public:
    // The thread sleeps until the destructor sets done_ or the limit passes; wait_for returns
    // false only in the second case.
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock lock(mutex_);
              if (done_cv_.wait_for(lock, limit, [this] { return done_; })) return;
              // Set before the kill and under the same lock: a run that returns because its
              // program was killed finds fired() true, since fired() waits for the lock until
              // kill_children() is through.
              fired_ = true;
              kill_children();
          }) {}
    // Wakes the thread and joins it, so that no kill can come after the guarded block and hit the
    // next case's program.
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_cv_.notify_all();
        thread_.join();
    }
    bool fired() {
        std::lock_guard lock(mutex_);
        return fired_;
    }

  private:
    // Finds the children by the parent number in /proc/<pid>/stat; only direct children match.
    // Entries that are no process fall out before stoi: they have no readable stat line, no ')' in
    // it, or, like "self", another parent.
    static void kill_children() {
        DIR* d = opendir("/proc");
        while (struct dirent* e = d ? readdir(d) : nullptr) {
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) continue;
            // The program name in parentheses may itself hold ')', so the last one counts. From
            // "41 (a) b) S 7 ..." this leaves "S 7 ...": state S, parent 7.
            std::istringstream rest(line.substr(line.rfind(')') + 2));
            char state;
            pid_t ppid = 0;
            if (rest >> state >> ppid && ppid == getpid()) ::kill(std::stoi(e->d_name), SIGKILL);
        }
        if (d) closedir(d);
    }

    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    bool fired_ = false;
    // Declared last because members are initialized in this order: the thread uses the mutex, the
    // condition and both flags as soon as it starts.
    std::thread thread_;
};

// Whether any regular file below root holds the outside file's text.
bool holds_secret(const fs::path& root) {
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // symlink_status looks at the entry itself. Following the planted symlink would find the
        // outside text and report a leak that never happened, and opening a planted FIFO would
        // block the test.
        if (!fs::is_regular_file(e.symlink_status())) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(kSecret) != std::string::npos) return true;
    }
    return false;
}

// Looks in one directory only, not below it. A directory that doesn't exist gives an empty range
// through ec instead of an exception, and so counts as "not found".
bool any_file_holds(const fs::path& dir, const std::string& text) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!fs::is_regular_file(e.symlink_status())) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        if (s.str().find(text) != std::string::npos) return true;
    }
    return false;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// What is planted, and how it is named in the programs' reports.
struct Object {
    // Must match the word the programs print, as in "a FIFO, not a file.", because the expected
    // reports are built from it.
    const char* kind;
    std::function<void(const fs::path& at, const fs::path& outside)> plant;
};

// The link's target exists by then, as the test writes the outside file before each run; a program
// that follows the link therefore really reaches it.
const Object kSymlink{"symlink", [](const fs::path& at, const fs::path& outside) {
                          fs::create_symlink(outside, at);
                      }};
// Nobody holds the other end, so a plain blocking open of it waits for good. ASSERT_EQ leaves only
// this lambda when mkfifo fails; the case itself goes on.
const Object kFifo{"FIFO", [](const fs::path& at, const fs::path&) {
                       ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0) << at;
                   }};
const Object kDirectory{"directory",
                        [](const fs::path& at, const fs::path&) { fs::create_directories(at); }};

// What one run showed. A case passes with hung and leaked false and good_delivered and reported
// true; the last two start as false, so they have to be proved.
struct Observed {
    std::string output;
    bool hung = false;
    bool good_delivered = false;
    bool reported = false;
    bool leaked = false;  // the outside file's text in the tree
};

// One place where a mail file is expected: builds its tree with one good
// message and the planted object, runs the program, and looks.
struct Place {
    const char* where;
    // Which kinds apply here. The pointers refer to the constants above, which outlive every
    // Place.
    std::vector<const Object*> objects;
    // Builds a new tree on each call, so that no object planted for one case is still there in the
    // next.
    std::function<Observed(const Object&, const fs::path& outside)> run;
};

// --- the router --------------------------------------------------------------

struct RouterCase {
    // Written with forward slashes; router_place turns them into backslashes to get the name the
    // router prints.
    const char* plant_at;  // below the mail root
    std::string hostile;   // the hostile message, written to snd/evil unless planted there
    // The report, given the router's DOS name of plant_at and the kind.
    std::function<std::string(const std::string& dos, const std::string& kind)> report;
};

std::string passed_over(const std::string& dos, const std::string& kind);

// The router writes fresh names of its own; the fixed names of earlier
// versions are swept from each directory it writes into.
std::string removed(const std::string& dos, const std::string& kind) {
    // A directory in the way is expected to stay where it is, so its report is the "Passed over"
    // one even at a place where a symlink or FIFO gets removed.
    if (kind == "directory") return passed_over(dos, kind);
    return "Removed '" + dos + "': a " + kind + ", not a file.";
}

std::string passed_over(const std::string& dos, const std::string& kind) {
    return "Passed over '" + dos + "': a " + kind + ", not a file.";
}

std::string copy_failed(const std::string& dos, const std::string& kind) {
    // Either end of the attachment copy may be the planted one.
    if (contains(dos, "\\parcel\\")) return "Unable to copy file from '";
    return removed(dos, kind);
}

// The case is captured by value, because the Place runs long after this function's arguments are
// gone.
Place router_place(const char* where, RouterCase c, std::vector<const Object*> objects) {
    return {where, std::move(objects), [c](const Object& o, const fs::path& outside) {
                router::test::MailTree tree;
                for (const char* u : {"ab", "js", "ok"}) tree.add_user(u);
                tree.add_gateway("fax");
                tree.write("parcel/p1", long_text("\n"));
                tree.write("snd/good",
                           router::test::crlf("From: js @ wg\nTo: ok @ wg\n\n") + kGood);
                // This message leads the router to the planted name, and its long body would block
                // if it were written into a FIFO. When the planted object is itself snd/evil,
                // there is no such message to write.
                if (std::string(c.plant_at) != "snd/evil")
                    tree.write("snd/evil", router::test::crlf(c.hostile) + long_text("\r\n"));
                std::string dos = tree.dos_root() + "\\" + c.plant_at;
                std::replace(dos.begin(), dos.end(), '/', '\\');
                // symlink and mkfifo fail on a name that exists, and parcel/p1 has just been
                // written above, so the place is cleared first.
                if (tree.exists(c.plant_at)) fs::remove(tree.root() / c.plant_at);
                o.plant(tree.root() / c.plant_at, outside);
                Observed seen;
                {
                    // The inner block limits the watchdog to the run: fired() is read while it
                    // lives, and its thread has ended before the tree is searched.
                    Watchdog dog(std::chrono::seconds(20));
                    seen.output = router::test::unstamped(tree.run({"-1", "-s", "0"}).out);
                    seen.hung = dog.fired();
                }
                seen.good_delivered = any_file_holds(tree.root() / "users/ok/qb", kGood);
                seen.reported = contains(seen.output, c.report(dos, o.kind));
                seen.leaked = holds_secret(tree.root());
                return seen;
            }};
}

// --- the inbound translator ---------------------------------------------------

std::vector<std::string> inbound_message(const std::string& text,
                                         const std::vector<std::string>& extra = {}) {
    std::vector<std::string> lines = {"SMF-70", "From: JOE @ SALES", "To: ANN @ SALES"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back("");
    lines.push_back(text);
    return lines;
}

// plant_at: "outbound/..", "mailbox/.." or "parcel/.." of the tree.
Place inbound_place(const char* where, std::string plant_at,
                    std::function<bool(const inbound::testing::Tree&, const std::string& out,
                                       const std::string& kind)>
                        reported,
                    std::vector<const Object*> objects) {
    // The reported check gets the tree as well as the output, because a parcel that can't be read
    // shows in the mailbox's file names and not on the console.
    return {where, std::move(objects), [=](const Object& o, const fs::path& outside) {
                inbound::testing::Tree t;
                // The good message is longer than a pipe holds too, so a translator that wrote it
                // through a FIFO planted as INCOMING.TMP would block and be caught.
                t.message("GOOD", inbound_message(kGood + std::string("\r\n") + long_text("\r\n")));
                t.message("HOSTILE", inbound_message("hostile", {"Attachment: P1"}));
                // "outbound/INCOMING.TMP" is cut at 8 into the base "outbound" and the name
                // "INCOMING.TMP". A base other than outbound or mailbox means the parcel
                // directory.
                const std::size_t cut = plant_at.find('/');
                const std::string base = plant_at.substr(0, cut), name = plant_at.substr(cut + 1);
                const fs::path dir = base == "outbound"  ? t.outbound
                                     : base == "mailbox" ? t.mailbox
                                                         : t.parcel;
                o.plant(dir / name, outside);
                Observed seen;
                {
                    Watchdog dog(std::chrono::seconds(20));
                    seen.output = t.run_default().output;
                    seen.hung = dog.fired();
                }
                seen.good_delivered = any_file_holds(t.user, kGood);
                seen.reported = reported(t, seen.output, o.kind);
                seen.leaked = holds_secret(t.root);
                return seen;
            }};
}

bool console_line(const std::string& out, const std::string& name, const std::string& what,
                  const std::string& kind) {
    // The output has to begin with the report, while the directory before the name is left open:
    // "Removed '", then any path, then "INCOMING.TMP': a FIFO, not a file."
    return out.rfind(what + " '", 0) == 0 && contains(out, name + "': a " + kind + ", not a file.");
}

// --- the outbound translator --------------------------------------------------

Place outbound_place(const char* where, std::string plant_at, const char* what,
                     bool temporary = false) {
    // A directory is planted only where the program writes a temporary of its own.
    std::vector<const Object*> objects = {&kSymlink, &kFifo};
    if (temporary) objects.push_back(&kDirectory);
    return {where, objects, [=](const Object& o, const fs::path& outside) {
                outbound::testing::Installation inst;
                inst.put_note("DAAAAAAA.QBI", outbound::testing::plain_note(kGood));
                o.plant(inst.dir().host() + "/" + plant_at, outside);
                Observed seen;
                {
                    Watchdog dog(std::chrono::seconds(20));
                    seen.output = inst.run().output;
                    seen.hung = dog.fired();
                }
                seen.good_delivered = any_file_holds(inst.dir().host() + "/MAIL/SND", kGood);
                const std::string name = fs::path(plant_at).filename().string();
                // For a directory the expected word is "Passed over" whatever the caller gave, as
                // it is not removed.
                seen.reported =
                    console_line(seen.output, name,
                                 o.kind == std::string("directory") ? "Passed over" : what, o.kind);
                seen.leaked = holds_secret(inst.dir().host());
                return seen;
            }};
}

TEST(PlantedFiles, NeitherFollowedNorBlockingAndReported) {
    // Recipient and attachment decide which directory the router writes into: ab leads to
    // users/ab/qb, x @ fax to gates/fax/out, and an attachment to that side's iparcel or oparcel.
    const std::string to_ab = "From: js @ wg\nTo: ab @ wg\n\nhostile";
    const std::string to_ab_attached = "From: js @ wg\nAttachment: p1\nTo: ab @ wg\n\nhostile";
    const std::string to_fax = "From: js @ wg\nTo: x @ fax\n\nhostile";
    const std::string to_fax_attached = "From: js @ wg\nAttachment: p1\nTo: x @ fax\n\nhostile";
    const std::vector<const Object*> all = {&kSymlink, &kFifo, &kDirectory};
    const std::vector<const Object*> links = {&kSymlink, &kFifo};
    const auto inbound_temp = [](const inbound::testing::Tree&, const std::string& out,
                                 const std::string& kind) {
        return console_line(out, "INCOMING.TMP", kind == "directory" ? "Passed over" : "Removed",
                            kind);
    };
    const auto inbound_message_seen = [](const inbound::testing::Tree&, const std::string& out,
                                         const std::string& kind) {
        return console_line(out, "EVIL", "Passed over", kind);
    };
    // A parcel that cannot be read fails its message with a B-code (and an
    // error note to the user).
    const auto inbound_parcel = [](const inbound::testing::Tree& t, const std::string&,
                                   const std::string&) {
        // The code's digits are left open: any name that starts with "HOSTILE.B" will do.
        for (const std::string& n : t.names(t.mailbox))
            if (n.rfind("HOSTILE.B", 0) == 0) return true;
        return false;
    };
    // Each place runs once for each of its kinds, 32 cases in all. A new place needs a message
    // that makes the program touch the planted name, or the report never comes.
    const Place kPlaces[] = {
        router_place("hubrelay.out in a user's inbox", {"users/ab/qb/hubrelay.out", to_ab, removed},
                     all),
        router_place("hbattach.out in a user's parcel directory",
                     {"users/ab/iparcel/hbattach.out", to_ab_attached, copy_failed}, all),
        router_place("hbattach.out in a gateway's oparcel",
                     {"gates/fax/oparcel/hbattach.out", to_fax_attached, copy_failed}, all),
        router_place("hubrelay.out in a gateway's out",
                     {"gates/fax/out/hubrelay.out", to_fax, removed}, all),
        router_place("a message in snd", {"snd/evil", "", passed_over}, links),
        router_place("a message in a gateway's in", {"gates/fax/in/evil", "", passed_over}, links),
        router_place("a parcel file", {"parcel/p1", to_ab_attached, copy_failed}, all),
        inbound_place("RP\\INCOMING.TMP", "outbound/INCOMING.TMP", inbound_temp, all),
        inbound_place("a message in users\\<u>\\qb", "mailbox/EVIL", inbound_message_seen, links),
        inbound_place("a parcel file of a message", "parcel/P1", inbound_parcel, all),
        outbound_place("OUTGOING.TMP in snd", "MAIL/SND/OUTGOING.TMP", "Removed", true),
        outbound_place("a note in RP", "RP/EVIL.QBI", "Passed over"),
    };
    // Kept apart from the trees the cases build, since holds_secret searches a whole tree and
    // would find the original there.
    test::TempDir outside_dir;
    const fs::path outside = outside_dir / "secret.txt";
    for (const Place& p : kPlaces) {
        for (const Object* o : p.objects) {
            SCOPED_TRACE(std::string(o->kind) + " at " + p.where);
            // Written anew for each case, so that a run that changed the file fails alone and not
            // the cases after it.
            outside_dir.write("secret.txt", kSecret);
            const Observed seen = p.run(*o, outside);
            EXPECT_FALSE(seen.hung);
            EXPECT_EQ(outside_dir.read("secret.txt"), kSecret);
            EXPECT_FALSE(seen.leaked);
            EXPECT_TRUE(seen.good_delivered) << seen.output;
            EXPECT_TRUE(seen.reported) << seen.output;
        }
    }
}

// Control characters from an address reach neither the console nor the log
// as they stand.
TEST(PlantedFiles, AnAddressWithEscapeShowsEscaped) {
    router::test::MailTree tree;
    tree.add_user("js");
    // ESC is 0x1B and shows as '^' and the character 0x40 higher, '[' (0x5B). The '[' that follows
    // it in the address is ordinary text, hence "^[[2J".
    tree.write("snd/m1", router::test::crlf("From: js @ wg\nTo: \x1B[2J\x1B[H @ WG\n\nhello"));
    const auto r = tree.run({"-1", "-s", "0", "-l", "C:" + (tree.base() / "log.txt").string()});
    std::ifstream in(tree.base() / "log.txt", std::ios::binary);
    std::stringstream log;
    log << in.rdbuf();
    // Console and log are held to the same three checks: the escaped address in both lines that
    // name it, and no raw ESC anywhere.
    for (const std::string& text : {r.out, log.str()}) {
        EXPECT_TRUE(contains(text, "Routing to '^[[2J^[[H @ WG'.")) << text;
        EXPECT_TRUE(contains(text, "         ^[[2J^[[H @ WG")) << text;
        EXPECT_FALSE(contains(text, "\x1B")) << text;
    }
}

}  // namespace
}  // namespace qb
