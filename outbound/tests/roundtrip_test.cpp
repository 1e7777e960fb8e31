// Notes sent out by INDROP1 and read back in by INDROP2: the SMF file is
// handed over as the router delivers it (a 0x03 first line in place of the
// version line, a Send-to line of its own, bare line feeds in the header
// part) and the note that comes back is compared with the one that left.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/files.h"
#include "core/note.h"
#include "core/read_cache.h"
#include "outbound/tests/fixture.h"

namespace qb::outbound::testing {
namespace {

namespace fs = std::filesystem;

struct ReadNote : core::NoteVisitor {
    core::NoteBlock block;
    std::vector<core::Record> records;
    std::vector<core::AttachmentHeader> attachments;
    std::vector<std::string> attachment_bytes;
    std::string file;

    void attachment(const core::AttachmentHeader& h, std::uint64_t offset) override {
        attachments.push_back(h);
        attachment_bytes.push_back(file.substr(offset, h.length));
    }
    void note_block(const core::NoteBlock& b) override { block = b; }
    void record(const core::Record& r, std::uint64_t) override { records.push_back(r); }

    // Text of the first record of the type ("<none>" without one).
    std::string text(std::uint8_t type) const {
        for (const core::Record& r : records) {
            if (r.header.type == type) return std::string(r.text());
        }
        return "<none>";
    }
    const core::Record* find(std::uint8_t type) const {
        for (const core::Record& r : records) {
            if (r.header.type == type) return &r;
        }
        return nullptr;
    }
};

ReadNote read_note(const std::string& dos_path, const std::string& bytes) {
    ReadNote note;
    note.file = bytes;
    core::MessageStatus status;
    core::ReadCache cache;
    core::File f = core::open_read(dos_path);
    core::NoteReader reader(cache, f, status);
    core::scan_note(reader, note);
    cache.close(f);
    return note;
}

// The router's copy for one recipient.
std::string as_delivered(const std::string& smf, const std::string& recipient) {
    std::vector<std::string> lines = smf_lines(smf);
    std::string out = "\x03\n";
    bool skipping = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l[0] != ' ' && l[0] != '\t') skipping = l.find("Send-to:") != std::string::npos;
        if (!skipping) out += l + "\n";
    }
    out += "242Send-to: " + recipient + "\n\n";
    return out + smf_body(smf);
}

class RoundTrip : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(QB_BIN "/indrop2")) << "INDROP2 is not built: no round trip";
        for (const char* d : {"USERS/ANN/QB", "USERS/ANN/IPARCEL", "QB/ANN", "QB/RP"}) {
            fs::create_directories(inst.dir().host() + "/" + d);
        }
    }

    // Sends the note, delivers the message to ANN and reads her new note.
    ReadNote round_trip(const NoteSpec& note, std::string_view name = "DAAAAAAA.QBI",
                        std::string_view switches = "") {
        inst.put_note(name, note);
        RunResult out = inst.run(switches);
        EXPECT_EQ(out.exit_code, 0) << out.output;
        std::vector<std::string> sent = inst.files("MAIL/SND");
        EXPECT_EQ(sent.size(), 1u) << "RP: " << ::testing::PrintToString(inst.files("RP"));
        if (sent.empty()) return {};
        smf = inst.read("MAIL/SND/" + sent[0]);
        inst.dir().put("USERS/ANN/QB/" + sent[0], as_delivered(smf, "ANN @ SALES"));
        for (const std::string& p : inst.files("MAIL/PARCEL")) {
            fs::copy_file(inst.dir().host() + "/MAIL/PARCEL/" + p,
                          inst.dir().host() + "/USERS/ANN/IPARCEL/" + p);
        }
        std::vector<std::string> words;
        if (!switches.empty()) words.emplace_back(switches);
        words.push_back(inst.dir().dos("USERS/ANN/QB"));
        words.push_back(inst.dir().dos("QB/ANN"));
        RunResult in = run_program(inst.dir().host() + "/prog/INDROP2", words, {});
        EXPECT_EQ(in.exit_code, 0) << in.output;
        std::vector<std::string> notes = inst.files("QB/ANN");
        EXPECT_EQ(notes.size(), 1u)
            << "mailbox: " << ::testing::PrintToString(inst.files("USERS/ANN/QB"));
        if (notes.empty()) return {};
        std::string path = "QB/ANN/" + notes[0];
        return read_note(inst.dir().dos(path), inst.read(path));
    }

    Installation inst{true};
    std::string smf;
};

// A note as the mail client leaves it, addressed through the sample book.
NoteSpec client_note(std::string_view body = "Hello Ann") {
    NoteSpec n;
    n.records = {text(1, "JOE @ SALES (Joe Smith)"),
                 text(3, "ANN @ SALES (Ann Zed)"),
                 text(45, "BOB @ ADMIN (Bob Able)"),
                 text(6, "Quarterly figures"),
                 text(50, "1234567892ABCDEF"),
                 text(8, "Memo"),
                 text(9, " 1/12/93  2:05pm"),
                 text(11, body, 2),
                 text(12, "", 0, 31)};
    return n;
}

TEST_F(RoundTrip, EnvelopeSurvives) {
    ReadNote back = round_trip(client_note());
    EXPECT_EQ(back.text(1), "JOE @ SALES (Joe Smith)");
    EXPECT_EQ(back.text(3), "ANN @ SALES (Ann Zed)");
    EXPECT_EQ(back.text(6), "Quarterly figures");
    EXPECT_EQ(back.text(50), "1234567892ABCDEF");
    EXPECT_EQ(back.text(11), "Hello Ann");
    // The copies leave in the client's copies record (type 45) and come back
    // in the template's copies record (type 31).
    EXPECT_EQ(back.text(31), "BOB @ ADMIN (Bob Able)");
    EXPECT_EQ(back.block.form_letter(), 'N');
    EXPECT_EQ(back.block.width_code(), 2);
    // Differs: the date that leaves is the time of sending, not the note's
    // own date text (the Date header is always the current time).
    EXPECT_NE(back.text(9), " 1/12/93  2:05pm");
}

TEST_F(RoundTrip, BlindCopiesAreDeliveredButNotDisclosed) {
    NoteSpec note = client_note();
    note.records.insert(note.records.begin() + 3, text(46, "CAROL @ PARIS (Carol Jones / Paris)"));
    ReadNote back = round_trip(note);
    EXPECT_NE(smf.find("242Send-to: CAROL @ PARIS"), std::string::npos) << smf;
    // Differs by design: the receiver learns that there were blind copies
    // (flag 0x400 and the o-qb-bcc mark "x"), never who got them.
    EXPECT_TRUE(back.block.flags() & core::NoteBlock::kFlagBlindCopies);
    EXPECT_EQ(back.find(46) != nullptr ? back.text(46) : back.text(33), "x");
    EXPECT_EQ(smf.find("CAROL", smf.find("Send-to") + 10), std::string::npos);
}

TEST_F(RoundTrip, FormFieldsHiddenFieldsAndTagsSurvive) {
    NoteSpec note = client_note();
    note.form_letter = 'S';
    note.records.pop_back();  // close
    note.records.pop_back();  // body
    note.records[5] = text(8, "Expense claim");
    note.records.insert(note.records.end(),
                        {
                            RecordSpec{15, "", 15, 1},
                            text(42, "Amount:", 2, 3),
                            text(43, "125.00", 11),
                            text(44, "o-qb:acct=7", 0, 0x83),
                            text(160, "o-qb:cc=12", 0, 0x83),  // a tagged hidden field
                            text(150, "tagged", 31),
                            text(42, "Reason:", 2, 3),
                            text(43,
                                 "Train to the\xD4"
                                 "customer site",
                                 11),
                            text(42, "Account:", 2, 3),
                            text(41, "7-100", 11),  // an edit field
                            RecordSpec{16, "", 23, 1},
                            text(12, "", 0, 31),
                        });
    ReadNote back = round_trip(note);
    EXPECT_EQ(back.block.form_letter(), 'S');
    EXPECT_EQ(back.text(8), "Expense claim");
    struct Field {
        int type;
        int column;
        std::string text;
    };
    std::vector<Field> fields;
    for (const core::Record& r : back.records) {
        int t = r.header.type;
        if (t == 15 || t == 16 || t == 42 || t == 43 || t == 44 || t >= 100) {
            fields.push_back({t, r.header.column, std::string(r.text())});
        }
    }
    std::vector<Field> want = {
        {15, 1, ""},
        {42, 2, "Amount:"},
        {43, 11, "125.00"},
        {44, 0, "o-qb:acct=7"},
        {160, 0, "o-qb:cc=12"},
        {150, 31, "tagged"},
        {42, 2, "Reason:"},
        {43, 11,
         "Train to the\xD4"
         "customer site"},
        {42, 2, "Account:"},
        // Differs: INDROP1 writes every field that is not a body, prompt,
        // address or divider as o-qb-text, so an edit field comes back as a
        // text field (type 43) with the same place and text.
        {43, 11, "7-100"},
        {16, 1, ""},
    };
    ASSERT_EQ(fields.size(), want.size()) << smf;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(fields[i].type, want[i].type) << i;
        EXPECT_EQ(fields[i].column, want[i].column) << i;
        EXPECT_EQ(fields[i].text, want[i].text) << i;
    }
}

TEST_F(RoundTrip, AttachmentsSurviveWithNamesDatesAndBytes) {
    NoteSpec note = client_note();
    std::string binary;
    for (int i = 0; i < 5000; ++i) binary += static_cast<char>(i * 7);
    note.attachments = {{"REPORT.DOC", "the report", dos::pack_time(1993, 1, 12, 14, 5, 8)},
                        {"DATA.BIN", binary, dos::pack_time(2024, 2, 29, 23, 59, 58)}};
    ReadNote back = round_trip(note);
    ASSERT_EQ(back.attachments.size(), 2u) << smf;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.attachments[i].name, note.attachments[i].name);
        EXPECT_EQ(back.attachments[i].time, note.attachments[i].time) << i;
        EXPECT_EQ(back.attachment_bytes[i], note.attachments[i].bytes) << i;
    }
    EXPECT_EQ(back.text(19), "REPORT.DOC DATA.BIN ");
}

// Ann forwards to Bob, with a comment, the note Joe sent her.
NoteSpec forwarded_client_note() {
    NoteSpec n;
    n.flags = 0x40;
    n.records = {
        text(1, "JOE @ SALES (Joe Smith)"),
        text(3, "ANN @ SALES (Ann Zed)"),
        text(48, "ANN @ SALES (Ann Zed)"),
        text(35, "BOB @ ADMIN (Bob Able)"),
        text(6, "Quarterly figures"),
        text(49, "001Keywords: figures\n"),
        text(8, "Memo"),
        text(9, " 2/03/94 10:00am"),
        text(11, "FYI from Ann", 2),
        text(28, "Previously sent by: JOE @ SALES"),
        text(36, "JOE @ SALES (Joe Smith)"),
        text(9, " 2/01/94  9:00am"),
        text(34, "ANN @ SALES (Ann Zed)"),
        text(11, "Hello Ann, the figures", 2),
        text(12, "", 0, 31),
    };
    return n;
}

std::vector<std::string> texts_of(const ReadNote& note, std::uint8_t type) {
    std::vector<std::string> out;
    for (const core::Record& r : note.records) {
        if (r.header.type == type) out.emplace_back(r.text());
    }
    return out;
}

TEST_F(RoundTrip, ForwardHistorySurvives) {
    ReadNote back = round_trip(forwarded_client_note());
    // Both texts, the marker and both dates come back in their places.
    EXPECT_EQ(texts_of(back, 11),
              (std::vector<std::string>{"FYI from Ann", "Hello Ann, the figures"}))
        << smf;
    std::vector<std::string> markers = texts_of(back, 28);
    ASSERT_EQ(markers.size(), 1u);
    // The marker keeps the template's 19 characters and 13 of the resender.
    EXPECT_EQ(markers[0], "Previously sent by: JOE @ SALES (");
    EXPECT_EQ(texts_of(back, 9),
              (std::vector<std::string>{" 2/03/94 10:00am", " 2/01/94  9:00am"}));
    // A carried header goes out in its section and comes back as carried.
    EXPECT_EQ(back.text(49), "001Keywords: figures\n");
    // The delivery's closing record ends the form: no field is made of it.
    EXPECT_EQ(texts_of(back, 43), std::vector<std::string>{});
    // Differs: INDROP1 writes the earlier delivery's envelope (Joe to Ann)
    // behind its Re-sent-by line and the forwarding envelope (Ann to Bob) on
    // top, while INDROP2 takes the headers behind the last Re-sent-by as the
    // latest delivery and the top ones as the oldest. So every address comes
    // back, with the two envelopes in each other's places: the note shows
    // Joe to Ann, and its history block shows Ann (type 48) to Bob.
    EXPECT_EQ(back.text(1), "JOE @ SALES (Joe Smith)");
    EXPECT_EQ(back.text(3), "ANN @ SALES (Ann Zed)");
    EXPECT_EQ(back.text(48), "ANN @ SALES (Ann Zed)");
    EXPECT_EQ(back.text(34), "BOB @ ADMIN (Bob Able)");
}

}  // namespace
}  // namespace qb::outbound::testing
