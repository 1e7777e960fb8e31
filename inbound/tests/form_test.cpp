// Form fields, tags, cursor and the forward history, run through INDROP2.
#include <gtest/gtest.h>

#include "inbound/tests/tree.h"

namespace qb::inbound::testing {
namespace {

// BrokenFieldsFailWithTheirErrors swaps entries of this list by index, so moving a header means
// renumbering its cases: 3 is the form type, 8 the tag, 10 the hidden field. Tag and cursor lines
// act on the field line that follows them, so the tag must stay just before o-qb-text and the
// cursor just before o-qb-body.
const std::vector<std::string> kFormHeaders = {
    "SMF-70",           "From: JOE @ SALES", "To: ANN @ SALES",      "o-qb-formtype: S, N, Expense",
    "o-qb-prompt: 1,1", "o-qb-edit: 1,10,8", "o-qb-prompt: 2,1",     "o-qb-choice: 2,10,Yes,No",
    "o-qb-tag: 7",      "o-qb-text: 3,1",    "o-qb-hidden: secret1", "o-qb-cursor: x",
    "o-qb-body: 4,1",
};
// The empty first line ends the headers. Field positions are row,column counted from 1 in the
// lines after it: in row 1 "Amount:" fills columns 1 to 7 and the amount starts at column 10, as
// o-qb-edit: 1,10,8 says.
const std::vector<std::string> kFormText = {
    "", "Amount:  123.45", "Paid:    No", "Free text here", "Body line 1", "Body line 2",
};

std::vector<std::string> form(std::vector<std::string> headers) {
    headers.insert(headers.end(), kFormText.begin(), kFormText.end());
    return headers;
}

TEST(Forms, FieldsBecomeRecordsAtTheirPositions) {
    Tree t;
    t.message("F1", form(kFormHeaders));
    ASSERT_EQ(t.run_default().exit_code, 0);
    auto notes = t.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ((notes[0].filename().string()[0] - 'A') % 8, 3);
    NoteView v = read_note(notes[0]);
    ASSERT_NE(v.find(1), nullptr);
    // A failed translation also leaves one note, sent by SYSTEM; stopping here prints its body
    // instead of a string of missing records.
    ASSERT_NE(v.find(1)->text(), "SYSTEM") << readable(v.find(11)->text());
    EXPECT_EQ(v.block[0], 1);
    EXPECT_EQ(v.block[1], 'S');
    EXPECT_EQ(v.find(8)->text(), "Expense");

    auto prompts = v.all(42);
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[0]->text(), "Amount:");
    EXPECT_EQ(prompts[0]->header[4], 2);
    EXPECT_EQ(prompts[1]->text(), "Paid:");

    const NoteView::Record* edit = v.find(41);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "123.45");
    EXPECT_EQ(edit->header[2], 1);
    EXPECT_EQ(edit->header[3], 0x51);
    EXPECT_EQ(edit->header[4], 0xFF);
    // Column 10 is stored one higher, as 11, and the 19 two bytes on is that start plus the width:
    // 11 + 8.
    EXPECT_EQ(edit->header[5], 11);
    EXPECT_EQ(edit->header[7], 19);

    const NoteView::Record* choice = v.find(40);
    ASSERT_NE(choice, nullptr);
    // The length is given because the data holds zero bytes: built from the literal alone, the
    // string would stop after its first byte. The 21 are 7 + 2 + 4 + 2 + 3 + 3, piece by piece, so
    // a changed piece needs a new count. The last "No" is the value found in the text.
    const std::string expected_choice(
        "\x12\x00\x02\x02\x01\x02\x00"
        "\x06Y"
        "Yes\x00"
        "\x05\xEE"
        "No\x00"
        "No\x00",
        21);
    EXPECT_EQ(choice->data, expected_choice);

    const NoteView::Record* tagged = v.find(7);  // the o-qb-text field carries tag 7
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(tagged->text(), "Free text here");
    EXPECT_EQ(tagged->header[3], 0x91);
    EXPECT_EQ(v.find(43), nullptr);

    ASSERT_NE(v.find(44), nullptr);
    EXPECT_EQ(v.find(44)->text(), "o-qb:secret1");
    EXPECT_EQ(v.find(44)->kind(), 131);

    const NoteView::Record* body = v.find(11);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(readable(body->text()), "Body line 1|Body line 2");
    EXPECT_EQ(v.at_cursor(), body);
}

// Each case swaps one header while the text stays the same. A width of 3 cannot hold "123.45",
// "No" is not among Yes and Maybe, and 300 does not fit in one byte. The run still exits with 0,
// so the error shows in the name the message is given, such as F1.B40.
TEST(Forms, BrokenFieldsFailWithTheirErrors) {
    struct Case {
        std::size_t replace;  // index into kFormHeaders
        std::string header;
        const char* code;
    } cases[] = {
        {5, "o-qb-edit: 1,10,3", "B40"},
        {7, "o-qb-choice: 2,10,Yes,Maybe", "B42"},
        {7, "o-qb-choice: 2,10,No", "B41"},
        {7, "o-qb-choice: 2,39,Yes,No", "B5D"},
        {4, "o-qb-prompt: 1", "B46"},
        {4, "o-qb-prompt: 0,1", "B47"},
        {6, "o-qb-prompt: 1,2", "B1D"},
        {9, "o-qb-text: 1,5", "B1C"},
        {8, "o-qb-tag: 300", "B07"},
        {8, "o-qb-tag: x", "B07"},
        {3, "o-qb-formtype: S", "B12"},
        {3, "o-qb-formtype: S, Q", "B1F"},
        // The letter is checked before the width item is looked for.
        {3, "o-qb-formtype: A", "B1F"},
        {3, "o-qb-formtype: , W", "B1F"},
        {3, "o-qb-formtype: S, , x", "B1F"},
        {10, "o-qb-hidden: secret123", "B45"},
        {10, "o-qb-headdiv: x", ""},
    };
    for (const Case& c : cases) {
        Tree t;
        auto headers = kFormHeaders;
        headers[c.replace] = c.header;
        t.message("F1", form(headers));
        ASSERT_EQ(t.run_default().exit_code, 0);
        // No code means the swapped header is accepted: the message is translated and leaves the
        // mailbox.
        if (*c.code == '\0') {
            EXPECT_TRUE(t.names(t.mailbox).empty()) << c.header;
            continue;
        }
        EXPECT_TRUE(fs::exists(t.mailbox / (std::string("F1.") + c.code)))
            << c.header << " -> " << ::testing::PrintToString(t.names(t.mailbox));
    }
}

TEST(Forms, TagAndCursorRules) {
    // A tag or cursor needs a field after it. Last among the headers it has none, giving B5E or
    // B21; an ordinary header straight after the tag gives B5F.
    struct Case {
        std::vector<std::string> extra;  // appended after the standard headers
        const char* code;
    } cases[] = {
        // With a positioned field no body field is made up after them.
        {{"o-qb-text: 1,1", "o-qb-tag: 3"}, "B5E"},
        {{"o-qb-tag: 3", "Subject: x"}, "B5F"},
        {{"o-qb-text: 1,1", "o-qb-cursor: 1"}, "B21"},
    };
    for (const Case& c : cases) {
        Tree t;
        std::vector<std::string> lines = {"SMF-70", "From: JOE @ SALES", "To: ANN @ SALES"};
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        lines.push_back("");
        lines.push_back("text");
        t.message("M1", lines);
        ASSERT_EQ(t.run_default().exit_code, 0);
        EXPECT_TRUE(fs::exists(t.mailbox / (std::string("M1.") + c.code)))
            << c.extra[0] << " -> " << ::testing::PrintToString(t.names(t.mailbox));
    }
}

// Each Re-sent-by line opens the headers of a further delivery, so this holds three: JOE to ANN,
// ANN to BOB, and BOB with a Copies-to but no To or Date line.
const std::vector<std::string> kForwarded = {
    "SMF-70",
    "From: JOE @ SALES",
    "To: ANN @ SALES",
    "Subject: Original",
    "Date: 12-Jan-93 14:05",
    "Re-sent-by: ANN @ SALES ; 13-Jan-93 09:00",
    "To: BOB @ ADMIN",
    "Re-sent-by: BOB @ ADMIN ; 14-Jan-93 10:00",
    "Copies-to: CAROL @ PARIS",
    "",
    "text",
};

TEST(Forwarding, TheLastDeliveryWinsWhereItHasTheHeader) {
    Tree t;
    t.message("M1", kForwarded);
    ASSERT_EQ(t.run_default().exit_code, 0);
    NoteView v = read_note(t.notes().at(0));
    EXPECT_EQ(v.find(1)->text(), "BOB @ ADMIN (Bob Able)");
    // The fallback is the first delivery, to ANN, not the nearer re-send to BOB.
    EXPECT_EQ(v.find(3)->text(), "ANN @ SALES (Ann Zed)");  // no To in the last block
    EXPECT_EQ(v.find(31)->text(), "CAROL @ PARIS (Carol Jones)");
    EXPECT_EQ(v.find(6)->text(), "Original");
    // Neither the original date nor the one in Re-sent-by is used; this is the same value an error
    // note gets.
    EXPECT_EQ(v.find(9)->text(), "12/30/26  2:05pm");  // no Date in the last block
    ASSERT_NE(v.find(52), nullptr);
    EXPECT_EQ(v.find(53)->text(), "ANN @ SALES (Ann Zed)");
    EXPECT_EQ(readable(v.find(11)->text()), "text");
    EXPECT_EQ(v.find(28), nullptr);  // no form type: no history
}

TEST(Forwarding, FormsCarryOneHistoryBlockPerEarlierDelivery) {
    Tree t;
    std::vector<std::string> lines = kForwarded;
    lines.insert(lines.begin() + 1, "o-qb-formtype: T, W, Note");
    lines.insert(lines.begin() + 2, "Sender: JOE @ SALES");
    t.message("M1", lines);
    ASSERT_EQ(t.run_default().exit_code, 0);
    NoteView v = read_note(t.notes().at(0));
    ASSERT_NE(v.find(1)->text(), "SYSTEM") << readable(v.find(11)->text());
    auto markers = v.all(28);
    ASSERT_EQ(markers.size(), 2u);
    // History runs newest first. The marker text ends at the opening bracket, so the name from the
    // address book is not in it.
    EXPECT_EQ(markers[0]->text(), "Previously sent by: BOB @ ADMIN (");
    EXPECT_EQ(markers[1]->text(), "Previously sent by: ANN @ SALES (");
    // The oldest block's sender slot is type 48 and holds the original Sender.
    ASSERT_NE(v.find(48), nullptr);
    EXPECT_EQ(v.find(48)->text(), "JOE @ SALES (Joe Smith)");
    auto dates = v.all(9);
    // Entry 0 is the note's own date and is skipped; the history dates follow, taken from the part
    // of Re-sent-by after the semicolon.
    ASSERT_GE(dates.size(), 3u);
    EXPECT_EQ(dates[1]->text(), " 1/14/93 10:00am");
    EXPECT_EQ(dates[2]->text(), " 1/13/93  9:00am");
    // The last delivery has no To, so these two come from ANN's re-send and from the original
    // message.
    auto recipients = v.all(34);
    ASSERT_EQ(recipients.size(), 2u);
    EXPECT_EQ(recipients[0]->text(), "BOB @ ADMIN (Bob Able)");
    EXPECT_EQ(recipients[1]->text(), "ANN @ SALES (Ann Zed)");
}

TEST(Forwarding, ResentWithoutSemicolonInAFormFails) {
    Tree t;
    // The semicolon parts the address from the date that a form's history shows; without it the
    // message is set aside.
    t.message("M1", {"SMF-70", "From: JOE @ SALES", "To: ANN @ SALES", "o-qb-formtype: T, W",
                     "Re-sent-by: ANN @ SALES", "", "x"});
    ASSERT_EQ(t.run_default().exit_code, 0);
    EXPECT_TRUE(fs::exists(t.mailbox / "M1.B31"));
}

}  // namespace
}  // namespace qb::inbound::testing
