// Form fields, hidden fields, tags and earlier deliveries as INDROP1 writes them.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/note_types.h"
#include "outbound/tests/fixture.h"

namespace qb::outbound::testing {
namespace {

// The header lines that follow o-qb-formtype, up to the blank line.
std::vector<std::string> form_lines(const std::string& smf) {
    // The lines keep their write codes, so the search text needs its 200. Without that header the
    // result is empty and the caller's comparison fails.
    std::vector<std::string> lines = smf_lines(smf);
    auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("200o-qb-formtype", 0) == 0;
    });
    return at == lines.end() ? std::vector<std::string>{}
                             : std::vector<std::string>(at + 1, lines.end());
}

// Sends one note through a fresh installation and returns its message, or an empty string when
// none came out. The checks do not stop the test, so callers go on with what is returned.
std::string translate(const NoteSpec& note, std::string_view name = "DAAAAAAA.QBI") {
    Installation inst;
    inst.put_note(name, note);
    RunResult r = inst.run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::vector<std::string> smf = inst.files("MAIL/SND");
    // A failed note is renamed to its B-code, so the name printed here tells which error it met.
    EXPECT_EQ(smf.size(), 1u) << "RP holds "
                              << (inst.files("RP").empty() ? "" : inst.files("RP")[0]);
    return smf.empty() ? "" : inst.read("MAIL/SND/" + smf[0]);
}

// Whether a hidden record is exported depends on its text: what follows "o-qb:" goes out as
// o-qb-hidden, and a text without that prefix is left out.
RecordSpec hidden(std::string_view t, std::uint8_t type = 44) {
    return text(type, t, 0, 0x83);
}

// Builds the data of a choice field: a fixed head, the choices on offer, then the chosen text,
// which is what the body shows.
std::string choice_data() {
    std::string d;
    auto choice = [&](std::string_view c, char key) {
        // The length counts itself, the key, the text and the closing zero: "Yes" gives 3 + 3 = 6.
        d += static_cast<char>(c.size() + 3);
        d += key;
        d += c;
        d += '\0';
    };
    d += '\x12';
    d += '\0';
    d += "\x02\x01\x01\x02";
    // Added apart from the bytes before it, because appending a C string stops at its first zero.
    d += '\0';
    choice("Yes", 'Y' - 96);
    choice("No", 'N');
    d += "Yes";
    d += '\0';
    return d;
}

// One note with a record of many kinds, checked twice: the header lines place the fields by line
// and column, and the body must show them at those places.
TEST(Form, FieldsHiddenFieldsAndTags) {
    NoteSpec note = plain_note();
    note.records.pop_back();  // the plain body
    RecordSpec choice;
    choice.type = 40;
    choice.data = choice_data();
    // The third argument of the text fields is one more than the column in the header: 2, 8 and 21
    // come out as 1, 7 and 20. The choice gives no place and follows "T" directly, at 21.
    note.records.insert(note.records.end(), {
                                                RecordSpec{15, "", 15, 1},
                                                text(42, "Name:", 2, 3),
                                                text(43, "Joe", 8),
                                                hidden("o-qb:secret"),
                                                hidden("not for export"),
                                                hidden("o-qb:", 160),  // nothing to carry
                                                text(150, "T", 21),
                                                text(9, "passed over"),
                                                choice,
                                                text(11, "Body text", 2),
                                                RecordSpec{16, "", 23, 1},
                                                text(12, "end of form"),
                                                text(43, "never written", 2),
                                            });
    std::string smf = translate(note);
    // The type 9 text, the hidden text without a prefix, the one with nothing after it and both
    // texts after the type 16 record leave no line.
    EXPECT_EQ(form_lines(smf), (std::vector<std::string>{
                                   "200o-qb-headdiv: x",
                                   "200o-qb-prompt: 1, 1",
                                   "200o-qb-text: 1, 7",
                                   "200o-qb-hidden: secret",
                                   "200o-qb-tag: 150",
                                   "200o-qb-text: 1, 20",
                                   "200o-qb-text: 1, 21",
                                   "200o-qb-body: 2, 1",
                                   "200o-qb-footdiv: x",
                               }));
    EXPECT_EQ(smf_body(smf), "Name: Joe" + std::string(10, ' ') + "TYes\r\nBody text\r\n");
}

TEST(Form, AFormNameOtherThanTheTemplatesIsNamed) {
    NoteSpec note = plain_note();
    // With this width code and form letter the first two values turn from the usual "n, w" into
    // "s, n".
    note.width_code = 1;
    note.form_letter = 'S';
    // Record 4 of the plain note is its form name. A third value appears in the header only when
    // that name differs from the template's.
    note.records[4] = text(8, "Expense claim");
    auto h = smf_headers(translate(note));
    EXPECT_EQ(h.find("o-qb-formtype")->second, "s, n, Expense claim");
}

// One run meets two classes with templates of their own: each note is
// measured against its own class's form name, whichever comes first.
TEST(Form, EachClassIsMeasuredAgainstItsOwnTemplate) {
    std::vector<std::uint16_t> plain, important;
    // Each class goes into exactly one of the two lists, so no class lacks a template and none has
    // two.
    for (std::uint16_t c : all_outbound_classes())
        (c & core::cls::kImportant ? important : plain).push_back(c);
    Installation inst;
    inst.put_catalog(catalog_of_templates({{plain, "Memo"}, {important, "Urgent"}}));
    NoteSpec urgent = plain_note();
    // This flag makes the note important, which puts it in the other class group and gives it high
    // importance.
    urgent.flags |= 0x80;
    urgent.records[4] = text(8, "Urgent");
    const char* names[] = {"DAAAAAAA.QBI", "DBAAAAAA.QBI", "DCAAAAAA.QBI", "DDAAAAAA.QBI"};
    // The order is plain, urgent, urgent, plain, so the class changes in both directions and also
    // stays the same once. A template kept from the note before would show up as a form name in
    // the header.
    for (int i = 0; i < 4; ++i) inst.put_note(names[i], i == 1 || i == 2 ? urgent : plain_note());
    ASSERT_EQ(inst.run().exit_code, 0);
    std::vector<std::string> sent = inst.files("MAIL/SND");
    ASSERT_EQ(sent.size(), 4u);
    int high = 0;
    for (const std::string& f : sent) {
        auto h = smf_headers(inst.read("MAIL/SND/" + f));
        // No third value: the note's form name equals that of its own class's template.
        EXPECT_EQ(h.find("o-qb-formtype")->second, "n, w") << f;
        high += h.find("Importance")->second == "high";
    }
    // Both kinds must have been sent as what they are; four plain messages would pass the form
    // name check too.
    EXPECT_EQ(high, 2);
}

// A note that forwards two earlier deliveries.
NoteSpec forwarded_note() {
    // Its own records come first; then each earlier delivery opens with a type 28 record, whose
    // text becomes its divider in the body, and closes with a type 16 record. Tests change this
    // note by position: 5 is its own date, 7 its body, 15 and 16 the date and sender of the second
    // delivery. A record added here shifts them.
    NoteSpec n;
    n.flags = 0x40;
    n.records = {
        text(1, "FWD @ HQ"),
        text(48, "FWD @ HQ"),
        text(35, "NEXT @ HQ"),
        text(3, "ANN @ HQ"),
        text(6, "Fw: plans"),
        text(9, " 2/03/94 10:00am"),
        text(8, "Memo"),
        text(11, "See below", 2),
        text(28, "First forward"),
        text(9, " 2/01/94  9:00am"),
        text(36, "ANN @ HQ"),
        text(34, "FWD @ HQ"),
        text(11, "Ann's note", 2),
        RecordSpec{16, "", 23, 1},
        text(28, "Second forward"),
        text(9, " 2/02/94  1:30pm"),
        text(36, "BOB @ HQ"),
        text(34, "ANN @ HQ"),
        text(11, "Bob's note", 2),
        RecordSpec{16, "", 23, 1},
    };
    return n;
}

// The headers and the body run in different orders: in the headers the second delivery stands
// before the first and the note's own fields come last, while the body keeps the order of the
// records.
TEST(Form, EarlierDeliveriesStandLastFirst) {
    std::string smf = translate(forwarded_note());
    auto h = smf_headers(smf);
    // a forwarding note is sent by its type 48 record to its type 35 recipients
    EXPECT_EQ(h.find("Send-to")->second, "NEXT @ HQ");
    EXPECT_NE(h.find("To")->second.find("NEXT @ HQ"), std::string::npos);
    std::vector<std::string> lines = form_lines(smf);
    auto resent = [&](std::string_view who) {
        return std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.rfind("Re-sent-by:", 0) == 0 && l.find(who) != std::string::npos;
        });
    };
    // Both must be found before they are compared, as the end of the list would also count as
    // coming after.
    ASSERT_NE(resent("BOB"), lines.end()) << smf;
    ASSERT_NE(resent("ANN"), lines.end()) << smf;
    EXPECT_LT(resent("BOB"), resent("ANN"));
    // The delivery's own date " 2/02/94  1:30pm" is written in SMF form after the sender.
    EXPECT_NE(resent("BOB")->find(" ; on 02-Feb-94 13:30:00 -0300"), std::string::npos)
        << *resent("BOB");
    // the note's own fields come last, behind its divider
    auto own = std::find(lines.begin(), lines.end(), "200o-qb-nb: 1, 1");
    ASSERT_NE(own, lines.end());
    EXPECT_GT(own, resent("ANN"));
    EXPECT_EQ(smf_body(smf),
              "======== Original Message ========\r\nSee below\r\n"
              "======== First forward ========\r\nAnn's note\r\n"
              "======== Second forward ========\r\nBob's note\r\n");
}

// The other headers of a section come out as carried lines, but none that
// would address, sign, date or attach for the message, and only whole
// header lines: no blank line ends the header block early.
TEST(Form, OtherHeadersCarryNoRoutingHeaders) {
    NoteSpec note = forwarded_note();
    // Position 5 puts the record among the note's own, ahead of its date. A write code, another
    // case or a space before the colon does not get a routing header through: "230Sender" and
    // "send-to :" are both dropped. So are the continuation, the line without a colon, the empty
    // value, the control byte and the version line.
    note.records.insert(note.records.begin() + 5,
                        text(49,
                             "001Keywords: plans\n"
                             "Attachment: HB000001\n"
                             "230Sender: BOSS @ HQ\r\n"
                             "send-to : BOSS @ HQ\n"
                             "\n"
                             " continued\n"
                             "Re-sent-by: BOSS @ HQ ; on 01-Feb-94 09:00:00 -0300\n"
                             "no header line\n"
                             "Empty:  \n"
                             "\x03\n"
                             "SMF-70: x\n"
                             "011Comments: fine\x1A"
                             "To: BOSS @ HQ"));
    std::string smf = translate(note);
    // The section's carried lines follow its Date, up to the note's own fields.
    std::vector<std::string> lines = smf_lines(smf);
    auto at = std::find(lines.begin(), lines.end(), "Date: 03-Feb-94 10:00:00 -0300");
    ASSERT_NE(at, lines.end()) << smf;
    auto own = std::find(at, lines.end(), "200o-qb-nb: 1, 1");
    // The 0x1A byte ends no line but becomes a space, so the "To:" after it stays part of the
    // Comments value and is no header of its own.
    EXPECT_EQ(std::vector<std::string>(at + 1, own),
              (std::vector<std::string>{"001Keywords: plans", "011Comments: fine To: BOSS @ HQ"}))
        << smf;
    // First and last find agree, so BOSS stands only once, in that Comments line.
    EXPECT_EQ(smf.find("BOSS"), smf.rfind("BOSS"));
    EXPECT_EQ(smf.find("HB000001"), std::string::npos);
}

TEST(Form, DeliveryErrors) {
    // Each note differs from the sound forwarding note in one respect, so the code in the file
    // name can come from that change alone.
    NoteSpec no_sender = forwarded_note();
    no_sender.records.erase(no_sender.records.begin() + 16);  // Bob's type 36
    NoteSpec bad_date = forwarded_note();
    bad_date.records[15] = text(9, "13/02/94  1:30pm");
    NoteSpec huge = forwarded_note();
    // Forty hidden fields of 100 characters carry 4,000 characters, before their header names are
    // counted.
    for (int i = 0; i < 40; ++i) {
        huge.records.insert(huge.records.begin() + 7, hidden("o-qb:" + std::string(100, 'h')));
    }
    struct Case {
        const char* what;
        NoteSpec note;
        const char* b_name;
    } cases[] = {
        {"delivery without sender", no_sender, "DAAAAAAA.B57"},
        {"month 13", bad_date, "DAAAAAAA.B2E"},
        {"forwarded parts too large", huge, "DAAAAAAA.B4F"},
    };
    for (const Case& c : cases) {
        Installation inst;
        inst.put_note("DAAAAAAA.QBI", c.note);
        // A failing note does not fail the run: the exit code stays 0 and only the file's new name
        // tells of it.
        ASSERT_EQ(inst.run().exit_code, 0);
        EXPECT_EQ(inst.files("RP"), std::vector<std::string>{c.b_name}) << c.what;
        EXPECT_TRUE(inst.files("MAIL/SND").empty());
    }
}

}  // namespace
}  // namespace qb::outbound::testing
