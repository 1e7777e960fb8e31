#include "platform/dos/commit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/dos/fault.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::TempDir;

// Two outputs in two directories, one file that keeps its name, two sources.
void fill(const TempDir& t, CommitGroup& g) {
    for (const char* name : {"a/one.tmp", "b/two.tmp", "log"}) {
        t.write(name, name);
        auto f = open(t / name, kReadWrite);
        ASSERT_TRUE(f.ok());
        if (std::string(name) == "b/two.tmp") f->close();  // closed by its writer
        const std::string final_name =
            std::string(name) == "log" ? "" : t / (name + std::string("x"));
        g.add_file(std::move(*f), t / name, final_name);
    }
    t.write("src1", "1");
    t.write("src2", "2");
    g.add_source(t / "src1");
    g.add_source(t / "src2");
}

TEST(CommitGroup, FlushesThenRenamesThenDeletesSources) {
    TempDir t;
    CommitGroup g;
    fill(t, g);
    ASSERT_EQ(g.commit(), kOk);
    EXPECT_EQ(g.renamed(), 2u);
    EXPECT_TRUE(g.empty());
    EXPECT_EQ(t.read("a/one.tmpx"), "a/one.tmp");
    EXPECT_EQ(t.read("b/two.tmpx"), "b/two.tmp");
    EXPECT_EQ(t.read("log"), "log");
    for (const char* gone : {"a/one.tmp", "b/two.tmp", "src1", "src2"})
        EXPECT_FALSE(exists(t / gone)) << gone;
}

// Whatever step fails, no source is deleted; discarding leaves no temporary
// while keeping what was renamed and what keeps its name, and undoing
// leaves no file of the group unless a source was already touched.
TEST(CommitGroup, AFailedStepDeletesNoSource) {
    struct Case {
        const char* fault;
        Error error;
        std::size_t renamed;
        const char* failed_at;
    };
    const Case cases[] = {
        {"flush=1", kDiskFull, 0, "a/one.tmp"},          // the first file
        {"flush=1~two.tmp", kDiskFull, 0, "b/two.tmp"},  // a later, closed file: nothing renamed
        {"rename=2", kAccessDenied, 1, "b/two.tmpx"},    // the second rename
        {"flush=4", kDiskFull, 2, "a"},                  // a directory, after the renames
        {"delete=1~src1", kAccessDenied, 2, "src1"},
    };
    for (const Case& c : cases) {
        for (const bool undo : {false, true}) {
            TempDir t;
            CommitGroup g;
            fill(t, g);
            setenv("QB_FAULT", c.fault, 1);
            reset_faults();
            EXPECT_EQ(g.commit(), c.error) << c.fault;
            unsetenv("QB_FAULT");
            reset_faults();
            EXPECT_EQ(g.renamed(), c.renamed) << c.fault;
            EXPECT_EQ(g.failed_at(), t / c.failed_at) << c.fault;
            EXPECT_TRUE(exists(t / "src1")) << c.fault;
            EXPECT_TRUE(exists(t / "src2")) << c.fault;
            const bool kept = !undo || std::string_view(c.fault).starts_with("delete");
            if (undo) {
                g.undo();
            } else {
                g.discard();
            }
            EXPECT_EQ(exists(t / "a/one.tmpx"), kept && c.renamed >= 1) << c.fault << undo;
            EXPECT_EQ(exists(t / "b/two.tmpx"), kept && c.renamed >= 2) << c.fault << undo;
            EXPECT_EQ(exists(t / "a/one.tmp"), undo && kept && c.renamed < 1) << c.fault << undo;
            EXPECT_EQ(exists(t / "b/two.tmp"), undo && kept && c.renamed < 2) << c.fault << undo;
            EXPECT_EQ(exists(t / "log"), kept) << c.fault << undo;
        }
    }
}

TEST(CommitGroup, RenameNeverReplaces) {
    TempDir t;
    t.write("out.tmp", "new");
    t.write("out", "old");
    CommitGroup g;
    auto f = open(t / "out.tmp", kReadWrite);
    ASSERT_TRUE(f.ok());
    g.add_file(std::move(*f), t / "out.tmp", t / "out");
    EXPECT_EQ(g.commit(), kAccessDenied);
    EXPECT_EQ(t.read("out"), "old");
}

// A temporary is renamed by its name whenever its handle's path no longer
// holds it, or names another file: moved to another case since it was
// opened, or handed over with the handle of another file.
TEST(CommitGroup, TheTemporaryIsTakenByItsNameWhereItsHandleNoLongerHoldsIt) {
    struct Case {
        const char* opened;  // the file whose handle is handed over
        const char* moved;   // where the temporary stands at the commit ("" = unmoved)
    };
    for (const Case c : {Case{"out.tmp", "OUT.TMP"}, Case{"other", ""}}) {
        TempDir t;
        t.write("out.tmp", "mine");
        t.write("other", "other");
        CommitGroup g;
        auto f = open(t / c.opened, kReadWrite);
        ASSERT_TRUE(f.ok());
        if (*c.moved) {
            ASSERT_EQ(std::rename((t / "out.tmp").c_str(), (t / c.moved).c_str()), 0);
        }
        g.add_file(std::move(*f), t / "out.tmp", t / "OUT.QBI");
        ASSERT_EQ(g.commit(), kOk) << c.opened;
        EXPECT_EQ(t.read("OUT.QBI"), "mine") << c.opened;
        EXPECT_EQ(t.read("other"), "other") << c.opened;
    }
}

// A final name is taken whatever its case; names only alike are not.
TEST(CommitGroup, TakesAFinalNameInAnyCase) {
    TempDir t;
    CommitGroup g;
    fill(t, g);
    EXPECT_TRUE(g.takes(t / "a/ONE.TMPX"));
    EXPECT_TRUE(g.takes(t / "b/two.tmpx"));
    EXPECT_FALSE(g.takes(t / "a/one.tmp"));
    EXPECT_FALSE(g.takes(t / "b/one.tmpx"));
    g.discard();
    EXPECT_FALSE(g.takes(t / "a/one.tmpx"));
}

// Two files of one group given one name in two cases: the second is refused
// as a rename onto the first, in a directory whose listing is kept current.
TEST(CommitGroup, OneNameInTwoCasesIsTakenOnce) {
    TempDir t;
    t.write("1.tmp", "one");
    t.write("2.tmp", "two");
    for (const char* missing : {"none", "NONE"}) EXPECT_FALSE(exists(t / missing));
    CommitGroup g;
    for (auto [temp, final_name] : {std::pair{"1.tmp", "Out"}, std::pair{"2.tmp", "OUT"}}) {
        auto f = open(t / temp, kReadWrite);
        ASSERT_TRUE(f.ok());
        g.add_file(std::move(*f), t / temp, t / final_name);
    }
    EXPECT_EQ(g.commit(), kAccessDenied);
    EXPECT_EQ(g.renamed(), 1u);
    EXPECT_EQ(t.read("Out"), "one");
    EXPECT_EQ(t.read("2.tmp"), "two");
}

// A run cut short after the journal: a key counts as delivered only when
// every output it lists stands as a file; a torn line is no record.
TEST(CommitGroup, JournalTellsWhichInputsWereDelivered) {
    TempDir t;
    CommitGroup g;
    g.set_journal(t / "batch.jnl");
    for (const char* name : {"a1.tmp", "a2", "b.tmp", "log"}) {
        t.write(name, name);
        auto f = open(t / name, kReadWrite);
        ASSERT_TRUE(f.ok());
        const std::string n = name;
        const bool temp = n.ends_with(".tmp");
        g.add_file(std::move(*f), t / name, temp ? t / n.substr(0, n.size() - 4) : "",
                   n == "log" ? "" : n.substr(0, 1));
    }
    ASSERT_EQ(g.commit(), kOk);
    EXPECT_EQ(CommitGroup::delivered(t / "batch.jnl"), (std::vector<std::string>{"a", "b"}));

    t.write("batch.jnl", t.read("batch.jnl") + "c\t" + (t / "log"));  // torn: no newline
    ASSERT_EQ(remove(t / "b"), kOk);                                  // as if never named
    EXPECT_EQ(CommitGroup::delivered(t / "batch.jnl"), (std::vector<std::string>{"a"}));
    ASSERT_EQ(remove(t / "a1"), kOk);
    ASSERT_EQ(make_directory(t / "a1"), kOk);  // not a file: no output of ours
    EXPECT_TRUE(CommitGroup::delivered(t / "batch.jnl").empty());

    EXPECT_EQ(g.close_journal(), kOk);
    EXPECT_FALSE(exists(t / "batch.jnl"));
    EXPECT_TRUE(CommitGroup::delivered(t / "batch.jnl").empty());
    EXPECT_EQ(g.close_journal(), kOk);
}

}  // namespace
}  // namespace qb::dos
