// INDROP1 run on scratch installations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "outbound/tests/fixture.h"
#include "platform/dos/names.h"

namespace qb::outbound::testing {
namespace {

using Files = std::vector<std::string>;

// The whole name must match, so temporaries with an extension and names in small letters do not
// pass.
bool is_message_name(const std::string& name) {
    return std::regex_match(name, std::regex("[A-Z]{8}"));
}

TEST(Indrop1, NothingToDo) {
    Installation inst;
    RunResult r = inst.run();
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(inst.files("MAIL/SND").empty());
}

TEST(Indrop1, BadCommandLinesExitWithOneAndNoOutput) {
    Installation inst;
    inst.put_note("DAAAAAAA.QBI", plain_note());
    std::string rp = inst.outbound_dir(), snd = inst.send_queue_dir();
    // In turn: a directory missing, one word more than the address book, an unknown switch, and no
    // words at all.
    for (const std::vector<std::string>& words : std::vector<std::vector<std::string>>{
             {rp}, {rp, snd, "BOOK", "MORE"}, {"/X", rp, snd}, {}}) {
        RunResult r = inst.run_words(words);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.output, "");
    }
    // The waiting note keeps its name, so the command line is refused before any note is touched.
    EXPECT_EQ(inst.files("RP"), Files{"DAAAAAAA.QBI"});
}

TEST(Indrop1, AMissingAddressBookIsFatal47) {
    Installation inst;
    RunResult r = inst.run_words({inst.outbound_dir(), inst.send_queue_dir(), "NOBOOK\\"});
    // A fatal error has an exit code of its own, apart from 1 for a bad command line and 2 for a
    // full disk.
    EXPECT_EQ(r.exit_code, 255);
    EXPECT_NE(r.output.find("Quillbay fatal error 047"), std::string::npos) << r.output;
}

TEST(Indrop1, TranslatesANoteWithTwoAttachments) {
    Installation inst;
    NoteSpec note = plain_note();
    // Two files of different length and date, so that contents, names or dates swapped between
    // them would show.
    note.attachments = {
        {"REPORT.DOC", "first file bytes", dos::pack_time(1993, 1, 12, 14, 5, 8)},
        {"DATA.BIN", std::string(3000, '\x7F'), dos::pack_time(2001, 7, 4, 9, 0, 0)}};
    inst.put_note("DAAAAAAA.QBI", note);
    RunResult r = inst.run();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    // A note that was sent is removed from the outbound directory.
    EXPECT_TRUE(inst.files("RP").empty());
    Files smf = inst.files("MAIL/SND");
    ASSERT_EQ(smf.size(), 1u);
    EXPECT_TRUE(is_message_name(smf[0])) << smf[0];
    Files parcels = inst.files("MAIL/PARCEL");
    ASSERT_EQ(parcels.size(), 2u);

    std::string text = inst.read("MAIL/SND/" + smf[0]);
    auto h = smf_headers(text);
    // The Attachment header lists the parcel files by their new names, in the order of the note's
    // attachments. The name and date headers run in the same order, so the three lists can be read
    // side by side.
    std::string listed = h.find("Attachment")->second;
    std::string first = listed.substr(0, listed.find(','));
    std::string second = listed.substr(listed.find(',') + 1);
    EXPECT_EQ(inst.read("MAIL/PARCEL/" + first), "first file bytes");
    EXPECT_EQ(inst.read("MAIL/PARCEL/" + second), std::string(3000, '\x7F'));
    EXPECT_EQ(h.find("Attachment-name")->second, "REPORT.DOC,DATA.BIN");
    // The July date carries the same -0300 as the January one: the zone does not shift in summer.
    EXPECT_EQ(h.find("Attachment-date")->second,
              "12-Jan-1993 14:05:08 -0300,04-Jul-2001 09:00:00 -0300");
    // the copies carry the entries' dates
    auto copy = dos::open(inst.dir().dos("MAIL/PARCEL/" + first), dos::kRead);
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(*copy->time(), dos::pack_time(1993, 1, 12, 14, 5, 8));
}

// Messages take their names when their batch is committed, each drawn
// afresh and taken as written: with the same draws, a name standing in the
// send queue is passed over for the next one; one standing in another case
// is left beside it.
TEST(Indrop1, AMessageNameStandingInTheSendQueueIsPassedOver) {
    // A fixed seed makes each run draw the same names in the same order, so the first run tells
    // what the later ones will draw.
    const std::vector<std::string> seed = {"QB_SEED=7"};
    Files drawn;
    {
        Installation inst;
        inst.put_note("DAAAAAAA.QBI", plain_note());
        inst.put_note("DAAAAAAB.QBI", plain_note());
        ASSERT_EQ(inst.run("", seed).exit_code, 0);
        // The list is sorted, so drawn[0] need not be the name drawn first. The checks below hold
        // either way.
        drawn = inst.files("MAIL/SND");
        ASSERT_EQ(drawn.size(), 2u);
    }
    for (bool other_case : {false, true}) {
        const std::string taken = drawn[0];
        const std::string planted = other_case ? dos::to_lower(taken) : taken;
        Installation inst;
        inst.dir().put("MAIL/SND/" + planted, "another message");
        inst.put_note("DAAAAAAA.QBI", plain_note());
        inst.put_note("DAAAAAAB.QBI", plain_note());
        RunResult r = inst.run("", seed);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(inst.read("MAIL/SND/" + planted), "another message");
        Files now = inst.files("MAIL/SND");
        // With the planted file taken out, only this run's messages are counted.
        now.erase(std::remove(now.begin(), now.end(), planted), now.end());
        EXPECT_EQ(now.size(), 2u) << other_case;
        // If the draws are A, B, C and A is planted, the notes get B and C, so A must be missing.
        // Planted in small letters it blocks nothing, and A is used as well. This needs a host
        // file system that tells the cases apart.
        EXPECT_EQ(std::count(now.begin(), now.end(), taken), other_case ? 1 : 0) << other_case;
        // The other name of the first run is free in both rounds, so it must be used again.
        EXPECT_EQ(std::count(now.begin(), now.end(), drawn[1]), 1) << other_case;
    }
}

TEST(Indrop1, HeadersInOrderWithWriteCodes) {
    Installation inst;
    // The 0xD4 byte is a line break inside the body record and comes out as CR LF.
    NoteSpec note = plain_note("Line one\xD4Line two");
    // Inserted before the one at the front, which would shift the position.
    note.records.insert(note.records.begin() + 3, text(45, "BOB @ HQ"));
    note.records.insert(note.records.begin(), text(50, "conv-1234"));
    inst.put_note("DAAAAAAA.QBI", note);
    // The fixed clock gives the Date line below a known value.
    ASSERT_EQ(inst.run("/71", {"QB_CLOCK=2026-12-30 15:45:00"}).exit_code, 0);
    std::string smf = inst.read("MAIL/SND/" + inst.files("MAIL/SND")[0]);
    std::vector<std::string> lines = smf_lines(smf);
    // The comparison below takes the first 15 lines, so a shorter message has to stop the test
    // here.
    ASSERT_GE(lines.size(), 15u) << smf;
    std::vector<std::string> want = {
        "SMF-71",
        "230Sender: UNKNOWN @UNKNOWN(JOE @ SALES)",
        "From: UNKNOWN @UNKNOWN(JOE @ SALES)",
        "To: UNKNOWN @UNKNOWN(ANN @ HQ)",
        "Copies-to: UNKNOWN @UNKNOWN(BOB @ HQ)",
        "242Send-to: ANN @ HQ",
        " ,BOB @ HQ",
        "Date: 30-Dec-26 15:45:00 -0300",
        "Subject: Greetings",
        "Conversation-id: conv-1234",
        "000Importance: normal",
        "200MCB-options: NNYNANAYA",
        "220MCB-type: 0",
        "200o-qb-formtype: n, w",
        "200o-qb-body: 1, 1",
    };
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 15), want);
    EXPECT_EQ(smf_body(smf), "Line one\r\nLine two\r\n");
}

// Declared ahead because the next test uses it before its definition.
std::string only_message(const Installation& inst);

TEST(Indrop1, AnEmptyBodyStillEndsWithABlankLineAndOneEmptyLine) {
    Installation inst;
    inst.put_note("DAAAAAAA.QBI", plain_note(""));
    ASSERT_EQ(inst.run().exit_code, 0);
    std::string smf = only_message(inst);
    // The six bytes are the end of the last header line, the blank line and one empty body line.
    EXPECT_EQ(smf.substr(smf.size() - 6), "\r\n\r\n\r\n");
    EXPECT_EQ(smf_body(smf), "\r\n");
}

// A count other than one is reported without ending the test; with no message the result is empty.
std::string only_message(const Installation& inst) {
    Files smf = inst.files("MAIL/SND");
    EXPECT_EQ(smf.size(), 1u);
    return smf.empty() ? "" : inst.read("MAIL/SND/" + smf[0]);
}

TEST(Indrop1, VersionLineFollowsTheSevenSwitch) {
    // Without a switch the version is 70; only /71 changes it.
    for (auto [sw, line] : {std::pair{"/71", "SMF-71"}, {"/70", "SMF-70"}, {"", "SMF-70"}}) {
        Installation inst;
        inst.put_note("DAAAAAAA.QBI", plain_note());
        ASSERT_EQ(inst.run(sw).exit_code, 0);
        EXPECT_EQ(smf_lines(only_message(inst))[0], line) << sw;
    }
}

TEST(Indrop1, AReportNoteIsLowImportanceWithItsMcbType) {
    // The type depends on the version too: kind 2 goes out as 2 in an SMF-71 message but as 1 in
    // an SMF-70 one.
    for (auto [sw, type] : {std::pair{"/71", "2"}, {"", "1"}}) {
        Installation inst;
        // The kind comes from the file name, not from the contents: the same plain note under a
        // name with D has type 0.
        inst.put_note("CAAAAAAA.QBI", plain_note());  // first letter C: kind 2
        ASSERT_EQ(inst.run(sw).exit_code, 0);
        auto h = smf_headers(only_message(inst));
        EXPECT_EQ(h.find("Importance")->second, "low");
        EXPECT_EQ(h.find("MCB-type")->second, type);
    }
}

TEST(Indrop1, FlagsDriveImportanceOptionsAndBlindCopies) {
    Installation inst;
    NoteSpec note = plain_note();
    note.flags = 0x80 | 0x100;
    note.records.insert(note.records.begin(), text(46, "SECRET @ HQ"));
    // The letter C alone would give low importance, so "high" below shows that the flag goes
    // before the kind.
    inst.put_note("CAAAAAAA.QBI", note);
    ASSERT_EQ(inst.run("/E").exit_code, 0);
    std::string smf = only_message(inst);
    auto h = smf_headers(smf);
    EXPECT_EQ(h.find("Importance")->second, "high");
    EXPECT_EQ(h.find("MCB-options")->second, "NYYNAYAYA");
    EXPECT_EQ(h.find("o-qb-bcc")->second, "x");
    // the blind copies are the envelope and stand nowhere else
    EXPECT_EQ(h.find("Send-to")->second, "SECRET @ HQ");
    // "Send-to: SECRET @ HQ" is 20 characters long, so the search starts right after that value.
    EXPECT_EQ(smf.find("SECRET", smf.find("Send-to") + 20), std::string::npos);
    // /E selects the European zone, +0000 instead of -0300.
    EXPECT_NE(h.find("Date")->second.find("+0000"), std::string::npos);
}

TEST(Indrop1, SendToListsEachRecipientOnALineOfItsOwn) {
    Installation inst;
    NoteSpec note = plain_note();
    // ANN stands here twice but must be sent to once.
    note.records[1] = text(3, "ANN @ HQ, BOB @ HQ, CAROL @ FIELD, ANN @ HQ");
    inst.put_note("DAAAAAAA.QBI", note);
    ASSERT_EQ(inst.run().exit_code, 0);
    std::vector<std::string> lines = smf_lines(only_message(inst));
    auto at = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("242Send-to: ", 0) == 0; });
    ASSERT_NE(at, lines.end());
    Files got(at, at + 3);
    // The order of the recipients is left open, so the two continuation lines are sorted. The
    // first line is left out of the sort because it carries the header name.
    std::sort(got.begin() + 1, got.end());
    EXPECT_TRUE(got[0] == "242Send-to: ANN @ HQ" || got[0] == "242Send-to: BOB @ HQ" ||
                got[0] == "242Send-to: CAROL @ FIELD")
        << got[0];
    // 12 is the length of "242Send-to: " and 2 that of the " ," before each continuation.
    Files all = {got[0].substr(12), got[1].substr(2), got[2].substr(2)};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (Files{"ANN @ HQ", "BOB @ HQ", "CAROL @ FIELD"}));
    EXPECT_EQ(got[1].substr(0, 2), " ,");
    EXPECT_EQ(got[2].substr(0, 2), " ,");
    // A fourth recipient line would mean that the repeated ANN was not dropped.
    EXPECT_NE(at[3].substr(0, 2), " ,");
}

TEST(Indrop1, KeepInputsWithN) {
    Installation inst;
    inst.put_note("DAAAAAAA.QBI", plain_note());
    NoteSpec bad = plain_note();
    // No class has this form letter, so the second note fails.
    bad.form_letter = '1';
    inst.put_note("DBBBBBBB.QBI", bad);
    ASSERT_EQ(inst.run("/N").exit_code, 0);
    // With /N the sent note is not deleted and the failed one does not get its B-code name.
    EXPECT_EQ(inst.files("RP"), (Files{"DAAAAAAA.QBI", "DBBBBBBB.QBI"}));
    EXPECT_EQ(inst.files("MAIL/SND").size(), 1u);
    ASSERT_EQ(inst.run("/N").exit_code, 0);
    // Because the input stayed, the second run translates it again and adds another message.
    EXPECT_EQ(inst.files("MAIL/SND").size(), 2u);
}

// A note that fails leaves only its B-code name behind.
void expect_failed_alone(const Installation& inst, const std::string& b_name) {
    EXPECT_EQ(inst.files("RP"), Files{b_name});
    EXPECT_TRUE(inst.files("MAIL/SND").empty());
    EXPECT_TRUE(inst.files("MAIL/PARCEL").empty());
}

// The attachments are one byte each, so it is their number, not their size, that a test puts to
// the limit.
NoteSpec with_attachments(std::size_t n) {
    NoteSpec note = plain_note();
    for (std::size_t i = 0; i < n; ++i) {
        note.attachments.push_back(
            {"F" + std::to_string(i), "x", dos::pack_time(2000, 1, 1, 0, 0, 0)});
    }
    return note;
}

TEST(Indrop1, TranslationErrorsBecomeTheBCode) {
    // Takes all records of the given types out of a plain note, to show which error a missing
    // record gives.
    auto without = [](std::initializer_list<std::uint8_t> types) {
        NoteSpec n = plain_note();
        std::erase_if(n.records, [types](const RecordSpec& r) {
            return std::find(types.begin(), types.end(), r.type) != types.end();
        });
        return n;
    };
    NoteSpec bad_letter = plain_note();
    bad_letter.form_letter = '#';
    NoteSpec no_recipient = plain_note();
    // A To record without a name is another error than no To record at all: B62 here, B4E there.
    no_recipient.records[1] = text(3, "");
    NoteSpec long_body = plain_note(std::string(9000, 'w'));
    struct Case {
        const char* what;
        std::string name;
        NoteSpec note;
        const char* b_name;
    } cases[] = {
        {"form letter without class", "DAAAAAAA.QBI", bad_letter, "DAAAAAAA.B11"},
        {"no From", "DAAAAAAA.QBI", without({1}), "DAAAAAAA.B54"},
        {"no To", "DAAAAAAA.QBI", without({3}), "DAAAAAAA.B4E"},
        {"no form name", "DAAAAAAA.QBI", without({8}), "DAAAAAAA.B56"},
        // headers go out in their order, so the missing From is met first
        {"no From and no form name", "DAAAAAAA.QBI", without({1, 8}), "DAAAAAAA.B54"},
        {"no recipient", "ABCDEFGH.QBI", no_recipient, "ABCDEFGH.B62"},
        {"body too large", "DAAAAAAA.QBI", long_body, "DAAAAAAA.B29"},
        {"66 attachments", "DAAAAAAA.QBI", with_attachments(66), "DAAAAAAA.B37"},
        {"name not eight letters", "SHORT.QBI", plain_note(), "SHORT.B39"},
    };
    for (const Case& c : cases) {
        // A fresh installation for each case, since most use the same note name.
        Installation inst;
        inst.put_note(c.name, c.note);
        ASSERT_EQ(inst.run().exit_code, 0) << c.what;
        expect_failed_alone(inst, c.b_name);
    }
}

TEST(Indrop1, SixtyFiveAttachmentsPass) {
    Installation inst;
    // The largest number that passes; with 66 the note fails as a whole and no parcel file stays.
    inst.put_note("DAAAAAAA.QBI", with_attachments(65));
    ASSERT_EQ(inst.run().exit_code, 0);
    EXPECT_EQ(inst.files("MAIL/PARCEL").size(), 65u);
    EXPECT_TRUE(inst.files("RP").empty());
}

TEST(Indrop1, CatalogFaults) {
    struct Case {
        const char* what;
        std::string catalog;
        const char* b_name;
    } cases[] = {
        {"no template for the class", catalog_bytes({0x1041}), "DAAAAAAA.B36"},
        {"template without form name", catalog_bytes(all_outbound_classes(), ""), "DAAAAAAA.B56"},
    };
    for (const Case& c : cases) {
        Installation inst;
        inst.put_catalog(c.catalog);
        inst.put_note("DAAAAAAA.QBI", plain_note());
        ASSERT_EQ(inst.run().exit_code, 0) << c.what;
        expect_failed_alone(inst, c.b_name);
    }
    // The template is chosen before a record is read.
    Installation cut;
    cut.put_catalog(catalog_bytes({0x1041}));
    std::string bytes = note_bytes(plain_note());
    // The file lacks its last 8 bytes, so reading it to the end would fail too; B36 shows that the
    // template error comes first.
    cut.dir().put("RP/DAAAAAAA.QBI", bytes.substr(0, bytes.size() - 8));
    ASSERT_EQ(cut.run().exit_code, 0);
    expect_failed_alone(cut, "DAAAAAAA.B36");

    Installation none;
    std::filesystem::remove(none.dir().host() + "/prog/TEMPLATE.CAT");
    none.put_note("DAAAAAAA.QBI", plain_note());
    // Even a missing catalog fails just the note, and the run still ends with 0.
    ASSERT_EQ(none.run().exit_code, 0);
    expect_failed_alone(none, "DAAAAAAA.B0F");
}

// Three notes (one with two attachments, one that fails) whose run meets a
// full disk at its N-th write or flush, for every N the run has: the run
// stops with exit 2 and a line naming the disk, no good note is set aside,
// and a run with room again sends each note exactly once, with only the
// parcel files its messages name. So too when the run stops at a note's
// deletion, after its messages are named.
TEST(Indrop1, AFullDiskStopsTheRunAndTheNextRunSendsEachNoteOnce) {
    NoteSpec bad = plain_note();
    bad.form_letter = '#';
    auto fill = [&](const Installation& inst) {
        // The note that fails stands between two good ones, so a stop can fall before, during or
        // after its renaming.
        inst.put_note("DAAAAAAA.QBI", with_attachments(2));
        inst.put_note("DBBBBBBB.QBI", bad);
        inst.put_note("DCCCCCCC.QBI", plain_note());
    };
    for (const char* op : {"write", "flush", "delete"}) {
        const bool full_disk = std::string_view(op) != "delete";
        bool reached_the_end = false;
        // Each round moves the fault one operation further. When the run ends with 0, n has passed
        // its last such operation and each stopping point has been tried; 200 only keeps the loop
        // from running for ever.
        for (int n = 1; n < 200 && !reached_the_end; ++n) {
            Installation inst;
            fill(inst);
            // Gives for example "QB_FAULT=write=3" or "QB_FAULT=delete=1~.QBI"; the part after ~
            // narrows the count to note files, so that other deletions do not use it up.
            std::string fault = std::string("QB_FAULT=") + op + "=" + std::to_string(n) +
                                (full_disk ? "" : "~.QBI");
            RunResult r = inst.run("", {fault});
            if (r.exit_code == 0) {
                reached_the_end = true;
            } else if (!full_disk) {
                // A second run without the fault finishes the work. The stopped run's own exit
                // code and output are checked only for the full disk.
                ASSERT_EQ(inst.run().exit_code, 0) << fault;
            } else {
                EXPECT_EQ(r.exit_code, 2) << fault << r.output;
                EXPECT_NE(r.output.find("Run stopped: disk full on C:"), std::string::npos)
                    << fault << r.output;
                // At the stop a good note must still have its own name, since a B-code would keep
                // the next run from taking it up. The bad one may have been renamed already.
                for (const std::string& f : inst.files("RP"))
                    EXPECT_TRUE(f.ends_with(".QBI") || f == "DBBBBBBB.B11") << fault << ": " << f;
                ASSERT_EQ(inst.run().exit_code, 0) << fault;
            }
            // From here on the state must be the same for each n, whether the run went through at
            // once or was stopped and run again.
            EXPECT_EQ(inst.files("RP"), Files{"DBBBBBBB.B11"}) << fault;
            Files snd = inst.files("MAIL/SND");
            // One message for each good note: three would mean one sent twice, one would mean one
            // lost.
            ASSERT_EQ(snd.size(), 2u) << fault;
            Files named;
            for (const std::string& m : snd) {
                EXPECT_TRUE(is_message_name(m)) << fault << ": " << m;
                auto h = smf_headers(inst.read("MAIL/SND/" + m));
                auto a = h.find("Attachment");
                // The note without attachments has no such header.
                if (a == h.end()) continue;
                // Splits at the commas: in "AAAA,BBBB" the first name ends at 4, the second starts
                // at 5 and ends at the size, 9, and at = 10 ends the loop.
                for (std::size_t at = 0, comma; at <= a->second.size(); at = comma + 1) {
                    comma = a->second.find(',', at);
                    if (comma == std::string::npos) comma = a->second.size();
                    named.push_back(a->second.substr(at, comma - at));
                }
            }
            std::sort(named.begin(), named.end());
            // Equal lists mean that no parcel file is left without a message and that no message
            // names a missing one.
            EXPECT_EQ(inst.files("MAIL/PARCEL"), named) << fault;
            EXPECT_EQ(named.size(), 2u) << fault;
        }
        // Without this the test would pass even if the loop gave up at 200 with stopping points
        // untried.
        EXPECT_TRUE(reached_the_end) << op;
    }
}

// A run stopped after its note went but before its journal did: a note the
// user writes next under the same name is a new one, translated, not taken
// for the one the journal names.
TEST(Indrop1, ANewNoteUnderANameALeftJournalHoldsIsTranslated) {
    Installation inst;
    inst.put_note("DAAAAAAA.QBI", plain_note());
    // With no journal at its start, the run's first delete of one is its batch's.
    RunResult r = inst.run("", {"QB_FAULT=delete=1~BATCH.JNL"});
    EXPECT_NE(r.exit_code, 0) << r.output;
    // The note is gone and its message named, but the journal that tells of both is still there.
    ASSERT_EQ(inst.files("RP"), Files{"BATCH.JNL"});
    ASSERT_EQ(inst.files("MAIL/SND").size(), 1u);
    // The new note has the same name and the same bytes as the one sent, so neither can be what
    // tells them apart.
    inst.put_note("DAAAAAAA.QBI", plain_note());
    ASSERT_EQ(inst.run().exit_code, 0);
    EXPECT_TRUE(inst.files("RP").empty());
    // A note taken for the old one would have been deleted without a second message.
    EXPECT_EQ(inst.files("MAIL/SND").size(), 2u);
}

TEST(Indrop1, ATakenNameIsDrawnAgain) {
    // The same seed draws the same first name: a file already under it stays
    // as it was and the message takes the next name drawn.
    Files first;
    {
        Installation inst;
        inst.put_note("DAAAAAAA.QBI", plain_note());
        ASSERT_EQ(inst.run("", {"QB_SEED=41"}).exit_code, 0);
        first = inst.files("MAIL/SND");
        ASSERT_EQ(first.size(), 1u);
    }
    Installation inst;
    inst.put_note("DAAAAAAA.QBI", plain_note());
    inst.dir().put("MAIL/SND/" + first[0], "taken");
    ASSERT_EQ(inst.run("", {"QB_SEED=41"}).exit_code, 0);
    // A taken name is no error of the note: it is sent in this same run.
    EXPECT_TRUE(inst.files("RP").empty());
    EXPECT_EQ(inst.read("MAIL/SND/" + first[0]), "taken");
    Files snd = inst.files("MAIL/SND");
    ASSERT_EQ(snd.size(), 2u);
    // The file put there passes too, as its name was one drawn for a message.
    for (const std::string& m : snd) EXPECT_TRUE(is_message_name(m)) << m;
}

TEST(Indrop1, AMessageThatCannotBeNamedLeavesNothingBehind) {
    // The message's rename refused at the commit, after its parcel files
    // took their names: the run stops with the note kept, and neither the
    // temporary nor the parcel files stay.
    Installation inst;
    inst.put_note("DAAAAAAA.QBI", with_attachments(2));
    // OU0 picks out the message temporaries, so the renames of the parcel files are not the ones
    // refused.
    RunResult r = inst.run("", {"QB_FAULT=rename=1+~OU0"});
    EXPECT_NE(r.exit_code, 0) << r.output;
    EXPECT_EQ(inst.files("RP"), Files{"DAAAAAAA.QBI"});
    EXPECT_TRUE(inst.files("MAIL/SND").empty());
    EXPECT_TRUE(inst.files("MAIL/PARCEL").empty());
    // Without the fault the kept note goes out whole, once and with both its parcel files.
    ASSERT_EQ(inst.run().exit_code, 0);
    EXPECT_TRUE(inst.files("RP").empty());
    EXPECT_EQ(inst.files("MAIL/SND").size(), 1u);
    EXPECT_EQ(inst.files("MAIL/PARCEL").size(), 2u);
}

TEST(Indrop1, ANoteThatCannotBeReadFailsAlone) {
    Installation inst;
    std::string good = note_bytes(plain_note());
    // The lengths run from an empty file to one that lacks only its last byte. The length also
    // picks the letter in the file name: 3 gives DDDDDDDD.QBI and 10 gives DKKKKKKK.QBI.
    for (std::size_t cut : {0ul, 3ul, 10ul, 20ul, good.size() - 1}) {
        inst.dir().put("RP/D" + std::string(7, static_cast<char>('A' + cut % 26)) + ".QBI",
                       good.substr(0, cut));
    }
    ASSERT_EQ(inst.run().exit_code, 0);
    // Position 9 is the first letter after the dot: B for a failed note, Q for one left as it was.
    for (const std::string& f : inst.files("RP")) EXPECT_EQ(f.substr(9, 1), "B") << f;
    EXPECT_TRUE(inst.files("MAIL/SND").empty());
}

// More notes than the 16-bit note generator has names for in one run.
TEST(Indrop1, SixThousandNotesAllGetNames) {
    Installation inst;
    std::string bytes = note_bytes(plain_note());
    for (std::size_t i = 0; i < 6000; ++i) {
        std::string name = "D";
        // Writes i in base 26, lowest digit first: 27 gives B, B and five A, so DBBAAAAA. Seven
        // letters allow far more than 6000 different names.
        for (std::size_t k = 0, v = i; k < 7; ++k, v /= 26) name += static_cast<char>('A' + v % 26);
        inst.dir().put("RP/" + name + ".QBI", bytes);
    }
    ASSERT_EQ(inst.run().exit_code, 0);
    EXPECT_TRUE(inst.files("RP").empty());
    // One message for each note, so no name was given out twice and none overwrote another.
    EXPECT_EQ(inst.files("MAIL/SND").size(), 6000u);
}

TEST(Indrop1, GroupsInSendToAreExpandedToTheirMembers) {
    Installation inst(true);  // the sample book
    NoteSpec note = plain_note();
    note.records[0] = text(1, "Joe Smith");
    note.records[1] = text(3, "Sales Team, Bob Able");
    note.records[4] = text(8, "Memo");
    inst.put_note("DAAAAAAA.QBI", note);
    ASSERT_EQ(inst.run().exit_code, 0);
    std::vector<std::string> smf = inst.files("MAIL/SND");
    // On failure the outbound directory is printed, where a B-code tells the error.
    ASSERT_EQ(smf.size(), 1u) << ::testing::PrintToString(inst.files("RP"));
    auto h = smf_headers(inst.read("MAIL/SND/" + smf[0]));
    // The book knows this name, so its address and full name replace the UNKNOWN form of an empty
    // book.
    EXPECT_EQ(h.find("From")->second, "JOE @ SALES (Joe Smith)");
    // Joe and Ann are the group's ordinary members; its member group
    // Everyone is not expanded further.
    std::string send_to = h.find("Send-to")->second;
    for (const char* who :
         {"JOE @ SALES (Joe Smith)", "ANN @ SALES (Ann Zed)", "BOB @ ADMIN (Bob Able)"}) {
        EXPECT_NE(send_to.find(who), std::string::npos) << who << " in " << send_to;
    }
    EXPECT_EQ(send_to.find("ALL @ SALES"), std::string::npos) << send_to;
    // Two commas are three recipients: two members of the group and Bob, who is named directly.
    EXPECT_EQ(std::count(send_to.begin(), send_to.end(), ','), 2) << send_to;
}

// A name no book search finds still goes out in Send-to, last, so that the
// router fails it and the sender hears of it; with nothing else to send to,
// the note fails with 98.
TEST(Indrop1, ANameTheBookCannotFindReachesSendTo) {
    struct Case {
        const char* to;
        std::vector<std::string> send_to;  // empty: the note fails
    } cases[] = {
        {"Nobody Here, Bob Able", {"BOB @ ADMIN (Bob Able)", "UNKNOWN @ SALES (Nobody Here)"}},
        {"Pat O'Brien, Bob Able, Nobody Here, Nobody  Here",
         {"BOB @ ADMIN (Bob Able)", "UNKNOWN @ SALES (Pat O'Brien)",
          "UNKNOWN @ SALES (Nobody Here)"}},
        {"Nobody Here", {}},
    };
    for (const Case& c : cases) {
        Installation inst(true);
        NoteSpec note = plain_note();
        note.records[0] = text(1, "Joe Smith");
        note.records[1] = text(3, c.to);
        note.records[4] = text(8, "Memo");
        inst.put_note("DAAAAAAA.QBI", note);
        ASSERT_EQ(inst.run().exit_code, 0) << c.to;
        if (c.send_to.empty()) {
            // 62 is 98 in hexadecimal.
            expect_failed_alone(inst, "DAAAAAAA.B62");
            continue;
        }
        std::vector<std::string> lines = smf_lines(only_message(inst));
        auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.rfind("242Send-to: ", 0) == 0;
        });
        ASSERT_NE(at, lines.end()) << c.to;
        // Here the order counts, so the lines are gathered as they stand and are not sorted.
        std::vector<std::string> got = {at->substr(12)};
        while (++at != lines.end() && at->rfind(" ,", 0) == 0) got.push_back(at->substr(2));
        EXPECT_EQ(got, c.send_to) << c.to;
    }
}

// What a killed run left: message temporaries (of this version and the
// fixed name of earlier ones) naming parcel files that had taken their
// names, and parcel files still under their temporary names. The next run
// removes them, and nothing a message in the queue names.
TEST(Indrop1, LeftoversOfAKilledRunAreRemoved) {
    Installation inst;
    // The attachment list goes on in a second line, so both lines must be read to find 0A1B2C3E as
    // well.
    inst.dir().put("MAIL/SND/OUTGOING.TMP",
                   "SMF-70\r\nFrom: A @ B\r\nAttachment: 0A1B2C3D,\r\n 0A1B2C3E\r\n\r\nbody\r\n");
    inst.dir().put("MAIL/SND/OU000007.TMP", "SMF-70\r\nAttachment: 0A1B2C3F\r\n\r\nbody\r\n");
    // An eight-letter name marks a finished message, so both it and the parcel file it names must
    // stay.
    inst.dir().put("MAIL/SND/WAITINGX", "SMF-70\r\nAttachment: 0000FFFF\r\n\r\n");
    // DEADBEEF.TMP is eight hexadecimal digits with the temporary extension and goes; OTHER.TMP is
    // not of that form and stays, though no message names it.
    for (const char* p :
         {"0A1B2C3D", "0A1B2C3E", "0A1B2C3F", "DEADBEEF.TMP", "0000FFFF", "OTHER.TMP"})
        inst.dir().put(std::string("MAIL/PARCEL/") + p, p);
    inst.put_note("DAAAAAAA.QBI", with_attachments(1));
    ASSERT_EQ(inst.run().exit_code, 0);
    Files parcels = inst.files("MAIL/PARCEL");
    // Two kept files and the new note's one attachment; the other four are gone.
    ASSERT_EQ(parcels.size(), 3u) << ::testing::PrintToString(parcels);
    for (const char* kept : {"0000FFFF", "OTHER.TMP"})
        EXPECT_EQ(std::count(parcels.begin(), parcels.end(), kept), 1) << kept;
    Files snd = inst.files("MAIL/SND");
    // The waiting message and the new one, so both temporaries are gone.
    EXPECT_EQ(snd.size(), 2u) << ::testing::PrintToString(snd);
    EXPECT_EQ(std::count(snd.begin(), snd.end(), "WAITINGX"), 1);
}

}  // namespace
}  // namespace qb::outbound::testing
