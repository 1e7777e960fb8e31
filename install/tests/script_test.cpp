// The installers' script commands on files of a temporary directory.
#include "install/script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/bios/tests/station.h"
#include "platform/dos/path.h"

namespace qb::install {
namespace {

using bios::test::Station;

// Googletest builds a new fixture for each test, so files written by one test are not seen by the
// next. PATH and COMSPEC belong to the whole test process, however, which is why SetUp keeps the
// old PATH and TearDown puts it back.
class Script : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (dir().path() + ":" + QB_BIN).c_str(), 1);
        setenv("COMSPEC", (std::string(QB_BIN) + "/command").c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("COMSPEC");
    }
    const test::TempDir& dir() const { return station.dir(); }
    // The script functions take DOS paths while the directory helper works with host names, so a
    // test passes at("A.OUT") to the code under test and "A.OUT" to dir().
    std::string at(const std::string& name) const { return dos::dos_path_of_host(dir() / name); }
    // Makes a runnable DOS program out of a shell script. The host looks at the "#!" line and the
    // execute bits, not at the .EXE or .COM ending, so the chmod is needed before run() can start
    // it.
    void program(const std::string& name, const std::string& body) const {
        dir().write(name, "#!/bin/sh\n" + body + "\n");
        chmod((dir() / name).c_str(), 0755);
    }
    Station station;
    std::string saved_path_;
};

TEST_F(Script, TextFunctions) {
    // Numbers go in and out as text, and positions count from 1: the 13 characters of "CD
    // SYS:PUBLIC" put the backslash at 14, and 0 means not found. Only spaces are stripped, a tab
    // stops the stripping. middle() cuts short when fewer characters are left than asked for, and
    // a start of 0 or past the end gives an empty string. An empty operand adds as 0.
    struct Case {
        std::string got, want;
    } cases[] = {
        {upper("cd sys:Public\\quillbay \xe4"), "CD SYS:PUBLIC\\QUILLBAY \xe4"},
        {strip_leading("  \tA B  "), "\tA B  "},
        {strip_trailing("  A B \t  "), "  A B \t"},
        {position("\\QUILLBAY", "CD SYS:PUBLIC\\QUILLBAY"), "14"},
        {position("QUILLBAY", "CD SYS:PUBLIC\\quillbay"), "0"},
        {position("", "ABC"), "0"},
        {position("ABC", "AB"), "0"},
        {length(""), "0"},
        {length("FS1\\SYS:"), "8"},
        {middle("FS1\\SYS:\\FAXLINK", "5", "20"), "SYS:\\FAXLINK"},
        {middle("ABC", "1", "2"), "AB"},
        {middle("ABC", "4", "1"), ""},
        {middle("ABC", "0", "1"), ""},
        {add("12", "30"), "42"},
        {subtract("3", "5"), "-2"},
        {add("", "7"), "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    EXPECT_TRUE(equal_ignoring_case("faxLink", "FAXLINK"));
    EXPECT_FALSE(equal_ignoring_case("FAXLINK", "FAXLINKS"));
}

TEST_F(Script, LinesAreReadAtMost127CharactersAtATimeAndALastLineWithoutEndIsLost) {
    const std::string x127(127, 'X');
    struct Case {
        const char* what;
        // The raw bytes written to the file, against the strings that successive reads must
        // return. A line of 129 characters comes back as 127 and then 2, while one of exactly 127
        // does not leave an extra empty line behind it.
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"CR LF lines", "A \r\n\r\nB\r\n", {"A ", "", "B"}},
        {"a last line without a line end", "A\r\nB", {"A"}},
        {"an empty file", "", {}},
        {"a longer line continues in the next read", x127 + "YZ\r\nC\r\n", {x127, "YZ", "C"}},
        {"a line of exactly 127 characters", x127 + "\r\nC\r\n", {x127, "C"}},
        {"CR alone is dropped, LF alone ends", "A\rB\nC\n", {"AB", "C"}},
    };
    for (const auto& c : cases) {
        dir().write("IN.TXT", c.bytes);
        LineFile f(at("IN.TXT"));
        std::vector<std::string> got;
        for (std::string l; f.read(l);) got.push_back(l);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_TRUE(f.at_end());
        // The string is filled beforehand to show that a failing read empties it and does not
        // leave the previous line in place.
        std::string l = "left";
        EXPECT_FALSE(f.read(l));
        EXPECT_EQ(l, "");
    }
    // A file that cannot be opened acts like an empty one: the first read fails and the end is
    // reached at once.
    LineFile missing(at("NONE.TXT"));
    std::string l = "left";
    EXPECT_FALSE(missing.read(l));
    EXPECT_EQ(l, "");
    EXPECT_TRUE(missing.at_end());
}

TEST_F(Script, FileTestsCopiesAndDeletes) {
    dir().write("QBSERVIC.BAT", ":START\r\n");
    dir().write("A.OUT", "a");
    dir().write("B.OUT", "bb");
    dir().write("HIDDEN.FLG", "");
    ASSERT_EQ(dos::set_attributes(at("HIDDEN.FLG"), dos::kAttrHidden), dos::kOk);
    dir().write("SUB/.keep", "");
    EXPECT_TRUE(file_exists(at("qbservic.bat")));
    EXPECT_TRUE(file_exists(at("*.OUT")));
    EXPECT_FALSE(file_exists(at("HIDDEN.FLG")));  // only plain files count
    EXPECT_FALSE(file_exists(at("SUB")));
    EXPECT_FALSE(file_exists(at("NONE.*")));

    // An error would turn up as -1, which keeps it apart from a copy that matched no file and
    // returns 0.
    EXPECT_EQ(copy(at("QBSERVIC.BAT"), at("QBSERVIC.BK$")).value_or(-1), 1);
    EXPECT_EQ(dir().read("QBSERVIC.BK$"), ":START\r\n");
    EXPECT_EQ(copy(at("B.OUT"), at("QBSERVIC.BAT")).value_or(-1), 1);  // over an existing file
    EXPECT_EQ(dir().read("QBSERVIC.BAT"), "bb");
    // The star in the target takes the base name of each source, so A.OUT becomes A.bat and B.OUT
    // becomes B.bat.
    EXPECT_EQ(copy(at("*.OUT"), at("*.bat")).value_or(-1), 2);
    EXPECT_EQ(dir().read("A.bat"), "a");
    EXPECT_EQ(dir().read("QBSERVIC.BAT"), "bb");
    EXPECT_EQ(dir().read("B.bat"), "bb");
    EXPECT_EQ(copy(at("A.OUT"), at("SUB")).value_or(-1), 1);
    EXPECT_EQ(dir().read("SUB/A.OUT"), "a");
    EXPECT_EQ(copy(at("NONE.TXT"), at("X.TXT")).value_or(-1), 0);
    {
        Redirect r(dos::Output::kCreate, at("SHOWN.TXT"));
        // Both files go to the console one after the other, "a" and then "bb", and the redirection
        // catches them as "abb".
        EXPECT_EQ(copy(at("*.OUT"), "CON").value_or(-1), 2);
    }
    EXPECT_EQ(dir().read("SHOWN.TXT"), "abb");

    // Only the two files in the directory itself count; the copy in SUB is not reached by the
    // pattern.
    EXPECT_EQ(delete_files(at("*.OUT")), 2);
    EXPECT_FALSE(file_exists(at("?.OUT")));
    EXPECT_EQ(delete_files(at("*.OUT")), 0);
}

TEST_F(Script, ConsoleOutputRedirectedAroundOneStep) {
    {
        // The inner block matters: the redirection ends with the object, and the file is read only
        // after that.
        Redirect r(dos::Output::kCreate, at("OUT.TXT"));
        EXPECT_EQ(line("Checking QBSERVIC.BAT."), dos::kOk);
        EXPECT_EQ(empty_line(), dos::kOk);
        EXPECT_EQ(write("no end"), dos::kOk);
    }
    // line() and empty_line() together give the four end bytes LF CR CR LF, and write() adds none
    // of its own.
    EXPECT_EQ(dir().read("OUT.TXT"), "Checking QBSERVIC.BAT.\n\r\r\nno end");
    for (int i = 0; i < 2; ++i) {
        Redirect r(dos::Output::kAppend, at("QBSERVIC.OUT"));
        write(":START \r\n");
    }
    EXPECT_EQ(dir().read("QBSERVIC.OUT"), ":START \r\n:START \r\n");
    {
        Redirect r(dos::Output::kNul);
        write("gone");
    }
    { Redirect r(dos::Output::kCreate, at("OUT.TXT")); }  // made anew, empty
    EXPECT_EQ(dir().read("OUT.TXT"), "");

    // On the screen: ESC [2J clears it and the cursor goes home.
    write("junk on the screen\r\n");
    clear_screen();
    write("top");
    // The junk ended with a line feed, so "top" in row 0 shows that the cursor went home, and the
    // two blanks after it that the old text is gone.
    EXPECT_EQ(Station::text(0, 0, 5), "top  ");
    EXPECT_EQ(Station::text(1), std::string(80, ' '));
}

TEST_F(Script, ProgramsRunWithTheirExitCodesAndOutput) {
    program("EXIT3.EXE", "exit 3");
    program("SAY.COM", "echo \"[$*]\"");
    program("SAY.EXE", "echo exe");
    dir().write("LOOP.BAT", "@ECHO OFF\r\nEXIT3\r\n");
    EXPECT_EQ(run("EXIT3").value_or(-1), 3);
    {
        Redirect r(dos::Output::kCreate, at("OUT.TXT"));
        // A lower-case name finds SAY.COM, and the blanks around the arguments do not reach the
        // program.
        EXPECT_EQ(run("say", " mhs\\qbserve.flg ro  ").value_or(-1), 0);
        EXPECT_EQ(run("SAY", " again").value_or(-1), 0);
    }
    EXPECT_EQ(dir().read("OUT.TXT"), "[mhs\\qbserve.flg ro]\n[again]\n");  // .COM before .EXE
    {
        Redirect r(dos::Output::kAppend, at("OUT.TXT"));
        EXPECT_EQ(run("SAY.EXE").value_or(-1), 0);
    }
    EXPECT_EQ(dir().read("OUT.TXT"), "[mhs\\qbserve.flg ro]\n[again]\nexe\n");
    {
        Redirect r(dos::Output::kNul);
        EXPECT_EQ(run("SAY").value_or(-1), 0);
    }
    // Through COMSPEC: a batch file, and a name that is not found.
    EXPECT_EQ(run("LOOP.BAT").value_or(-1), 3);
    {
        Redirect r(dos::Output::kCreate, at("OUT.TXT"));
        // The command interpreter prints the message and still ends with 0, so a caller cannot
        // tell a missing program by its exit code.
        EXPECT_EQ(run("NOSUCH", " x").value_or(-1), 0);
    }
    EXPECT_EQ(dir().read("OUT.TXT"), "Bad command or file name\r\n");
    // "X:" only changes the drive; an unknown one is refused.
    EXPECT_EQ(run("C:").value_or(-1), 0);
    EXPECT_EQ(run("Q:").error(), dos::kInvalidDrive);
    // Without COMSPEC there is nothing to hand a batch file to, and run() reports an error instead
    // of an exit code.
    unsetenv("COMSPEC");
    EXPECT_EQ(run("LOOP.BAT").error(), dos::kFileNotFound);
}

}  // namespace
}  // namespace qb::install
