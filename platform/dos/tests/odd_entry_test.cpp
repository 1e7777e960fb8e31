// Names that hold something other than a regular file: nothing is read or
// written through them and nothing blocks on them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "platform/dos/console.h"
#include "platform/dos/file.h"
#include "platform/dos/find.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The planted links lead to a file holding these bytes, so a write that went through a link would
// show as a changed text in expect_outside_untouched.
constexpr const char* kSecret = "outside file\n";

// Binding is what creates the directory entry, and closing the descriptor does not remove it, so
// the name stays behind with nobody listening on it.
void make_socket(const std::string& path) {
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // std::string::copy adds no terminator. The zeroed addr supplies it, since at most one byte
    // less than the array is copied.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << path;
    ::close(s);
}

// One kind of odd entry. The plant function gets the test directory, to name link targets in it,
// and the full path at which to make the entry; kind is what entry_kind must report for that path
// without following a link.
struct Planted {
    const char* what;
    EntryKind kind;
    std::function<void(const TempDir&, const std::string&)> plant;
};

// The order matters: the search test names the entries MSG2, MSG3 and so on in this order, and
// relies on MSG4 being the link to a directory and MSG7 the directory itself.
const Planted kPlanted[] = {
    {"symlink to an outside file", EntryKind::kSymlink,
     [](const TempDir& t, const std::string& at) { fs::create_symlink(t / "outside", at); }},
    {"dangling symlink", EntryKind::kSymlink,
     [](const TempDir& t, const std::string& at) { fs::create_symlink(t / "nowhere", at); }},
    {"symlink to a directory", EntryKind::kSymlink,
     [](const TempDir& t, const std::string& at) { fs::create_symlink(t / "elsewhere", at); }},
    {"FIFO", EntryKind::kFifo,
     [](const TempDir&, const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
    {"socket", EntryKind::kSocket, [](const TempDir&, const std::string& at) { make_socket(at); }},
    {"directory", EntryKind::kDirectory,
     [](const TempDir&, const std::string& at) { fs::create_directory(at); }},
};

// Entries are planted in "box". The link targets "outside" and "elsewhere" lie beside it, so
// anything that leaks through a link lands where it can be checked; "nowhere" is not created,
// which makes its link dangle.
class OddEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        t_.write("outside", kSecret);
        fs::create_directory(t_ / "elsewhere");
        fs::create_directory(t_ / "box");
        alarm(20);  // a blocking open fails the run instead of hanging it
    }
    // Cancels the timer, which belongs to the process and would otherwise run on into later tests.
    void TearDown() override { alarm(0); }
    // Covers both ways through a link: the target file must keep its text, and no new name may
    // appear in the target directory.
    void expect_outside_untouched(const char* what) {
        EXPECT_EQ(t_.read("outside"), kSecret) << what;
        EXPECT_TRUE(fs::is_empty(t_ / "elsewhere")) << what;
    }
    TempDir t_;
};

TEST_F(OddEntry, OpenAndCreateRefuseWhatIsNoFile) {
    for (const Planted& p : kPlanted) {
        // Each round plants at the same name, so the entry has to be removed at the end of the
        // round or the next plant would fail.
        const std::string at = t_ / "box/HUBRELAY.OUT";
        p.plant(t_, at);
        EXPECT_EQ(entry_kind(at), p.kind) << p.what;
        EXPECT_EQ(open(at, kRead | kDenyNone).error(), kNotAFile) << p.what;
        EXPECT_EQ(open(at, kReadWrite).error(), kNotAFile) << p.what;
        EXPECT_EQ(create(at).error(), kNotAFile) << p.what;
        // The entry is stored in upper case. The lower case name must find it too, or a second
        // file would be made beside it.
        EXPECT_EQ(create(t_ / "box/hubrelay.out").error(), kNotAFile) << p.what << " (case)";
        // create_new answers that the name is taken, whatever kind of entry holds it, where create
        // says that it is not a file.
        EXPECT_EQ(create_new(at).error(), kFileExists) << p.what;
        expect_outside_untouched(p.what);
        EXPECT_EQ(entry_kind(at), p.kind) << p.what << " is left as it was";
        // Removes the link itself, not what it points to, so the targets are still there for the
        // next round.
        fs::remove(at);
    }
    // A directory on the way may be a symlink: only the last component counts.
    fs::create_symlink(t_ / "elsewhere", t_ / "linked");
    auto f = create(t_ / "linked/NEW");
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f->write_exact("x", 1), kOk);
    // Asks for both components in the other case, so the link as well as the new file must be
    // matched by the stored name.
    ASSERT_TRUE(open(t_ / "LINKED/new", kRead).ok());
}

TEST_F(OddEntry, TemporaryIsMadeAfreshWhateverStoodThere) {
    for (const Planted& p : kPlanted) {
        const std::string at = t_ / "box/hubrelay.out";
        p.plant(t_, at);
        // Starts as a kind that no planted entry has, so a call that failed to set it would be
        // noticed below.
        EntryKind removed = EntryKind::kFile;
        auto f = create_temporary(at, &removed);
        // A directory is the one planted kind that is refused rather than removed. It must still
        // be there afterwards, and the file checks below do not apply to it.
        if (p.kind == EntryKind::kDirectory) {
            EXPECT_EQ(f.error(), kNotAFile);
            EXPECT_EQ(entry_kind(at), EntryKind::kDirectory);
            fs::remove(at);
            continue;
        }
        ASSERT_TRUE(f.ok()) << p.what;
        EXPECT_EQ(removed, p.kind) << p.what;
        EXPECT_EQ(f->write_exact("fresh", 5), kOk);
        f->close();
        EXPECT_EQ(entry_kind(at), EntryKind::kFile) << p.what;
        EXPECT_EQ(t_.read("box/hubrelay.out"), "fresh") << p.what;
        expect_outside_untouched(p.what);
        fs::remove(at);
    }
    // A stale file is replaced, a free name is simply taken.
    t_.write("box/STALE.TMP", "old contents");
    EntryKind removed = EntryKind::kNone;
    ASSERT_TRUE(create_temporary(t_ / "box/stale.tmp", &removed).ok());
    EXPECT_EQ(removed, EntryKind::kFile);
    EXPECT_EQ(t_.read("box/STALE.TMP"), "");
    // removed still holds kFile from the call before, so kNone can only come from this call
    // writing it.
    ASSERT_TRUE(create_temporary(t_ / "box/FREE.TMP", &removed).ok());
    EXPECT_EQ(removed, EntryKind::kNone);
    EXPECT_EQ(create_temporary(t_ / "nodir/X.TMP").error(), kPathNotFound);
}

// Two regular files, MSG1 and MSG9, stand on either side of the planted MSG2 to MSG7. A search
// must find the files and report the others through the callback, without touching the link
// targets.
TEST_F(OddEntry, SearchPassesOverAndTellsWhatIsNoFile) {
    t_.write("box/MSG1", "a message");
    t_.write("box/MSG9", "another");
    std::map<std::string, EntryKind> planted;
    int i = 2;
    for (const Planted& p : kPlanted) {
        const std::string name = "MSG" + std::to_string(i++);
        p.plant(t_, t_ / ("box/" + name));
        planted[name] = p.kind;
    }
    for (std::uint8_t attr : {std::uint8_t{0}, kAttrDirectory}) {
        Search s;
        std::map<std::string, EntryKind> told;
        // Set before first(), because that call may already pass over entries on its way to the
        // first match.
        s.on_passed_over([&](const PassedOver& p) { told[p.name] = p.kind; });
        std::map<std::string, bool> found;  // name -> is a directory
        // None of the names has an extension, so the DOS pattern "*." covers them all. Any result
        // other than kOk ends the loop.
        for (Error e = s.first(t_ / "box/*.", attr); e == kOk; e = s.next())
            found[s.entry().name] = (s.entry().attr & kAttrDirectory) != 0;
        // MSG7 is a directory: skipped by a search for files, as on DOS.
        std::map<std::string, EntryKind> expect_told = planted;
        // MSG7 is never told: it is left out silently with attr 0 and found with kAttrDirectory.
        // That leaves MSG2 to MSG6 told in the first run, and MSG4 drops out as well in the
        // second.
        expect_told.erase("MSG7");
        std::map<std::string, bool> expect_found = {{"MSG1", false}, {"MSG9", false}};
        if (attr == kAttrDirectory) {
            // MSG4 links to a directory: one here, as MSG7 is.
            expect_told.erase("MSG4");
            expect_found["MSG4"] = expect_found["MSG7"] = true;
        }
        EXPECT_EQ(found, expect_found) << int(attr);
        EXPECT_EQ(told, expect_told) << int(attr);
    }
    expect_outside_untouched("search");
}

// The caret form is the byte with bit 40h flipped: 1Bh becomes 5Bh, "[", and 7Fh becomes 3Fh, "?".
// Bytes from 80h up pass unchanged. The case with a zero byte gives its length, or the string
// would end at that byte.
TEST(VisibleText, ControlCharactersShowInCaretForm) {
    const struct {
        std::string in, out;
    } kCases[] = {
        {"plain ab @ wg", "plain ab @ wg"},
        {"\x1B[2J\x1B[H @ WG", "^[[2J^[[H @ WG"},
        {std::string("a\0b", 3), "a^@b"},
        {"tab\there\r\n", "tab^Ihere^M^J"},
        {"del\x7F", "del^?"},
        {"\x1F\x80\xFF", "^_\x80\xFF"},  // code page 437 graphics stay
    };
    for (const auto& c : kCases) EXPECT_EQ(visible_text(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace qb::dos
