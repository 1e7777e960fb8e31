// Attachments, overflow and ORIGINAL.MSG, run through the built INDROP2.
#include <gtest/gtest.h>

#include "inbound/tests/tree.h"

namespace qb::inbound::testing {
namespace {

// Builds a message as lines: three fixed headers, the extra ones, the blank line that ends the
// header block, then the text. The two addresses are 11 characters each, which the budget in
// LargeTextIsCutToTheBudget counts on.
std::vector<std::string> message(const std::vector<std::string>& extra,
                                 const std::vector<std::string>& text = {"Hello"}) {
    std::vector<std::string> lines = {"SMF-70", "From: JOE @ SALES", "To: ANN @ SALES"};
    lines.insert(lines.end(), extra.begin(), extra.end());
    lines.push_back("");
    lines.insert(lines.end(), text.begin(), text.end());
    return lines;
}

// The one note of a run, which must not be an error note.
NoteView only_note(const Tree& t) {
    auto notes = t.notes();
    // ASSERT_EQ works only in functions that return void, so a wrong count is recorded and an
    // empty list returns early instead of reading notes[0].
    EXPECT_EQ(notes.size(), 1u);
    if (notes.empty()) return {};
    NoteView v = read_note(notes[0]);
    // Record 1 holds the sender, and an error note comes from SYSTEM.
    EXPECT_NE(v.find(1)->text(), "SYSTEM");
    return v;
}

TEST(Attachments, FilesAreCopiedUnderSafeNamesAndDeletedAfterwards) {
    Tree t;
    t.parcel_file("A1B2C3D4", "report bytes");
    t.parcel_file("F2", std::string(70000, 'x'));  // more than one chunk
    t.message("M1", message({"Attachment: A1B2C3D4, F2",
                             "Attachment-name: C:\\DOCS\\my report.doc, \"plain;1.txt\"",
                             "Attachment-date: 07-Mar-05 10:00:08, 31-Dec-99 23:59"}));
    ASSERT_EQ(t.run_default().exit_code, 0);
    NoteView v = only_note(t);
    ASSERT_EQ(v.attachments.size(), 2u);
    // The directory is stripped and the blank becomes a tilde. MY~REPORT is nine characters, so
    // the last eight are kept, giving Y~REPORT.
    EXPECT_EQ(v.attachments[0].name, "Y~REPORT.DOC");
    EXPECT_EQ(v.attachments[0].data, "report bytes");
    // DOS dates count years from 1980 in the top bits, so 2005 gives 25, followed by month 3 and
    // day 7.
    EXPECT_EQ(v.attachments[0].date, (25 << 9) | (3 << 5) | 7);
    // DOS times count seconds in twos: 10:00:08 is hour 10, minute 0 and 8 / 2 = 4.
    EXPECT_EQ(v.attachments[0].time, (10 << 11) | 4);
    // The quotes keep the semicolon inside the name, where it becomes a tilde too.
    EXPECT_EQ(v.attachments[1].name, "PLAIN~1.TXT");
    EXPECT_EQ(v.attachments[1].data.size(), 70000u);
    EXPECT_EQ(v.attachments[1].date, (19 << 9) | (12 << 5) | 31);
    ASSERT_NE(v.find(19), nullptr);
    // Each name in the list is followed by a blank, including the last.
    EXPECT_EQ(v.find(19)->text(), "Y~REPORT.DOC PLAIN~1.TXT ");
    EXPECT_TRUE(t.names(t.parcel).empty());
    EXPECT_FALSE(fs::exists(t.mailbox / "M1"));
}

TEST(Attachments, MismatchedDatesAreIgnoredUnlessStrict) {
    // Two files with one date are run twice, first without a switch and then with /71, which makes
    // the mismatch an error.
    for (const char* strict : {"", "/71"}) {
        Tree t;
        t.parcel_file("F1", "1");
        t.parcel_file("F2", "2");
        t.message("M1", message({"Attachment: F1, F2", "Attachment-date: 07-Mar-05 10:00"}));
        std::vector<std::string> switches;
        if (*strict) switches.push_back(strict);
        ASSERT_EQ(t.run_default(switches).exit_code, 0);
        if (*strict) {
            // The code is the same B38 that a wrong number of names gives in the next test.
            EXPECT_TRUE(fs::exists(t.mailbox / "M1.B38"));
            // A message that fails keeps its parcel files; they are deleted only after delivery.
            EXPECT_EQ(t.names(t.parcel).size(), 2u);
        } else {
            NoteView v = only_note(t);
            ASSERT_EQ(v.attachments.size(), 2u);
            // The single date is not given even to the first file, so the whole date list is
            // dropped.
            EXPECT_NE(v.attachments[0].date, (25 << 9) | (3 << 5) | 7);  // the file's own
        }
    }
}

TEST(Attachments, BrokenListsFailTheMessageAndKeepTheParcelFiles) {
    struct Case {
        std::vector<std::string> headers;
        const char* code;
    } cases[] = {
        {{"Attachment: F1, F2", "Attachment-name: one"}, "B38"},
        {{"Attachment-name: one"}, "B2F"},
        {{"Attachment-date: 07-Mar-05 10:00"}, "B2F"},
        {{"Attachment: F1, MISSING"}, "B4A"},
        {{"Attachment: F1", "Attachment-name: \"\""}, "B3B"},
        {{"Attachment: F1", "Attachment-name: C:\\DIR\\"}, "B3C"},
        {{"Attachment: F1", "Attachment-date: 07-Foo-05 10:00"}, "B2E"},
        // Names that would reach outside the parcel directory open nothing.
        {{"Attachment: ..\\SECRET"}, "B4A"},
        {{"Attachment: ../secret"}, "B4A"},
        {{"Attachment: C:SECRET"}, "B4A"},
        {{"Attachment: SUB\\F1"}, "B4A"},
    };
    // Each case gets its own tree, so a renamed message or a leftover note cannot affect the next
    // one.
    for (const Case& c : cases) {
        Tree t;
        t.parcel_file("F1", "1");
        t.parcel_file("F2", "2");
        // These files really exist outside the parcel directory's own level, so the B4A for SUB\F1
        // cannot come from an absent file.
        fs::create_directories(t.parcel / "SUB");
        t.write(t.parcel / "SUB" / "F1", "sub");
        t.write(t.parcel.parent_path() / "SECRET", "secret");
        t.write(t.root / "SECRET", "secret");
        t.message("M1", message(c.headers));
        // A failed message is not a failed run: the exit code stays 0 and the file's extension
        // carries the result.
        ASSERT_EQ(t.run_default().exit_code, 0);
        EXPECT_TRUE(fs::exists(t.mailbox / (std::string("M1.") + c.code)))
            << c.headers[0] << " -> " << ::testing::PrintToString(t.names(t.mailbox));
        EXPECT_TRUE(fs::exists(t.parcel / "F1"));
        // The error note is searched as well, since no note may carry the contents of the outside
        // files.
        for (const auto& n : t.notes()) {
            for (const auto& a : read_note(n).attachments) EXPECT_NE(a.data, "secret");
        }
    }
}

TEST(Overflow, TooManyLinesAttachesTheOriginal) {
    // The two counts lie on either side of the limit: 229 lines fit and 230 overflow.
    for (int lines : {229, 230}) {
        Tree t;
        std::vector<std::string> text(static_cast<std::size_t>(lines), "line");
        t.message("M1", message({}, text));
        // The bytes are read before the run, which deletes the message once it is delivered.
        std::string original = t.read(t.mailbox / "M1");
        ASSERT_EQ(t.run_default().exit_code, 0);
        NoteView v = only_note(t);
        if (lines == 229) {
            EXPECT_TRUE(v.attachments.empty());
            // Without attachments the note has no record 19 at all, rather than an empty one.
            EXPECT_EQ(v.find(19), nullptr);
            continue;
        }
        ASSERT_EQ(v.attachments.size(), 1u);
        EXPECT_EQ(v.attachments[0].name, "ORIGINAL.MSG");
        EXPECT_EQ(v.attachments[0].data, original);
        EXPECT_EQ(v.find(19)->text(), "ORIGINAL.MSG");
        std::string body = readable(v.find(11)->text());
        std::string notice =
            "** Message may be incomplete in this note due to:|**   Message text has too many "
            "lines|** The complete message is attached.||";
        // The ten extra characters are "line|line|", which shows that the text starts directly
        // after the notice.
        EXPECT_EQ(body.substr(0, notice.size() + 10), notice + "line|line|");
        EXPECT_EQ(v.find(11)->header[4], 2);
        EXPECT_FALSE(fs::exists(t.mailbox / "M1"));
    }
}

TEST(Overflow, LongLinesCountTwice) {
    Tree t;
    // There are only 115 real lines, which would fit; counted double they make 2 x 115 = 230, the
    // first count that overflows.
    std::vector<std::string> text(115, std::string(76, 'w'));  // 230 counted lines
    t.message("M1", message({}, text));
    ASSERT_EQ(t.run_default().exit_code, 0);
    EXPECT_EQ(only_note(t).attachments.size(), 1u);
}

TEST(Overflow, LargeTextIsCutToTheBudget) {
    Tree t;
    std::vector<std::string> text(100, std::string(70, 'z'));  // 7200 bytes, 100 lines
    // With this line the text is at least 7200 + 1500 = 8700 bytes, above the 8192 of the budget,
    // while the number of lines stays well under 230. Size is therefore the only reason in the
    // notice.
    text.push_back(std::string(1500, 'q'));                    // cut into 527-byte lines
    t.message("M1", message({"Subject: big"}, text));
    ASSERT_EQ(t.run_default().exit_code, 0);
    NoteView v = only_note(t);
    ASSERT_EQ(v.attachments.size(), 1u);
    std::string notice =
        "** Message may be incomplete in this note due to:|**   Message text too large|** The "
        "complete message is attached.||";
    std::string body = v.find(11)->text();
    // Stops the test here if the body is too short, because the unsigned subtraction below would
    // wrap around.
    ASSERT_GT(body.size(), notice.size());
    EXPECT_EQ(readable(body.substr(0, notice.size())), notice);
    // Budget: 8192 less the header values (11 + 11 + 3).
    EXPECT_EQ(body.size() - notice.size(), 8192u - 25u);
}

TEST(Overflow, SeventyAttachmentsKeepTheFirstSixtyFour) {
    Tree t;
    std::string list;
    for (int i = 0; i < 70; ++i) {
        std::string name = "P" + std::to_string(i);
        // Each file contains its own name, P0 to P69.
        t.parcel_file(name, name);
        list += (i ? ", " : "") + name;
    }
    t.message("M1", message({"Attachment: " + list}));
    ASSERT_EQ(t.run_default().exit_code, 0);
    NoteView v = only_note(t);
    // The 64 accepted files and ORIGINAL.MSG make 65.
    ASSERT_EQ(v.attachments.size(), 65u);
    EXPECT_EQ(v.attachments[0].name, "ORIGINAL.MSG");
    // ORIGINAL.MSG takes index 0 in the attachment area, so P63, the 64th file, is found at index
    // 64.
    EXPECT_EQ(v.attachments[64].name, "P63");
    std::string body = readable(v.find(11)->text());
    EXPECT_NE(body.find("**   Too many attachments|"), std::string::npos);
    std::string names = v.find(19)->text();
    // In the name list the original comes last, unlike in the attachment area. The 17 characters
    // are a blank, P63, a blank and the 12 of ORIGINAL.MSG.
    EXPECT_EQ(names.substr(names.size() - 17), " P63 ORIGINAL.MSG");
    // The 64 files taken in are deleted; the rest stay for the administrator.
    EXPECT_EQ(t.names(t.parcel).size(), 6u);
}

}  // namespace
}  // namespace qb::inbound::testing

namespace qb::inbound::testing {
namespace {

TEST(Overflow, HeaderLimitsAreReportedInTheNotice) {
    // The first case folds one value over five lines, 5 x 500 = 2500 characters against the limit
    // of 2048. The second repeats a 300-character header 120 times, 36000 bytes of values, until
    // the pool reserve is reached.
    struct Case {
        std::vector<std::string> headers;
        const char* reason;
    } cases[] = {
        // A value cut at 2048 bytes.
        {{"Subject: " + std::string(500, 's'), " " + std::string(500, 't'),
          " " + std::string(500, 'u'), " " + std::string(500, 'v'), " " + std::string(500, 'w')},
         "**   Message header(s) too large|"},
        // Carried headers until fewer than 3072 pool bytes are free.
        {std::vector<std::string>(120, "001X-Pad: " + std::string(300, 'p')),
         "**   Too many message headers|"},
    };
    for (const Case& c : cases) {
        Tree t;
        t.message("M1", message(c.headers));
        ASSERT_EQ(t.run_default().exit_code, 0);
        NoteView v = only_note(t);
        // A header limit attaches the original just as a text limit does, and the message is still
        // delivered.
        ASSERT_EQ(v.attachments.size(), 1u);
        EXPECT_NE(readable(v.find(11)->text()).find(c.reason), std::string::npos) << c.reason;
    }
}

// Fields at one position in a forwarded message each take the whole text:
// the pool runs out for that message alone.
TEST(Pool, ExhaustionFailsOneMessageWithResultEight) {
    Tree t;
    std::vector<std::string> headers = {"Re-sent-by: BOB @ ADMIN ; 14-Jan-93 10:00"};
    // The text is 100 lines of 60 characters, so six fields that each take all of it need more
    // than 6 x 6000 = 36000 bytes.
    for (int i = 0; i < 6; ++i) headers.push_back("o-qb-text: 1,1");
    t.message("A1", message(headers, std::vector<std::string>(100, std::string(60, 'b'))));
    // An ordinary message in the same mailbox shows that the pool is usable again for other
    // messages of the run.
    t.message("B1", message({}, {"fine"}));
    ASSERT_EQ(t.run_default().exit_code, 0);
    // Result eight is written as two digits in the extension.
    EXPECT_TRUE(fs::exists(t.mailbox / "A1.B08"));
    EXPECT_FALSE(fs::exists(t.mailbox / "B1"));
    int ordinary = 0;
    for (const auto& n : t.notes()) {
        NoteView v = read_note(n);
        // The error note for A1 lies in the same directory, so it is told apart by its sender and
        // skipped.
        if (v.find(1)->text() != "SYSTEM") {
            EXPECT_EQ(readable(v.find(11)->text()), "fine");
            ++ordinary;
        }
    }
    EXPECT_EQ(ordinary, 1);
}

// A run killed while a delivered message's parcel files were being deleted
// leaves the message under its .DEL name: the next run deletes the parcel
// files it names, then it, and nothing a waiting message names.
TEST(Attachments, ADeliveredMessageLeftMidDeleteIsFinished) {
    Tree t;
    for (const char* p : {"P1", "P2", "P3", "LOOSE"}) t.parcel_file(p, p);
    // The list is folded over two header lines, so P2 is deleted only if the continuation is read
    // as part of the value.
    t.message("M1.DEL", message({"Attachment: P1,", " P2"}));
    // M2 is still waiting when the run starts. P3 must survive the clean-up of M1.DEL and goes
    // only after M2's own note is delivered.
    t.message("M2", message({"Attachment: P3"}));
    ASSERT_EQ(t.run_default().exit_code, 0);
    // only_note expects a single note, so M1.DEL must not be translated a second time. at(0)
    // throws if the attachment is absent.
    EXPECT_EQ(only_note(t).attachments.at(0).data, "P3");
    EXPECT_TRUE(t.names(t.mailbox).empty());
    // a file no message ever named is not the translator's to delete
    EXPECT_EQ(t.names(t.parcel), std::vector<std::string>{"LOOSE"});
}

// The B-code rename of a failed message fails: its error note is out before
// it, so the user is told even though the run ends fatally.
TEST(Attachments, TheErrorNoteGoesOutBeforeTheBCodeRename) {
    Tree t;
    t.parcel_file("P1", "kept for the administrator");
    // A header with a blank value is refused by check_header, so the empty Subject makes the
    // message fail.
    t.message("M1", message({"Attachment: P1", "Subject:"}));
    RunResult r = t.run_default({}, {{"QB_FAULT", "rename=1~/qb/M1"}});
    // 255 is the exit code of a fatal stop; a message that merely fails gives 0.
    EXPECT_EQ(r.exit_code, 255) << r.output;
    auto notes = t.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(read_note(notes[0]).find(1)->text(), "SYSTEM");
    // The message still has its own name, and the journal stays beside it as the record of the
    // unfinished rename.
    EXPECT_EQ(t.names(t.mailbox), (std::vector<std::string>{"BATCH.JNL", "M1"}));
    EXPECT_EQ(t.names(t.parcel), std::vector<std::string>{"P1"});
    // The next run sets it apart from the journal, with no second note.
    ASSERT_EQ(t.run_default().exit_code, 0);
    // The count is still one, so the second run finished the rename without translating M1 again.
    EXPECT_EQ(t.notes().size(), 1u);
    // The journal is gone once its work is done, and only the renamed message is left.
    EXPECT_EQ(t.names(t.mailbox), std::vector<std::string>{"M1.B15"});
    EXPECT_EQ(t.names(t.parcel), std::vector<std::string>{"P1"});
}

}  // namespace
}  // namespace qb::inbound::testing
