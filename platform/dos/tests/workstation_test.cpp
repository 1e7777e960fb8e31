/*
 * Checks the state that programs share through a workstation directory, named by QBSTATION:
 * drives, current directories and small state files. The fixture makes a fresh directory for each
 * test and reloads the state, so every test starts with its own. Some tests run the QB_SHELLPROG
 * program as a child, which prints the state it sees and then changes it; the parent compares the
 * output and its own state afterwards. Others cover output redirection, program search, file
 * replacement and updates from two processes. Environment variables and the host's current
 * directory belong to the process and are put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/file.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/dos/station.h"
#include "platform/dos/tests/fake_network.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::FakeNet;
using test::TempDir;
namespace fs = std::filesystem;

void script(const TempDir& t, const std::string& rel, const std::string& body) {
    t.write(rel, "#!/bin/sh\n" + body);
    chmod((t / rel).c_str(), 0755);
}

// A workstation directory for the test, gone afterwards with its state.
class Workstation : public ::testing::Test {
  protected:
    // The variable has to be set before the reload, which then takes up the new directory instead
    // of what was in use before.
    void SetUp() override {
        fs::create_directory(t / "station");
        setenv("QBSTATION", (t / "station").c_str(), 1);
        reload_workstation();
    }
    // Reloading without the variable drops the drives the test mapped, so they do not reach the
    // next test.
    void TearDown() override {
        unsetenv("QBSTATION");
        reload_workstation();
    }
    TempDir t;
};

TEST_F(Workstation, StateReachesTheChildAndWhatItChangesComesBack) {
    t.write("g/SUB/x", "");
    fs::create_directories(t / "g/OTHER");
    fs::create_directories(t / "g/BIN");
    fs::create_symlink(QB_SHELLPROG, t / "g/BIN/SHOW.EXE");
    ASSERT_EQ(map_drive({'G', t / "g", "\\", ""}), kOk);
    // F: has no host directory, only a server path. It is there to show that such a drive and its
    // directory reach the child as well.
    ASSERT_EQ(map_drive({'F', "", "\\RP", "FS1\\SYS:MAIL"}), kOk);
    ASSERT_EQ(change_directory("G:\\sub"), kOk);
    ASSERT_EQ(set_current_drive('G'), kOk);
    // The name has no drive, so it is looked up on G:, the current drive.
    auto r = exec_wait("\\bin\\show.exe", "cd G:\\OTHER", {Output::kCreate, "C:" + (t / "out")});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, 0);
    // The child prints before it carries out "cd", so G: still shows the directory set above. The
    // program path keeps the case it was typed in, not that of the stored SHOW.EXE.
    EXPECT_EQ(t.read("out"), "program=G:\\bin\\show.exe\ndrive=G\nF:\\RP\nG:\\sub\n");
    // The child changed G: in its own process; the parent must have taken the change over by the
    // time exec_wait returned.
    EXPECT_EQ(*current_directory('G'), "OTHER");
    // A program started afterwards, from nowhere in particular, sees it too.
    ASSERT_EQ(
        exec_wait("C:" + (t / "g/BIN/SHOW.EXE"), "drive C", {Output::kCreate, "C:" + (t / "out")})
            .error(),
        kOk);
    // Printed before "drive C" takes effect, so the drive is still G here and becomes C only in
    // the check that follows.
    EXPECT_EQ(t.read("out"), "program=" + dos_path_of_host(t / "g/BIN/SHOW.EXE") +
                                 "\ndrive=G\nF:\\RP\nG:\\OTHER\n");
    EXPECT_EQ(current_drive(), 'C');
    // Without the workstation only C: is left.
    unsetenv("QBSTATION");
    reload_workstation();
    EXPECT_FALSE(drive_exists('G'));
    EXPECT_FALSE(drive_exists('F'));
}

TEST_F(Workstation, AProgramStartedFromAServerPathKnowsThatPath) {
    FakeNet net(t / "net");
    fs::create_directories(t / "net/FS1/SYS/MHS/EXE");
    fs::copy_file(QB_SHELLPROG, t / "net/FS1/SYS/MHS/EXE/INDROP.EXE");
    register_network(&net);
    ASSERT_EQ(map_drive({'F', "", "\\", "FS1\\SYS:"}), kOk);
    // Each pair gives the path used for the start and the path the child must report. A volume
    // without a server gains FS1 and loses the backslash after the colon; a path by drive letter
    // stays as it is; the case typed is kept.
    for (const auto& [started, known] :
         {std::pair<std::string, std::string>{"FS1\\SYS:MHS\\EXE\\INDROP.EXE",
                                              "FS1\\SYS:MHS\\EXE\\INDROP.EXE"},
          {"SYS:\\MHS\\EXE\\indrop.exe", "FS1\\SYS:MHS\\EXE\\indrop.exe"},
          {"F:\\MHS\\EXE\\INDROP.EXE", "F:\\MHS\\EXE\\INDROP.EXE"}}) {
        SCOPED_TRACE(started);
        ASSERT_EQ(exec_wait(started, "", {Output::kCreate, "C:" + (t / "out")}).error(), kOk);
        // Only the first line counts, as the drive and directory lines follow it.
        EXPECT_EQ(t.read("out").substr(0, t.read("out").find('\n')), "program=" + known);
    }
    // net is a local object, so the registered pointer has to be dropped before it is destroyed.
    register_network(nullptr);
}

TEST_F(Workstation, ChildOutputGoesWhereItIsSent) {
    script(t, "say", "echo \"$1\"\n");
    const std::string say = "C:" + (t / "say");
    const std::string file = "C:" + (t / "log");
    struct Step {
        Output output;
        std::string path;
        std::string word;
        std::string after;  // the file afterwards ("-" when it must not exist)
    };
    // The steps build on one another, as they share one log: each expected text is what all the
    // steps so far have left. The last three must not change it.
    const Step steps[] = {
        {Output::kAppend, file, "one", "one\n"},  // append makes a missing file
        {Output::kAppend, file, "two", "one\ntwo\n"},
        {Output::kCreate, file, "three", "three\n"},
        {Output::kNul, "", "four", "three\n"},
        {Output::kCreate, "C:" + (t / "NUL"), "five", "three\n"},  // a device name is the device
        {Output::kAppend, "C:" + (t / "nul.txt"), "six", "three\n"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.word);
        ASSERT_EQ(exec_wait(say, s.word, {s.output, s.path}).error(), kOk);
        EXPECT_EQ(t.read("log"), s.after);
    }
    // Output sent to a device name, with or without an extension, must not leave a file of that
    // name behind.
    EXPECT_FALSE(fs::exists(t / "NUL"));
    EXPECT_FALSE(fs::exists(t / "nul.txt"));
    EXPECT_EQ(exec_wait(say, "x", {Output::kCreate, "C:" + (t / "nodir/out")}).error(),
              kPathNotFound);
}

TEST_F(Workstation, ProgramSearchOrder) {
    // "here" becomes the current directory, "dos" goes into a DOS style PATH and "host" into a
    // host style one. A and B exist with several extensions or in two places, so the order of the
    // search decides which is found.
    for (const char* f : {"here/A.COM", "here/A.EXE", "here/A.BAT", "here/B.EXE", "dos/B.COM",
                          "dos/C.BAT", "host/D.EXE", "host/tool", "dos/tool"})
        script(t, f, "exit 0\n");
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string cwd = fs::current_path();
    fs::current_path(t / "here");
    const std::string dos = "C:" + (t / "dos") + "\\";
    // Drive letters and semicolons mark a DOS PATH, where plain host directories are joined by
    // colons. Each form starts or ends with a directory that does not exist, which the search must
    // pass over.
    const std::string dos_path = "C:" + (t / "dos") + ";C:" + (t / "nowhere");
    const std::string host_path = (t / "nowhere") + ":" + (t / "host");
    struct Case {
        std::string path, name, found;  // found "" : error 2
    };
    // B shows two rules: by itself it is B.EXE from the current directory, though PATH offers a
    // B.COM, and with the directory given it is that B.COM. A exists only in the current
    // directory, so asking for it in "dos" finds nothing.
    const Case cases[] = {
        {dos_path, "A", "A.COM"},      // .COM before .EXE before .BAT
        {dos_path, "a.bat", "a.bat"},  // an extension is taken as given
        {dos_path, "B", "B.EXE"},      // the current directory before PATH
        {dos_path, "C", dos + "C.BAT"},
        {dos_path, dos + "B", dos + "B.COM"},  // a directory part: only there
        {dos_path, dos + "A", ""},
        {dos_path, "tool", ""},  // a DOS PATH holds DOS programs only
        {host_path, "D", dos_path_of_host(t / "host") + "\\D.EXE"},
        {host_path, "tool", dos_path_of_host(t / "host") + "\\tool"},
        {host_path, "none", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + c.name);
        setenv("PATH", c.path.c_str(), 1);
        auto r = find_program(c.name);
        if (c.found.empty()) {
            EXPECT_EQ(r.error(), kFileNotFound);
        } else {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, c.found);
        }
    }
    // Later tests start programs too, so PATH and the current directory must be as they were.
    setenv("PATH", old_path.c_str(), 1);
    fs::current_path(cwd);
}

TEST_F(Workstation, ReplaceFileIsTheOneRenameOverAnExistingName) {
    t.write("TABLE.TAB", "old");
    t.write("TABLE.NEW", "new");
    auto f = open("C:" + (t / "TABLE.NEW"), kRead);
    ASSERT_TRUE(f.ok());
    // A plain rename does not overwrite, even when the existing name differs only in case. Both
    // files must survive it for the replacement below.
    EXPECT_EQ(rename("C:" + (t / "TABLE.NEW"), "C:" + (t / "table.tab")), kAccessDenied);
    ASSERT_EQ(replace_file(*f, "C:" + (t / "TABLE.NEW"), "C:" + (t / "table.tab")), kOk);
    EXPECT_EQ(t.read("TABLE.TAB"), "new");
    EXPECT_FALSE(fs::exists(t / "TABLE.NEW"));
    EXPECT_FALSE(fs::exists(t / "table.tab"));  // the old name as stored is replaced
    File closed;  // a table already closed by its writer is opened again to be flushed
    t.write("second", "2");
    ASSERT_EQ(replace_file(closed, "C:" + (t / "second"), "C:" + (t / "TABLE.TAB")), kOk);
    EXPECT_EQ(t.read("TABLE.TAB"), "2");
    fs::create_directory(t / "adir");
    t.write("third", "3");
    // A directory cannot be replaced, and the refusal must leave the source in place.
    EXPECT_EQ(replace_file(closed, "C:" + (t / "third"), "C:" + (t / "adir")), kAccessDenied);
    EXPECT_EQ(t.read("third"), "3");
}

// Parent and child each add one to the same number 200 times. Were reading and writing not one
// step against the other process, two could read the same value and the total would fall short of
// 400.
TEST_F(Workstation, StationFileChangesAreNeverLost) {
    auto bump = [] {
        return update_station_file("count", [](std::string& text) {
            // atoi gives 0 for an empty text, so counting starts at 1 when there is nothing in the
            // file yet.
            text = std::to_string(std::atoi(text.c_str()) + 1);
            return true;
        });
    };
    constexpr int kEach = 200;
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < kEach; ++i)
            if (bump() != kOk) _exit(1);
        // _exit skips destructors and exit handlers, so the child neither removes the directory
        // the parent still uses nor goes on running tests.
        _exit(0);
    }
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(bump(), kOk);
    int status = 0;
    waitpid(child, &status, 0);
    // Checked before the count, so a failed update in the child is not taken for a lost one.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(*read_station_file("count"), std::to_string(2 * kEach));
    // A change that declines leaves the file; names cannot reach elsewhere.
    EXPECT_EQ(update_station_file("count", [](std::string&) { return false; }), kOk);
    EXPECT_EQ(*read_station_file("count"), std::to_string(2 * kEach));
    EXPECT_EQ(read_station_file("../x").error(), kPathNotFound);
    // There is no reload after this change or the next, so the station file calls must go by the
    // variable's present value.
    setenv("QBSTATION", (t / "gone").c_str(), 1);
    EXPECT_EQ(update_station_file("count", [](std::string&) { return true; }), kPathNotFound);
    unsetenv("QBSTATION");
    EXPECT_EQ(read_station_file("count").error(), kPathNotFound);
}

}  // namespace
}  // namespace qb::dos
