// The command interpreter running batch files, and DELAY, as built programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dos/tests/temp_dir.h"
#include "platform/programs/tests/run.h"

namespace qb::programs {
namespace {

// Runs the built command interpreter on a batch file in a fresh directory, with small shell
// scripts as the programs it starts.
class Batch : public ::testing::Test {
  protected:
    void SetUp() override {
        // EXITn stand in for programs ending with exit code n.
        for (const char* code : {"0", "3", "7"}) {
            const std::string name = std::string("EXIT") + code + ".EXE";
            dir.write(name, std::string("#!/bin/sh\nexit ") + code + "\n");
            chmod((dir / name).c_str(), 0755);
        }
        // Prints its working directory, which shows whether the interpreter's CD reached a program
        // it started; exit code 3 tells that it ran.
        dir.write("HERE.EXE", "#!/bin/sh\npwd\nexit 3\n");
        chmod((dir / "HERE.EXE").c_str(), 0755);
        // Writing a file into it is what brings SUB into being for the CD case.
        dir.write("SUB/.keep", "");
    }
    // Each call overwrites T.BAT, while the scripts from SetUp stay. PATH names them ahead of the
    // built programs, and the prompt $P$G puts the directory and a > before each echoed line,
    // which is why the echo case looks for texts such as ">REM a remark".
    Ran batch(const std::string& text, const std::vector<std::string>& args = {}) {
        dir.write("T.BAT", text);
        std::vector<std::string> words{"/C", "C:" + (dir / "T.BAT")};
        words.insert(words.end(), args.begin(), args.end());
        return run("command", words, "",
                   {{"PATH", dir.path() + ":" + QB_BIN},
                    {"COMSPEC", std::string(QB_BIN) + "/command"},
                    {"PROMPT", "$P$G"}});
    }
    test::TempDir dir;
};

TEST_F(Batch, RunsBatchFilesAsDosDoes) {
    // 5 + 130 + 1 = 136 characters. Cut at 127, the line keeps ECHO, its blank and 122 letters, so
    // the closing B must not appear.
    const std::string long_line = "ECHO " + std::string(130, 'A') + "B\r\n";
    // code is what the interpreter itself ends with: the exit code of the last program it ran,
    // which ECHO, IF and GOTO leave alone. EXIT3 followed by ECHO DONE still gives 3, and a batch
    // that started no program gives 0.
    struct Case {
        const char* what;
        std::string text;
        int code;
        std::vector<std::string> shown, not_shown;
    } cases[] = {
        {"the service loop: labels, IF ERRORLEVEL, GOTO, trailing blanks",
         "@ECHO OFF \r\n:START \r\nEXIT3 \r\nIF ERRORLEVEL 4 GOTO START \r\n"
         "IF ERRORLEVEL 3 GOTO OUT \r\nECHO NOT REACHED \r\n:OUT \r\nECHO DONE \r\n",
         3,
         {"DONE \r\n"},
         {"NOT REACHED", "EXIT3"}},
        {"a loop that counts down through its labels until a program ends it",
         "@ECHO OFF\r\nGOTO second\r\n:first\r\nEXIT7\r\nGOTO end\r\n:second\r\nECHO two\r\n"
         "GOTO FIRST\r\n:END\r\nECHO three\r\n",
         7,
         {"two\r\nthree\r\n"},
         {}},
        {"IF NOT and a lower errorlevel",
         "@ECHO OFF\r\nEXIT3\r\nIF NOT ERRORLEVEL 4 ECHO below four\r\nIF ERRORLEVEL 0 ECHO "
         "any\r\n",
         3,
         {"below four\r\nany\r\n"},
         {}},
        {"a missing label stops the batch",
         "@ECHO OFF\r\nGOTO NOWHERE \r\nECHO AFTER\r\n",
         0,
         {"Label not found\r\n"},
         {"AFTER"}},
        {"an unknown command is reported and the batch goes on",
         "@ECHO OFF\r\nNOSUCH one two\r\nECHO AFTER\r\n",
         0,
         {"Bad command or file name\r\nAFTER\r\n"},
         {}},
        {"a line over 127 characters is cut and the next line runs",
         "@ECHO OFF\r\n" + long_line + "ECHO NEXT\r\n",
         0,
         {std::string(122, 'A') + "\r\nNEXT\r\n"},
         {std::string(123, 'A'), "B"}},
        {"a last line without a line end runs; CR alone is no line end",
         "@ECHO OFF\nECHO ONE\nECHO LAST",
         0,
         {"ONE\r\nLAST\r\n"},
         {}},
        {"Ctrl-Z ends the file",
         "@ECHO OFF\r\nECHO ONE\r\n\x1A"
         "ECHO HIDDEN\r\n",
         0,
         {"ONE"},
         {"HIDDEN"}},
        {"echo on shows the prompt and the line; @ and labels are not shown",
         "@ECHO ON\r\n:HERE\r\nREM a remark\r\n@ECHO quiet\r\nECHO\r\nECHO OFF\r\nECHO\r\n",
         0,
         {">REM a remark\r\n", "quiet\r\n", "ECHO is on\r\n", ">ECHO OFF\r\nECHO is off\r\n"},
         {"HERE", ">@", ">ECHO quiet"}},
        {"ECHO. gives an empty line; %0 to %9 are the batch's arguments",
         "@ECHO OFF\r\nECHO.\r\nECHO [%1] [%2] [%3] 100%%\r\n",
         0,
         {"\r\n[one] [two] [] 100%\r\n"},
         {}},
        {"CD changes the directory the next program starts in; a bad one is refused",
         "@ECHO OFF\r\nCD C:" + dir.path() + "\r\nCD SUB \r\nCD\r\nCD NOSUCH\r\nHERE\r\n",
         3,
         {"\\SUB\r\nInvalid directory\r\n", "/SUB\n"},
         {"Bad command"}},
        {"an unknown drive is refused",
         "@ECHO OFF\r\nQ:\r\nECHO AFTER\r\n",
         0,
         {"Invalid drive\r\nAFTER\r\n"},
         {}},
        {"a batch file started from a batch file takes over",
         "@ECHO OFF\r\nCHAIN x\r\nECHO NOT AGAIN\r\n",
         0,
         {"chained x\r\n"},
         {"NOT AGAIN"}},
    };
    // The outer batch passes x, so "chained x" shows that %1 now means CHAIN's own argument and
    // not the outer batch's "one".
    dir.write("CHAIN.BAT", "ECHO chained %1\r\n");
    for (const auto& c : cases) {
        // Every case gets the same two arguments, though only the one on %0 to %9 reads them in
        // T.BAT; its %3 has nothing behind it and must come out empty.
        const Ran r = batch(c.text, {"one", "two"});
        EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.out;
        // Each text is looked for on its own, so the order between two texts goes unchecked. Where
        // order matters, a case holds both lines in one string, as in "two\r\nthree\r\n".
        for (const auto& s : c.shown)
            EXPECT_NE(r.out.find(s), std::string::npos) << c.what << "\n" << r.out;
        for (const auto& s : c.not_shown)
            EXPECT_EQ(r.out.find(s), std::string::npos) << c.what << "\n" << r.out;
    }
}

// A stop request (SIGTERM to the interpreter and its program) ends the
// batch once the program at work has ended, with 1 as a key typed into
// DELAY ends it, whether the program took the request and ended itself or
// was ended by the signal before it could take it.
TEST_F(Batch, AStopRequestEndsTheBatchWithOneAfterTheProgramAtWork) {
    // In the scripts $PPID is the interpreter and $$ the script itself, so both get the signal.
    // The first script dies of it; the second catches it and ends with 0, which must not pass for
    // an ordinary end that lets the batch go on.
    struct Case {
        const char* what;
        const char* program;
    } cases[] = {
        {"ended by the signal", "#!/bin/sh\nkill -TERM $PPID\nkill -TERM $$\nsleep 5\n"},
        {"ending itself with 0", "#!/bin/sh\ntrap 'exit 0' TERM\nkill -TERM $PPID $$\nsleep 5\n"},
    };
    for (const Case& c : cases) {
        dir.write("STOPPED.EXE", c.program);
        chmod((dir / "STOPPED.EXE").c_str(), 0755);
        const Ran r = batch("@ECHO OFF\r\nSTOPPED\r\nECHO NOT REACHED\r\n");
        EXPECT_EQ(r.code, 1) << c.what << "\n" << r.out;
        EXPECT_EQ(r.out.find("NOT REACHED"), std::string::npos) << c.what << "\n" << r.out;
    }
}

TEST_F(Batch, SlashCRunsOneCommandAndGivesItsExitCode) {
    // The word after /C is the command itself, with no batch file between, and the program's 7
    // comes back as the interpreter's own exit code.
    Ran r = run("command", {"/C", "EXIT7"}, "", {{"PATH", dir.path() + ":" + QB_BIN}});
    EXPECT_EQ(r.code, 7) << r.out;
    // Compared whole, so neither a prompt nor the command line may be shown ahead of the output;
    // the small /c must work like the capital one.
    r = run("command", {"/c", "ECHO", "hello"}, "", {});
    EXPECT_EQ(r.out, "hello\r\n");
    r = run("command", {"/C", "NOSUCH"}, "", {{"PATH", dir.path()}});
    EXPECT_EQ(r.out, "Bad command or file name\r\n");
}

TEST_F(Batch, DelayWaitsItsSecondsUnlessAKeyIsWaiting) {
    struct Case {
        const char* keys;
        int code;
    } cases[] = {{"", 0}, {"x", 1}};
    for (const auto& c : cases) {
        const auto t0 = std::chrono::steady_clock::now();
        // A scale of 0.2 turns the 5 seconds into 1. The full wait must therefore last at least
        // 0.95 s, with a little left for rounding, and a key waiting on standard input must end it
        // in under 0.8 s, starting the program included.
        const Ran r = run("delay", {"5"}, c.keys, {{"QB_TIMESCALE", "0.2"}});
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.code, c.code) << c.keys;
        if (c.code == 0)
            EXPECT_GE(took, 0.95);
        else
            EXPECT_LT(took, 0.8);
    }
}

}  // namespace
}  // namespace qb::programs
