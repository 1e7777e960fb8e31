/*
 * Checks opening, sharing, locking, renaming, attributes and injected failures on real files in a
 * host directory. Each test makes its own TempDir and joins names onto it, so tests share no
 * files. The sharing tests take their expected results from one table, read through table_opens.
 * Two tests fork children, which report by exit status or pipe because a gtest failure inside a
 * child would not reach the parent. Faults belong to the whole process: QB_FAULT is set or unset
 * first and reset_faults() called after it, both to start a fault and to end it.
 */
#include "platform/dos/file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include "platform/dos/fault.h"
#include "platform/dos/find.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::TempDir;

TEST(File, CreateWriteReadExactly) {
    TempDir t;
    auto f = create(t / "DATA.TXT");
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(f->write_exact("hello world", 11), kOk);
    // Offsets count from zero: 6 is the "w" of "hello world", and five bytes from there end at
    // length 11, so the one-byte read that follows finds nothing left.
    ASSERT_EQ(*f->seek(6, Whence::kStart), 6u);
    // Zeroed and longer than the five bytes read, so that the text is terminated for EXPECT_STREQ.
    char buf[8] = {};
    ASSERT_EQ(f->read_exact(buf, 5), kOk);
    EXPECT_STREQ(buf, "world");
    EXPECT_EQ(f->read_exact(buf, 1), kGeneralFailure);  // short read
    EXPECT_EQ(*f->seek(-5, Whence::kEnd), 6u);
    EXPECT_EQ(*f->length(), 11u);
    EXPECT_EQ(*f->position(), 6u);  // length keeps the position
    ASSERT_EQ(f->close(), kOk);

    // A missing file and a missing directory on the way to it give different errors.
    EXPECT_EQ(open(t / "missing", kRead).error(), kFileNotFound);
    EXPECT_EQ(open(t / "nodir/x", kRead).error(), kPathNotFound);
    // The name differs in case from the one created, yet must find the same file. Read access lets
    // the open succeed and is enforced only when the handle writes.
    auto ro = open(t / "data.txt", kRead | kDenyNone);
    ASSERT_TRUE(ro.ok());
    EXPECT_EQ(ro->write("x", 1).error(), kAccessDenied);
}

// The length an open found serves only until the handle is used: what the
// handle then writes, truncates or meets is seen.
TEST(File, LengthFollowsWhatTheHandleDoes) {
    TempDir t;
    t.write("DATA.TXT", "12345");
    // Each case starts from five bytes: appending three gives 8, cutting at offset 2 gives 2, and
    // another handle's two bytes give 7.
    const struct {
        const char* step;
        std::function<void(File&)> act;
        std::uint64_t length;
    } cases[] = {
        {"nothing", [](File&) {}, 5},
        {"a write at the end",
         [](File& f) {
             f.seek(0, Whence::kEnd);
             f.write_exact("678", 3);
         },
         8},
        {"a truncation", [](File& f) { f.seek(2, Whence::kStart), f.truncate_here(); }, 2},
        {"another handle's write, then a read",
         [&](File& f) {
             // Both handles deny nothing, or this second open would be a sharing violation. A
             // failed ASSERT here leaves only the lambda, and the length check after it still
             // runs.
             auto other = open(t / "DATA.TXT", kReadWrite | kDenyNone);
             ASSERT_TRUE(other.ok());
             other->seek(0, Whence::kEnd);
             other->write_exact("67", 2);
             char c;
             f.read_exact(&c, 1);
         },
         7},
    };
    for (const auto& c : cases) {
        // Puts the five bytes back, since the case before may have changed the length.
        t.write("DATA.TXT", "12345");
        auto f = open(t / "DATA.TXT", kReadWrite | kDenyNone);
        ASSERT_TRUE(f.ok());
        c.act(*f);
        EXPECT_EQ(*f->length(), c.length) << c.step;
    }
}

TEST(File, CreateNewAndCreateUnique) {
    TempDir t;
    ASSERT_TRUE(create_new(t / "one").ok());
    // Differs from "one" only in case, so a check for the exact host name alone would miss the
    // clash.
    EXPECT_EQ(create_new(t / "ONE").error(), kFileExists);
    std::string dos;
    // The directory carries a drive letter here. The name handed back must be usable as it stands,
    // which exists(dos) checks.
    auto u = create_unique("C:" + t.path(), &dos);
    ASSERT_TRUE(u.ok());
    EXPECT_TRUE(exists(dos));
    EXPECT_EQ(create_unique(t / "nodir", &dos).error(), kPathNotFound);
}

TEST(File, CreateUniqueGivesDistinctNamesUnderConcurrency) {
    TempDir t;
    constexpr int kProcs = 8, kEach = 200;
    for (int p = 0; p < kProcs; ++p) {
        // A child leaves through _exit, so it neither returns into the test body nor runs the exit
        // handlers it inherited from the parent.
        if (fork() == 0) {
            for (int i = 0; i < kEach; ++i) {
                std::string name;
                if (!create_unique(t.path(), &name).ok()) _exit(1);
            }
            _exit(0);
        }
    }
    // The files can be counted only after every child has ended. A status other than 0 means that
    // some create_unique failed.
    for (int p = 0; p < kProcs; ++p) {
        int st = 0;
        wait(&st);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    }
    // 8 processes times 200 files is 1600. Had two calls been given the same name, the directory
    // would hold fewer entries.
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(t.path())) names.insert(e.path().filename());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcs * kEach));
}

// A file put under a name after another is told from it, however alike;
// the same file keeps its identity whatever name it is asked by.
TEST(File, IdentityTellsALaterFileUnderTheSameName) {
    TempDir t;
    t.write("MSG", "same bytes");
    auto first = open(t / "MSG", kRead);
    ASSERT_TRUE(first.ok());
    const std::string was = first->identity();
    EXPECT_FALSE(was.empty());
    // The fallback "" cannot pass for a match, because the identity was just found not to be
    // empty.
    EXPECT_EQ(file_identity(t / "msg").value_or(""), was);
    first->close();
    ASSERT_EQ(remove(t / "MSG"), kOk);
    EXPECT_EQ(file_identity(t / "MSG").error(), kFileNotFound);
    t.write("MSG", "same bytes");
    // Falling back to the old identity makes a failed lookup fail this check too. The host may
    // give the new file the inode number just freed, so that number alone would not tell the two
    // apart.
    EXPECT_NE(file_identity(t / "MSG").value_or(was), was);
    std::filesystem::create_directory(std::filesystem::path(t.path()) / "DIR");
    EXPECT_EQ(file_identity(t / "DIR").error(), kNotAFile);
}

TEST(File, RenameNeverReplaces) {
    TempDir t;
    t.write("a", "A");
    t.write("B", "b");
    EXPECT_EQ(rename(t / "a", t / "b"), kAccessDenied);  // "B" exists in another case
    EXPECT_EQ(t.read("B"), "b");
    EXPECT_EQ(rename(t / "missing", t / "c"), kFileNotFound);
    EXPECT_EQ(rename(t / "a", t / "nodir/c"), kPathNotFound);
    // The source is found whatever its case: "A" moves the file written as "a", whose content then
    // shows up under "c".
    EXPECT_EQ(rename(t / "A", t / "c"), kOk);
    EXPECT_EQ(t.read("c"), "A");
}

// Two processes rename different files onto one name: exactly one wins, every time.
TEST(File, RenameRaceHasExactlyOneWinner) {
    TempDir t;
    constexpr int kRounds = 1000;
    // go[i] carries a start byte from the parent to child i, and done[i] carries the child's
    // result back.
    int go[2][2], done[2][2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pipe(go[i]), 0);
        ASSERT_EQ(pipe(done[i]), 0);
    }
    for (int i = 0; i < 2; ++i) {
        if (fork() == 0) {
            // All four pipes exist before the first fork, so each child inherits every end. A
            // child that kept a write end of go would hold off the end of file that stops its own
            // read loop.
            for (int j = 0; j < 2; ++j) close(go[j][1]), close(done[j][0]);
            std::string src = t / ("src" + std::to_string(i));
            char c;
            while (read(go[i][0], &c, 1) == 1) {
                char r = rename(src, t / "TARGET") == kOk ? '1' : '0';
                if (write(done[i][1], &r, 1) != 1) _exit(2);
            }
            _exit(0);
        }
    }
    int winners_total = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The round before left a TARGET and used up the winner's source, so all three names are
        // set up again before the children start.
        std::filesystem::remove(t / "TARGET");
        t.write("src0", "0");
        t.write("src1", "1");
        // Both children are released before either answer is read. Waiting for one in between
        // would run the renames one after the other, with no race.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(write(go[i][1], "g", 1), 1);
        char r[2];
        for (int i = 0; i < 2; ++i) ASSERT_EQ(read(done[i][0], &r[i], 1), 1);
        int winners = (r[0] == '1') + (r[1] == '1');
        ASSERT_EQ(winners, 1) << "round " << round;
        // With answers '0' and '1' the loser is 0: src0 must still be there, and TARGET must hold
        // "1", the content of src1.
        const int loser = r[0] == '1' ? 1 : 0;
        ASSERT_TRUE(std::filesystem::exists(t / ("src" + std::to_string(loser))));
        ASSERT_EQ(t.read("TARGET"), std::to_string(1 - loser));
        winners_total += winners;
    }
    // Closing the write ends of go ends the children's read loops, and wait then collects them
    // until none is left.
    for (int i = 0; i < 2; ++i) close(go[i][1]), close(done[i][1]);
    while (wait(nullptr) > 0) {
    }
    EXPECT_EQ(winners_total, kRounds);
}

// DOS's sharing table: a row is the first open, a column the second. Y
// opens, N fails with 32, R opens only when the file is read-only.
const std::uint8_t kShares[] = {0, kDenyAll, kDenyWrite, kDenyRead, kDenyNone};
// Rows and columns are both numbered share * 3 + access in the order of these two arrays, so
// reordering either one changes what each table cell means.
const std::uint8_t kAccesses[] = {kRead, kWrite, kReadWrite};
//                               compat  all    write  read   none
const char* const kSharingTable[] = {"YYY", "NNN", "RNN", "NNN", "RNN",   // compat R
                                     "YYY", "NNN", "NNN", "NNN", "NNN",   // compat W
                                     "YYY", "NNN", "NNN", "NNN", "NNN",   // compat RW
                                     "NNN", "NNN", "NNN", "NNN", "NNN",   // deny-all R
                                     "NNN", "NNN", "NNN", "NNN", "NNN",   // deny-all W
                                     "NNN", "NNN", "NNN", "NNN", "NNN",   // deny-all RW
                                     "RNN", "NNN", "YNN", "NNN", "YNN",   // deny-write R
                                     "NNN", "NNN", "NNN", "YNN", "YNN",   // deny-write W
                                     "NNN", "NNN", "NNN", "NNN", "YNN",   // deny-write RW
                                     "NNN", "NNN", "NYN", "NNN", "NYN",   // deny-read R
                                     "NNN", "NNN", "NNN", "NYN", "NYN",   // deny-read W
                                     "NNN", "NNN", "NNN", "NNN", "NYN",   // deny-read RW
                                     "RNN", "NNN", "YYY", "NNN", "YYY",   // deny-none R
                                     "NNN", "NNN", "NNN", "YYY", "YYY",   // deny-none W
                                     "NNN", "NNN", "NNN", "NNN", "YYY"};  // deny-none RW

// Whether the table lets the second open through.
bool table_opens(int row, int col, bool read_only) {
    // Row 12 (deny-none, read) with column 0 (compat, read) picks string 60, "RNN", and its first
    // letter R: it opens only if the file is read-only. Column 7 (deny-write, write) picks string
    // 62, "YYY", and opens.
    const char want = kSharingTable[row * 5 + col / 3][col % 3];
    return want == 'Y' || (want == 'R' && read_only);
}

TEST(File, SharingTable) {
    const auto& shares = kShares;
    const auto& accesses = kAccesses;
    // The second pass settles the R cells, which expect a violation on an ordinary file and
    // success on a read-only one.
    for (bool read_only : {false, true}) {
        TempDir t;
        t.write("SHARED", "0123456789");
        if (read_only) {
            ASSERT_EQ(set_attributes(t / "SHARED", kAttrReadOnly), kOk);
        }
        for (int row = 0; row < 15; ++row) {
            // Five shares times three accesses make 15 rows. Row 7 is share 2 and access 1:
            // deny-write, opened for writing.
            const std::uint8_t first = shares[row / 3] | accesses[row % 3];
            // A read-only file is only read.
            if (read_only && accesses[row % 3] != kRead) continue;
            // This handle stays open through the whole column loop, while the second goes out of
            // scope each turn, so each cell tests just one pair of opens.
            auto held = open(t / "SHARED", first);
            ASSERT_TRUE(held.ok()) << row;
            for (int col = 0; col < 15; ++col) {
                if (read_only && accesses[col % 3] != kRead) continue;
                const bool opens = table_opens(row, col, read_only);
                auto second = open(t / "SHARED", shares[col / 3] | accesses[col % 3]);
                // Comparing error codes, not just success, makes a refusal for another reason fail
                // as well.
                EXPECT_EQ(second.ok() ? kOk : second.error(), opens ? kOk : kSharingViolation)
                    << "row " << row << " column " << col << (read_only ? " read-only" : "");
            }
        }
    }
}

// An open without a claim is refused where its mode's open would be, and
// stands in the way of no later open.
TEST(File, AnOpenWithoutAClaimLooksButHoldsNothing) {
    TempDir t;
    t.write("SHARED", "0123456789");
    for (int row = 0; row < 15; ++row) {
        auto held = open(t / "SHARED", kShares[row / 3] | kAccesses[row % 3]);
        ASSERT_TRUE(held.ok()) << row;
        for (int col = 0; col < 15; ++col) {
            auto second = open_without_claim(t / "SHARED", kShares[col / 3] | kAccesses[col % 3]);
            // The file is not read-only here, so the R cells count as refusals.
            EXPECT_EQ(second.ok() ? kOk : second.error(),
                      table_opens(row, col, false) ? kOk : kSharingViolation)
                << "row " << row << " column " << col;
        }
    }
    auto unclaimed = open_without_claim(t / "SHARED", kRead | kDenyNone);
    ASSERT_TRUE(unclaimed.ok());
    // Succeeds although the unclaimed handle is open; after a claimed deny-none read the table
    // would refuse it. The temporary handle ends with this statement, so it does not block the
    // opens below.
    EXPECT_TRUE(open(t / "SHARED", kReadWrite | kDenyAll).ok());
    char first = 0;
    EXPECT_EQ(unclaimed->read_exact(&first, 1), kOk);
    EXPECT_EQ(first, '0');
    // The reserved mode bit that asks for it is not honoured by a plain open.
    auto claimed = open(t / "SHARED", kRead | kDenyNone | 0x08);
    ASSERT_TRUE(claimed.ok());
    // Had the bit been honoured, the handle above would hold no claim and this open would succeed.
    EXPECT_EQ(open(t / "SHARED", kReadWrite | kDenyAll).error(), kSharingViolation);
}

TEST(File, ByteRangeLocks) {
    TempDir t;
    t.write("shared", "0123456789");
    auto a = open(t / "shared", kReadWrite | kDenyNone);
    auto b = open(t / "shared", kReadWrite | kDenyNone);
    ASSERT_TRUE(a.ok() && b.ok());
    // Locks offset 2 for 4 bytes, so 2 to 5: byte 5 conflicts, while a range starting at 6 is
    // free. Both handles are in one process, so locks must conflict between handles and not only
    // between processes.
    ASSERT_EQ(a->lock(2, 4), kOk);
    EXPECT_EQ(b->lock(5, 1), kLockViolation);
    EXPECT_EQ(b->lock(6, 2), kOk);
    ASSERT_EQ(a->unlock(2, 4), kOk);
    EXPECT_EQ(b->lock(5, 1), kOk);
}

TEST(File, TimeAndAttributes) {
    TempDir t;
    auto f = create(t / "stamp");
    ASSERT_TRUE(f.ok());
    // DOS times count seconds in steps of two, so an even second comes back unchanged.
    FileTime ft = pack_time(2026, 12, 23, 6, 4, 58);
    ASSERT_EQ(f->set_time(ft), kOk);
    EXPECT_EQ(*f->time(), ft);
    int y, mo, d, h, mi, s;
    unpack_time(ft, &y, &mo, &d, &h, &mi, &s);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20261223);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 60458);
    f->close();

    ASSERT_EQ(set_attributes(t / "stamp", kAttrReadOnly), kOk);
    // Masked, because other attribute bits may be set as well.
    EXPECT_EQ(*get_attributes(t / "STAMP") & kAttrReadOnly, kAttrReadOnly);
    ASSERT_EQ(set_attributes(t / "stamp", 0), kOk);
    EXPECT_EQ(*get_attributes(t / "stamp") & kAttrReadOnly, 0);
    EXPECT_EQ(*get_attributes(t.path()) & kAttrDirectory, kAttrDirectory);

    ASSERT_EQ(set_attributes(t / "stamp", kAttrHidden | kAttrShareable), kOk);
    // Reading the hidden bit back shows whether the file system can store it. The checks above do
    // not need that and run before the skip.
    if ((*get_attributes(t / "stamp") & kAttrHidden) == 0)
        GTEST_SKIP() << "this file system keeps no user extended attributes";
    EXPECT_EQ(*get_attributes(t / "stamp"), kAttrHidden | kAttrShareable);
    // One Search serves all the lookups below, so first() must start afresh even after it has
    // found nothing.
    Search s1;
    EXPECT_EQ(s1.first(t / "stamp", 0), kNoMoreFiles);  // hidden needs the hidden bit
    EXPECT_EQ(s1.first(t / "stamp", kAttrHidden), kOk);
    ASSERT_EQ(set_attributes(t / "stamp", 0), kOk);
    EXPECT_EQ(s1.first(t / "stamp", 0), kOk);  // shown again once the bit is gone
}

TEST(File, CommitRenameGivesFinalName) {
    TempDir t;
    auto f = create(t / "work.tmp");
    ASSERT_TRUE(f.ok());
    ASSERT_EQ(f->write_exact("done", 4), kOk);
    // Takes the open handle together with both names, and leaves the handle closed once the file
    // has its final name.
    ASSERT_EQ(commit_rename(*f, t / "work.tmp", t / "final"), kOk);
    EXPECT_FALSE(f->is_open());
    EXPECT_EQ(t.read("final"), "done");
    EXPECT_FALSE(exists(t / "work.tmp"));

    // A writer that closed its file first still gets it flushed.
    setenv("QB_FAULT", "flush=1~closed", 1);
    // The fault hits the first flush on a path containing "closed", so the kDiskFull below proves
    // that a flush was tried although the handle was already closed.
    reset_faults();
    auto g = create(t / "closed.tmp");
    ASSERT_TRUE(g.ok());
    g->close();
    EXPECT_EQ(commit_rename(*g, t / "closed.tmp", t / "closed"), kDiskFull);
    // A failed commit leaves the file under its working name, which lets the same call succeed
    // once the fault is gone.
    EXPECT_TRUE(exists(t / "closed.tmp"));
    unsetenv("QB_FAULT");
    reset_faults();
    EXPECT_EQ(commit_rename(*g, t / "closed.tmp", t / "closed"), kOk);
}

TEST(Fault, ChosenOperationFails) {
    TempDir t;
    // A rule gives the operation, which call fails, and after "~" a text the path must contain. A
    // plain 3 fails the third write alone, while 1+ fails from the first rename on.
    setenv("QB_FAULT", "write=3~faulty,rename=1+~gone", 1);
    reset_faults();
    auto f = create(t / "faulty");
    ASSERT_TRUE(f.ok());
    auto other = create(t / "fine");
    EXPECT_EQ(f->write_exact("a", 1), kOk);
    EXPECT_EQ(other->write_exact("b", 1), kOk);  // not counted: path filter
    EXPECT_EQ(f->write_exact("b", 1), kOk);
    EXPECT_EQ(f->write_exact("c", 1), kDiskFull);  // the third write
    EXPECT_EQ(f->write_exact("d", 1), kOk);
    t.write("gone1", "");
    t.write("gone2", "");
    EXPECT_EQ(rename(t / "gone1", t / "x1"), kAccessDenied);
    EXPECT_EQ(rename(t / "gone2", t / "x2"), kAccessDenied);  // "+": and every later one
    unsetenv("QB_FAULT");
    reset_faults();
    // Works with the faults cleared, which also shows that the refused rename left its source in
    // place.
    EXPECT_EQ(rename(t / "gone2", t / "x2"), kOk);
    f->close();
    // The failed write of "c" added nothing and did not move the position, so "d" follows "b"
    // directly.
    EXPECT_EQ(t.read("faulty"), "abd");
}

}  // namespace
}  // namespace qb::dos
