// INDROP2 run on temporary trees: plain messages, classes and kinds, the
// note's records, and the handling of failed messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "inbound/tests/tree.h"
#include "platform/dos/names.h"

namespace qb::inbound::testing {
namespace {

// The SMF line has to stay first, as a message that opens otherwise is refused with B14. The tab
// is there to check that the body keeps it; readable() shows it as ~ and line breaks as |.
const std::vector<std::string> kPlain = {
    "SMF-70",
    "From: JOE @ SALES",
    "To: ANN @ SALES, BOB @ ADMIN",
    "Subject: Lunch",
    "Date: 12-Jan-93 14:05",
    "",
    "Line one",
    "\tLine two",
    "Line three",
};

// Puts the header straight after the SMF line, so with several calls the last one added stands
// first. An added Subject comes ahead of the one in kPlain and is the one the note takes, which
// tests below use to tell notes apart.
std::vector<std::string> with_header(std::vector<std::string> lines, const std::string& header) {
    lines.insert(lines.begin() + 1, header);
    return lines;
}

TEST(Indrop2, PlainMessageBecomesAWideMemoWithTheCursorOnTheBody) {
    Tree t;
    t.message("TR000001", kPlain);
    RunResult r = t.run_default();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output, "");
    auto notes = t.notes();
    ASSERT_EQ(notes.size(), 1u);
    std::string name = notes[0].filename().string();
    ASSERT_EQ(name.size(), 12u);
    // The first letter carries the note kind as its place in the alphabet modulo 8: D, L and T
    // give 3, since 3, 11 and 19 leave 3.
    EXPECT_EQ((name[0] - 'A') % 8, 3) << name;
    EXPECT_FALSE(fs::exists(t.mailbox / "TR000001"));
    EXPECT_TRUE(t.temporary_notes().empty());

    NoteView v = read_note(notes[0]);
    EXPECT_EQ(v.body_offset, 6u);
    EXPECT_TRUE(v.attachments.empty());
    EXPECT_EQ(v.block[0], 2);
    EXPECT_EQ(v.block[1], 'N');
    ASSERT_NE(v.find(1), nullptr);
    EXPECT_EQ(v.find(1)->text(), "JOE @ SALES (Joe Smith)");
    EXPECT_EQ(v.find(3)->text(), "ANN @ SALES (Ann Zed), BOB @ ADMIN (Bob Able)");
    EXPECT_EQ(v.find(6)->text(), "Lunch");
    EXPECT_EQ(v.find(9)->text(), " 1/12/93  2:05pm");
    const NoteView::Record* body = v.find(11);
    ASSERT_NE(body, nullptr);
    // The field ends before the white space at the end of the text.
    EXPECT_EQ(readable(body->text()), "Line one|~Line two|Line three");
    EXPECT_EQ(body->header[4], 2);  // column 1 + 1
    EXPECT_EQ(body->header[3], 0x91);
    EXPECT_EQ(v.at_cursor(), body);
    // No copies: the copies area is hidden, copies records are dropped.
    EXPECT_EQ(v.find(31), nullptr);
    EXPECT_EQ(v.find(33), nullptr);
    ASSERT_NE(v.find(5), nullptr);
    // The high bit of the kind marks a record as hidden. A form's hidden field has it too, with
    // 131 = 0x80 + 3.
    EXPECT_EQ(v.find(5)->kind() & 0x80, 0x80);
    EXPECT_EQ(v.find(5)->header[7], 76);
    // The length is spelled out because a plain "\0" literal would convert to an empty string.
    EXPECT_EQ(v.find(20)->data, std::string(1, '\0'));
}

// Notes take their names when their batch is committed, each drawn afresh
// and taken as written: with the same draws, a name standing there is passed
// over for the next one; one standing in another case is left beside it.
TEST(Indrop2, ANoteNameStandingInTheUserDirectoryIsPassedOver) {
    // The fixed seed makes each run draw the same names. The first run learns two free names; the
    // later runs then meet one of them already in place.
    const std::map<std::string, std::string> seed{{"QB_SEED", "7"}};
    std::vector<std::string> drawn;
    {
        Tree t;
        t.message("M1", kPlain);
        t.message("M2", kPlain);
        ASSERT_EQ(t.run_default({}, seed).exit_code, 0);
        for (const fs::path& n : t.notes()) drawn.push_back(n.filename().string());
        ASSERT_EQ(drawn.size(), 2u);
    }
    for (bool other_case : {false, true}) {
        const std::string taken = drawn[0];
        const std::string planted = other_case ? dos::to_lower(taken) : taken;
        Tree t;
        t.write(t.user / planted, "another note");
        t.message("M1", kPlain);
        t.message("M2", kPlain);
        RunResult r = t.run_default({}, seed);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(t.read(t.user / planted), "another note");
        std::set<std::string> now;
        for (const fs::path& n : t.notes())
            if (n.filename() != planted) now.insert(n.filename().string());
        EXPECT_EQ(now.size(), 2u) << other_case;
        EXPECT_EQ(now.count(taken), other_case ? 1u : 0u) << other_case;
        // Passing over a name uses up one draw and no more. If the draws are X, Y, Z and X is
        // taken, the notes become Y and Z; if Y is taken, X and Z. Either way the name not planted
        // is used again, whichever order notes() lists them in.
        EXPECT_EQ(now.count(drawn[1]), 1u) << other_case;
    }
}

// High importance outranks the report type: MCB-type 1 with high gives 5, like high by itself. Low
// gives 3, the kind of a plain message, and HIGH counts the same as high.
TEST(Indrop2, ImportanceAndReportTypeChooseTheNoteKind) {
    struct Case {
        std::vector<std::string> headers;
        int kind;
    } cases[] = {
        {{"Importance: HIGH"}, 5}, {{"MCB-type: 2"}, 2}, {{"MCB-type: 1", "Importance: high"}, 5},
        {{"Importance: low"}, 3},  {{"MCB-type: 3"}, 3},
    };
    for (const Case& c : cases) {
        Tree t;
        auto lines = kPlain;
        for (const auto& h : c.headers) lines = with_header(lines, h);
        t.message("M1", lines);
        ASSERT_EQ(t.run_default().exit_code, 0);
        auto notes = t.notes();
        ASSERT_EQ(notes.size(), 1u) << c.headers[0];
        EXPECT_EQ((notes[0].filename().string()[0] - 'A') % 8, c.kind) << c.headers[0];
    }
}

TEST(Indrop2, CopiesBlindCopiesAndCarriedHeadersFillTheirRecords) {
    Tree t;
    auto lines = with_header(kPlain, "Copies-to: CAROL @ PARIS");
    lines = with_header(lines, "BCC: DAN @ ADMIN");
    lines = with_header(lines, "001Keywords: budget");
    lines = with_header(lines, "Keywords: dropped");
    lines = with_header(lines, "Conversation-id: abc123");
    t.message("M1", lines);
    ASSERT_EQ(t.run_default().exit_code, 0);
    NoteView v = read_note(t.notes().at(0));
    ASSERT_NE(v.find(31), nullptr);
    EXPECT_EQ(v.find(31)->text(), "CAROL @ PARIS (Carol Jones)");
    EXPECT_NE(v.find(30), nullptr);
    EXPECT_EQ(v.find(33), nullptr);  // the original blind copies become type 46
    ASSERT_NE(v.find(46), nullptr);
    EXPECT_EQ(v.find(46)->text(), "DAN @ ADMIN");
    EXPECT_EQ(v.flags() & 0x400, 0x400u);
    ASSERT_NE(v.find(37), nullptr);
    EXPECT_EQ(v.find(50)->text(), "abc123");
    // with_header stacks headers in front, so the message reads Conversation-id, Keywords,
    // 001Keywords, BCC, Copies-to. Record 49 keeps that file order and the 001 prefix, while the
    // bare Keywords line is left out. Conversation-id and Subject land here as well as in their
    // own records, 50 and 6.
    EXPECT_EQ(v.find(49)->text(), "Conversation-id: abc123\n001Keywords: budget\nSubject: Lunch\n");
}

// The brackets go, the first ten digits are raised by one and the result is cut to 16 characters:
// 1234567891ABCDEFGH becomes 1234567892 plus ABCDEF. M2 differs in its tenth digit alone and fails
// with B50, so there is also an error note, which the loop skips.
TEST(Indrop2, MessageIdBecomesTheConversation) {
    Tree t;
    t.message("M1", with_header(kPlain, "Message-id: <1234567891ABCDEFGH>"));
    t.message("M2", with_header(kPlain, "Message-id: <1234567890ABCDEFGH>"));
    ASSERT_EQ(t.run_default().exit_code, 0);
    EXPECT_TRUE(fs::exists(t.mailbox / "M2.B50"));
    bool seen = false;
    for (const auto& n : t.notes()) {
        NoteView v = read_note(n);
        if (v.find(1)->text() == "SYSTEM") continue;
        EXPECT_EQ(v.find(50)->text(), "1234567892ABCDEF");
        seen = true;
    }
    // Guards against a loop that met nothing but SYSTEM notes and so checked nothing.
    EXPECT_TRUE(seen);
}

// Each failing message keeps its place under its B-code name and gets an
// error note; the others go through.
TEST(Indrop2, TranslationErrorsNameTheBrokenRule) {
    // The bytes are written raw, so a case can leave out the blank line or hold nothing at all;
    // both end in B16, since the headers never finish. SMF-64 and SMF-71 pass the first-line check
    // and fail later, on the missing From or To, while SMF-72 gives B14. An empty renamed means
    // the message goes through.
    struct Case {
        const char* name;
        std::string bytes;
        const char* renamed;
    } cases[] = {
        {"EMPTYSUB", "SMF-70\r\nFrom: JOE @ SALES\r\nTo: ANN @ SALES\r\nSubject:\r\n\r\nx\r\n",
         "EMPTYSUB.B15"},
        {"NOHEAD", "SMF-70\r\n\r\ntext\r\n", "NOHEAD.B15"},
        {"NOTSMF", "SMF-72\r\nFrom: JOE @ SALES\r\n\r\n", "NOTSMF.B14"},
        {"EMPTY", "", "EMPTY.B16"},
        {"NOTO", "SMF-71\r\nFrom: JOE @ SALES\r\n\r\nx\r\n", "NOTO.B2B"},
        {"NOFROM", "SMF-64\r\nTo: JOE @ SALES\r\n\r\nx\r\n", "NOFROM.B2C"},
        {"NOBLANK", "SMF-70\r\nFrom: JOE @ SALES\r\nTo: ANN @ SALES\r\n", "NOBLANK.B16"},
        {"BADIMP", "SMF-70\r\nFrom: A @ B\r\nTo: A @ B\r\nImportance: ,\r\n\r\n", ""},
        {"FORMTYPE", "SMF-70\r\nFrom: A @ B\r\nTo: A @ B\r\no-qb-formtype: Q, W\r\n\r\n",
         "FORMTYPE.B1F"},
        {"BRACKETS", "SMF-70\r\nFrom: JOE ) @ B\r\nTo: A @ B\r\n\r\n", "BRACKETS.B49"},
    };
    Tree t;
    for (const Case& c : cases) t.write(t.mailbox / c.name, c.bytes);
    t.message("GOOD", kPlain);
    RunResult r = t.run_default();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::size_t failed = 0;
    for (const Case& c : cases) {
        if (*c.renamed == '\0') continue;
        EXPECT_TRUE(fs::exists(t.mailbox / c.renamed)) << c.renamed;
        ++failed;
    }
    EXPECT_FALSE(fs::exists(t.mailbox / "GOOD"));
    std::size_t system = 0, ordinary = 0;
    for (const auto& n : t.notes()) {
        NoteView v = read_note(n);
        (v.find(1)->text() == "SYSTEM" ? system : ordinary)++;
    }
    EXPECT_EQ(system, failed);
    EXPECT_EQ(ordinary, 2u);  // GOOD, and BADIMP whose first item is empty but present
}

TEST(Indrop2, ErrorNoteNamesTheFileAndShowsItsStart) {
    Tree t;
    t.write(t.mailbox / "ABC", "SMF-70\r\nFrom: JOE @ SALES\r\nSubject:\r\n\r\nBody\r\n");
    ASSERT_EQ(t.run_default().exit_code, 0);
    ASSERT_TRUE(fs::exists(t.mailbox / "ABC.B15"));
    auto notes = t.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ((notes[0].filename().string()[0] - 'A') % 8, 3);
    NoteView v = read_note(notes[0]);
    EXPECT_EQ(v.find(1)->text(), "SYSTEM");
    EXPECT_EQ(v.find(3)->text(), "Addressee");
    EXPECT_EQ(v.find(6)->text(), "** Unable to translate message.");
    EXPECT_EQ(v.find(9)->text(), "12/30/26  2:05pm");
    std::string mailbox = Tree::dos(t.mailbox);
    // The note shows the path in capitals, so the expected text is raised to match. The cast
    // matters: toupper is undefined for a negative char, which a byte above 127 can be.
    for (char& c : mailbox) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The path in the note already ends in .B15, the name the file has after the run, so the
    // reader can find it. The start of the message follows after an empty line, with its own blank
    // line kept.
    std::string expected = "** Unable to translate message.|**   Message File: " + mailbox +
                           "\\ABC.B15|**   Attach Path:  " + mailbox +
                           "\\..\\IPARCEL|** This message may be incomplete.||SMF-70|From: JOE @ "
                           "SALES|Subject:||Body|";
    EXPECT_EQ(readable(v.find(11)->text()), expected);
    for (int dropped : {30, 31, 32, 33, 37, 49, 50}) {
        EXPECT_EQ(v.find(static_cast<std::uint8_t>(dropped)), nullptr) << dropped;
    }

    // A second run leaves the renamed file alone.
    ASSERT_EQ(t.run_default().exit_code, 0);
    // Still one note: a file renamed with a B-code is not read as a message again, or it would be
    // reported anew on the next run.
    EXPECT_EQ(t.notes().size(), 1u);
    EXPECT_TRUE(fs::exists(t.mailbox / "ABC.B15"));
}

TEST(Indrop2, RenamingReplacesAnOldFileOfTheNewName) {
    Tree t;
    // With no SMF line this fails with B14, and the name it must take is already in use. The older
    // file gives way; refusing the rename would leave ABC to fail again next time.
    t.write(t.mailbox / "ABC", "junk\r\n");
    t.write(t.mailbox / "ABC.B14", "older failure");
    ASSERT_EQ(t.run_default().exit_code, 0);
    EXPECT_EQ(t.read(t.mailbox / "ABC.B14"), "junk\r\n");
}

// Without /N, GOOD would be deleted and BAD would become BAD.B14 with an error note. The switch
// holds back all three, while GOOD still gets its note.
TEST(Indrop2, KeepInputsLeavesEverythingInPlace) {
    Tree t;
    t.message("GOOD", kPlain);
    t.write(t.mailbox / "BAD", "junk\r\n");
    ASSERT_EQ(t.run_default({"/N"}).exit_code, 0);
    EXPECT_TRUE(fs::exists(t.mailbox / "GOOD"));
    EXPECT_TRUE(fs::exists(t.mailbox / "BAD"));
    EXPECT_EQ(t.names(t.mailbox).size(), 2u);
    EXPECT_EQ(t.notes().size(), 1u);  // no error note
}

TEST(Indrop2, EuropeanDatesPutTheDayFirst) {
    Tree t;
    t.message("M1", kPlain);
    // A date that cannot be read is replaced by the run's own, here 30 December 2026, and under /E
    // that one is written in 24-hour form, where the date read from M1 keeps its 2:05pm.
    t.message("M2", {"SMF-70", "From: JOE @ SALES", "To: ANN @ SALES", "Date: bogus", "", "x"});
    ASSERT_EQ(t.run_default({"/E"}).exit_code, 0);
    std::vector<std::string> dates;
    for (const auto& n : t.notes()) dates.push_back(read_note(n).find(9)->text());
    // Note names are random draws, so the listing says nothing about message order.
    std::sort(dates.begin(), dates.end());
    EXPECT_EQ(dates, (std::vector<std::string>{"12/01/93  2:05pm", "30/12/26 14:05"}));
}

TEST(Indrop2, CommandLineErrorsExitWithOneAndNoOutput) {
    Tree t;
    std::string m = Tree::dos(t.mailbox), u = Tree::dos(t.user);
    // One positional word is too few and four are too many; an unknown switch letter, a bare slash
    // and no words at all are refused the same way.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {m}, {m, u, "SUB", "EXTRA"}, {"/X", m, u}, {"/", m, u}, {}}) {
        RunResult r = t.run(words);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, "");
    }
    // A switch after the first positional word is positional: an address
    // book subdirectory "/E" that does not exist.
    RunResult r = t.run({m, u, "/E"});
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_EQ(r.output, "\n\rQuillbay fatal error 047");
}

TEST(Indrop2, MissingBookOrCatalogIsFatal) {
    {
        Tree t;
        fs::remove(t.program_dir / "QBBOOK.IDX");
        RunResult r = t.run_default();
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.output, "\n\rQuillbay fatal error 047");
    }
    {
        Tree t;
        // Unlike a missing book, a missing catalog costs the message its name: M1 becomes M1.B0F
        // before the run ends. It gets no error note, and no temporary note stays behind.
        fs::remove(t.program_dir / "TEMPLATE.CAT");
        t.message("M1", kPlain);
        RunResult r = t.run_default();
        EXPECT_EQ(r.exit_code, 255);
        EXPECT_EQ(r.output, "\n\rQuillbay fatal error 002");
        EXPECT_TRUE(fs::exists(t.mailbox / "M1.B0F"));
        EXPECT_TRUE(t.notes().empty());
        EXPECT_TRUE(t.temporary_notes().empty());
    }
}

TEST(Indrop2, BookFromASubdirectory) {
    Tree t;
    // Both book files move, so a run that succeeds must have read them from here. BOOKS finds the
    // directory named in small letters, and trailing backslashes are accepted on both directory
    // words.
    fs::create_directories(t.program_dir / "books");
    for (const char* f : {"QBBOOK.TXT", "QBBOOK.IDX"})
        fs::rename(t.program_dir / f, t.program_dir / "books" / f);
    t.message("M1", kPlain);
    EXPECT_EQ(t.run({Tree::dos(t.mailbox), Tree::dos(t.user) + "\\", "BOOKS\\"}).exit_code, 0);
    EXPECT_EQ(t.notes().size(), 1u);
}

TEST(Indrop2, RelativeDirectoriesAreTakenOnTheCurrentDrive) {
    Tree t;
    t.message("M1", kPlain);
    // Neither directory has a drive or a leading backslash; the third argument makes the tree's
    // root the current directory they are resolved against.
    RunResult r = t.run({"MHS\\USERS\\JOE\\QB", "MAIL\\1A2B"}, {}, t.root);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(t.notes().size(), 1u);
    EXPECT_FALSE(fs::exists(t.mailbox / "M1"));
}

// The first run shows that an empty mailbox is fine by itself. MissingBookOrCatalogIsFatal removes
// the index; here the text file goes, and that is fatal too.
TEST(Indrop2, EmptyMailboxStillNeedsTheBook) {
    Tree t;
    EXPECT_EQ(t.run_default().exit_code, 0);
    fs::remove(t.program_dir / "QBBOOK.TXT");
    EXPECT_EQ(t.run_default().exit_code, 255);
}

// Three messages (one with a parcel file, one that fails) whose run meets a
// full disk at its N-th write or flush, for every N the run has: the run
// stops with exit 2 and a line naming the disk, no good message is set
// aside, and a run with room again delivers each message exactly once.
TEST(Indrop2, AFullDiskStopsTheRunAndTheNextRunDeliversEachMessageOnce) {
    const std::vector<std::string> bad = {"SMF-70", "Subject:", "", "x"};
    auto fill = [&](Tree& t) {
        t.parcel_file("P1", "parcel");
        t.message("M1", with_header(with_header(kPlain, "Attachment: P1"), "Subject: one"));
        t.message("M2", bad);
        t.message("M3", with_header(kPlain, "Subject: three"));
    };
    auto subjects = [](const Tree& t) {
        // A multiset keeps duplicates, so a message delivered twice would show; a set would hide
        // it.
        std::multiset<std::string> out;
        for (const fs::path& n : t.notes()) out.insert(read_note(n).find(6)->text());
        return out;
    };
    const std::multiset<std::string> want = {"one", "three", "** Unable to translate message."};
    for (const char* op : {"write", "flush"}) {
        bool reached_the_end = false;
        // A zero exit means the fault never fired, which ends the loop. The limit of 200 keeps a
        // run that fails at each N from looping for good, and the check after the loop then
        // reports it.
        for (int n = 1; n < 200 && !reached_the_end; ++n) {
            Tree t;
            fill(t);
            std::string fault = std::string(op) + "=" + std::to_string(n);
            RunResult r = t.run_default({}, {{"QB_FAULT", fault}});
            if (r.exit_code == 0) {
                reached_the_end = true;  // the run has fewer than n of them
            } else {
                EXPECT_EQ(r.exit_code, 2) << fault << r.output;
                EXPECT_NE(r.output.find("Run stopped: disk full on C:"), std::string::npos)
                    << fault << r.output;
                // M1, M2 and M3 are under four characters. A longer name other than M2.B15 is a
                // failure: a good message given a B-code, or a journal left behind.
                for (const std::string& f : t.names(t.mailbox))
                    EXPECT_TRUE(f.size() < 4 || f == "M2.B15") << fault << ": " << f;
                ASSERT_EQ(t.run_default().exit_code, 0) << fault;
            }
            EXPECT_EQ(subjects(t), want) << fault;
            EXPECT_EQ(t.names(t.mailbox), std::vector<std::string>{"M2.B15"}) << fault;
            EXPECT_TRUE(t.names(t.parcel).empty()) << fault;
            EXPECT_TRUE(t.temporary_notes().empty()) << fault;
        }
        EXPECT_TRUE(reached_the_end) << op;
    }
}

// The same messages, the run stopped after its notes are named, at each
// delete or rename of a message: the next run finishes the messages already
// delivered instead of delivering them again.
TEST(Indrop2, ARunStoppedBeforeItsMessagesGoDeliversNoneTwice) {
    for (const char* op : {"delete", "rename"}) {
        bool reached_the_end = false;
        for (int n = 1; n < 20 && !reached_the_end; ++n) {
            Tree t;
            t.parcel_file("P1", "parcel");
            t.message("M1", with_header(with_header(kPlain, "Attachment: P1"), "Subject: one"));
            t.message("M2", {"SMF-70", "Subject:", "", "x"});
            t.message("M3", with_header(kPlain, "Subject: three"));
            // The part after ~ limits the fault to paths containing it, here the messages in the
            // mailbox. Good messages are deleted and the bad one is renamed, hence the two
            // operations.
            std::string fault = std::string(op) + "=" + std::to_string(n) + "~/qb/M";
            RunResult r = t.run_default({}, {{"QB_FAULT", fault}});
            reached_the_end = r.exit_code == 0;
            // Runs again even when the first run finished, so this also checks that a completed
            // run leaves nothing to deliver a second time.
            ASSERT_EQ(t.run_default().exit_code, 0) << fault;
            std::multiset<std::string> subjects;
            for (const fs::path& p : t.notes()) subjects.insert(read_note(p).find(6)->text());
            EXPECT_EQ(subjects, (std::multiset<std::string>{"one", "three",
                                                            "** Unable to translate message."}))
                << fault;
            EXPECT_EQ(t.names(t.mailbox), std::vector<std::string>{"M2.B15"}) << fault;
            EXPECT_TRUE(t.names(t.parcel).empty()) << fault;
        }
        EXPECT_TRUE(reached_the_end) << op;
    }
}

// A run stopped after its messages went but before its journal did (here the
// journal's removal fails; a kill there leaves the same). The router may give
// the next message for the mailbox a name the journal still holds: that one
// is a new message, translated with its parcel file, not taken for the one
// the journal names.
TEST(Indrop2, ANewMessageUnderANameALeftJournalHoldsIsTranslated) {
    const std::vector<std::string> bad = {"SMF-70", "Subject:", "", "x"};
    struct Case {
        const char* what;
        std::vector<std::string> first;
        bool set_aside;
    };
    const Case cases[] = {
        {"deleted", with_header(kPlain, "Subject: old"), false},
        {"deleted with its parcel file",
         with_header(with_header(kPlain, "Attachment: P1"), "Subject: old"), false},
        {"set aside", bad, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree t;
        t.parcel_file("P1", "old parcel");
        t.message("M1", c.first);
        // With no journal at its start, the run's first delete of one is its batch's.
        RunResult r = t.run_default({}, {{"QB_FAULT", "delete=1~BATCH.JNL"}});
        EXPECT_NE(r.exit_code, 0) << r.output;
        // Its name is free again; the journal still holds it.
        const std::vector<std::string> left = t.names(t.mailbox);
        ASSERT_EQ(std::count(left.begin(), left.end(), "M1"), 0);
        ASSERT_EQ(std::count(left.begin(), left.end(), "BATCH.JNL"), 1);

        // A different parcel file from the first message's, so a note built from what the journal
        // remembers would not show "new parcel".
        t.parcel_file("P2", "new parcel");
        t.message("M1", with_header(with_header(kPlain, "Attachment: P2"), "Subject: new"));
        ASSERT_EQ(t.run_default().exit_code, 0);
        std::multiset<std::string> subjects;
        std::string parcel;
        for (const fs::path& p : t.notes()) {
            const NoteView v = read_note(p);
            subjects.insert(v.find(6)->text());
            // In the second case the old message names a parcel file too, so the subject picks
            // which note's attachment counts.
            if (v.find(6)->text() == "new" && !v.attachments.empty())
                parcel = v.attachments[0].data;
        }
        EXPECT_EQ(subjects, (std::multiset<std::string>{
                                c.set_aside ? "** Unable to translate message." : "old", "new"}));
        EXPECT_EQ(parcel, "new parcel");
        // The list is exact, so it also shows that the second run removed the old journal.
        EXPECT_EQ(t.names(t.mailbox),
                  c.set_aside ? std::vector<std::string>{"M1.B15"} : std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace qb::inbound::testing
