/*
 * Runs the qbnote command as a separate process and checks the notes it builds and the text it
 * prints. The fixture builds one note in a scratch directory and keeps the path the command
 * printed; its tests read that note back through NoteReader or hand the path to further qbnote
 * runs. Text tests build their own note from code page 437 bytes and compare what is shown under
 * different locales. Building has to come first, since the later steps work from the printed path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "core/files.h"
#include "core/note.h"
#include "core/note_name.h"
#include "core/smf_reader.h"
#include "core/tests/data_tools.h"
#include "platform/dos/path.h"

namespace qb::core {
namespace {

using testing::ScratchDir;

// Standard output of a command.
std::string output_of(const std::string& command) {
    // Stays empty when the command cannot be started, so callers see a failed start as missing
    // text. Standard error is not captured, and the exit status from pclose is dropped; a test
    // that needs the status uses run_command.
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) return out;
    // The loop ends when fread returns 0, at the end of output or on an error. Appending by count
    // keeps NUL bytes in the output.
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    ::pclose(p);
    return out;
}

class NoteTool : public ::testing::Test {
  protected:
    void SetUp() override {
        // The body mixes a CR LF line end, a tab and plain LF line ends, so the tests below cover
        // both kinds of line end with one note.
        dir_.put("body.txt", "Hello Joe,\r\n\tindented\nBye\n");
        dir_.put("report.txt", "attachment-data");
        // The build target is this directory rather than a file, so the command picks the note's
        // file name and the tests learn it from the printed path.
        std::filesystem::create_directory(dir_.host() + "/RP");
        note_ =
            output_of(testing::tool("qbnote") + " build " + dir_.host() +
                      "/RP --from 'Bob Able' --to 'Joe Smith, Ann Zed' --cc 'Sales Team' --bcc Boss"
                      " --subject Quarterly --text " +
                      dir_.host() + "/body.txt --attach " + dir_.host() +
                      "/report.txt --narrow --letter P --high");
        while (!note_.empty() && note_.back() == '\n') note_.pop_back();
    }
    ScratchDir dir_;
    std::string note_;
};

TEST_F(NoteTool, BuildsAnOutgoingNoteTheTranslatorsCanRead) {
    std::string name = std::filesystem::path(note_).filename().string();
    // Stops the test here if the build printed nothing, before an empty path is opened. Twelve
    // characters are a full 8.3 name: eight, the dot and three.
    ASSERT_EQ(name.size(), 12u) << note_;
    EXPECT_EQ(kind_of_note_name(name), kKindOrdinary);
    File f = open_read(dos::dos_path_of_host(note_));
    ReadCache cache;
    MessageStatus status;
    NoteReader reader(cache, f, status);
    // Collects copies of what scan_note reports through its callbacks, so that the checks can run
    // after the scan and look at the records by index.
    struct Seen : NoteVisitor {
        std::vector<AttachmentHeader> attachments;
        NoteBlock block;
        std::vector<Record> records;
        void attachment(const AttachmentHeader& a, std::uint64_t) override {
            attachments.push_back(a);
        }
        void note_block(const NoteBlock& b) override { block = b; }
        void record(const Record& r, std::uint64_t) override { records.push_back(r); }
    } seen;
    scan_note(reader, seen);
    cache.forget(f);
    ASSERT_EQ(seen.attachments.size(), 1u);
    EXPECT_EQ(seen.attachments[0].name, "REPORT.TXT");
    // "attachment-data" is 10 + 1 + 4 = 15 bytes.
    EXPECT_EQ(seen.attachments[0].length, 15u);
    EXPECT_EQ(seen.block.width_code(), 1);
    EXPECT_EQ(seen.block.form_letter(), 'P');
    // An exact comparison: both bits must be set and no others.
    EXPECT_EQ(seen.block.flags(), 0x80u | 0x10u);
    std::vector<int> types;
    for (const Record& r : seen.records) types.push_back(r.header.type);
    // The order of the records is checked as well as their types. The indexes used below depend on
    // it: 1 is type 3, 5 is type 8 and 7 is type 11.
    EXPECT_EQ(types, (std::vector<int>{1, 3, 45, 46, 6, 8, 9, 11, 12}));
    EXPECT_EQ(seen.records[1].text(), "Joe Smith, Ann Zed");
    EXPECT_EQ(seen.records[5].text(), "Memo");
    // CR LF and a lone LF each become one 0xD4, and the tab becomes 0xD5. The literal is split
    // before "Bye" because B is a hex digit and would be taken into the escape.
    EXPECT_EQ(seen.records[7].text(), std::string("Hello Joe,\xD4\xD5indented\xD4"
                                                  "Bye\xD4"));
}

TEST_F(NoteTool, ShowsTheNoteAsItsReaderSeesIt) {
    std::string shown = output_of(testing::tool("qbnote") + " show " + note_);
    // Each piece is searched for on its own, so the order of the header lines is not checked. The
    // last piece shows the stored line ends and tab turned back into plain ones.
    for (const char* line :
         {"From: Bob Able\n", "To: Joe Smith, Ann Zed\n", "Copies: Sales Team\n", "Blind: Boss\n",
          "Subject: Quarterly\n", "Form: Memo\n", "Attachment: REPORT.TXT (15 bytes)\n",
          "----\nHello Joe,\n\tindented\nBye\n"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\nin:\n" << shown;
}

// Code page 437 text reaches the terminal in the character set its locale
// names, or as stored; a control character never reaches it raw.
TEST(NoteToolText, ShownInTheTerminalsCharacterSetWithControlsEscaped) {
    ScratchDir dir;
    dir.put("body.txt", "Caf\x82 \xC9\xCD\xBB\n\x1B[2J\x1B]0;owned\x07 done\n");
    std::string note =
        output_of(testing::tool("qbnote") + " build " + dir.host() +
                  "/N.QBI --from Bob --to Joe --subject 'R\x82sum\x82\x1B[H' --text " + dir.host() +
                  "/body.txt");
    while (!note.empty() && note.back() == '\n') note.pop_back();
    // 0x82 becomes a two-byte UTF-8 sequence and each box-drawing byte a three-byte one, while
    // 0x1B is written as ^[ and 0x07 as ^G.
    const std::string utf8 =
        "Subject: R\xC3\xA9sum\xC3\xA9^[[H\n"
        "----\nCaf\xC3\xA9 \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97\n"
        "^[[2J^[]0;owned^G done\n";
    const std::string stored =
        "Subject: R\x82sum\x82^[[H\n"
        "----\nCaf\x82 \xC9\xCD\xBB\n^[[2J^[]0;owned^G done\n";
    // The third case shows that --raw keeps the stored bytes even in a UTF-8 locale, yet still
    // escapes the control characters.
    struct Case {
        const char* locale;
        const char* show;
        const std::string& want;
    } cases[] = {
        {"C.UTF-8", "show", utf8},
        {"C", "show", stored},
        {"C.UTF-8", "show --raw", stored},
    };
    for (const Case& c : cases) {
        // The assignment before the command sets the locale for that one run and leaves the test
        // process alone.
        const std::string shown = output_of(std::string("LC_ALL=") + c.locale + " " +
                                            testing::tool("qbnote") + " " + c.show + " " + note);
        // The wanted text is split in two because the output may have other lines between the
        // subject and the "----" rule.
        const std::string subject = c.want.substr(0, c.want.find('\n') + 1);
        const std::string text = c.want.substr(c.want.find("----"));
        EXPECT_NE(shown.find(subject), std::string::npos) << c.locale << " " << c.show << shown;
        EXPECT_NE(shown.find(text), std::string::npos) << c.locale << " " << c.show << shown;
        EXPECT_EQ(shown.find('\x1B'), std::string::npos) << c.locale << " " << c.show;
    }
}

TEST_F(NoteTool, DumpsRecordsAndRefusesDamagedNotes) {
    std::string dumped = output_of(testing::tool("qbnote") + " dump " + note_);
    EXPECT_NE(dumped.find("attachment REPORT.TXT"), std::string::npos) << dumped;
    EXPECT_NE(dumped.find("type  11"), std::string::npos) << dumped;
    // The dump writes these bytes as visible \x escapes and includes the closing NUL, which text()
    // leaves out.
    EXPECT_NE(dumped.find("\\xD4Bye\\xD4\\x00"), std::string::npos) << dumped;
    std::string bytes = dir_.read("RP/" + std::filesystem::path(note_).filename().string());
    // Only the last five bytes are missing, so the damage lies at the very end of the note; show
    // must still exit with 1.
    dir_.put("CUT.QBI", bytes.substr(0, bytes.size() - 5));
    EXPECT_EQ(testing::run_command(testing::tool("qbnote") + " show " + dir_.host() +
                                   "/CUT.QBI 2>/dev/null"),
              1);
}

}  // namespace
}  // namespace qb::core
