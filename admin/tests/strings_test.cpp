/*
 * Checks the string table in TR.QBS and what is built on it: placeholder substitution, the exit
 * report and the numbering of program errors. Tables are written as raw 64-byte records and read
 * in both modes, loaded once or kept open. The report tests configure the shared table returned by
 * strings(), which exit_report_lines reads, so it must be set up before a report is made. Fault
 * settings and captured output let whole program endings run inside the test process.
 */
#include "admin/strings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "admin/exit_report.h"
#include "admin/program.h"
#include "admin/tests/capture.h"
#include "admin/text.h"
#include "platform/dos/fault.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;
using testing::CaptureConsole;
using testing::halt_code;

// TR.QBS bytes: record 0 and then the given strings, one 64-byte record each.
std::string table_of(const std::vector<std::string>& texts) {
    // The empty record 0 makes string n start at byte 64 * n, so string 39 starts at byte 2496.
    std::string bytes(kStringRecord, '\0');
    for (const auto& t : texts) {
        // A longer text is cut to the record size, and a text of exactly that size leaves no room
        // for a zero byte.
        std::string rec = t.substr(0, kStringRecord);
        rec.resize(kStringRecord, '\0');
        bytes += rec;
    }
    return bytes;
}

// Sharing a name with the namespace is allowed: a name in front of :: is not looked up among
// functions.
std::string dos(const std::string& host) {
    return dos::dos_path_of_host(host);
}

TEST(StringTable, LoadsRecordsUpToAHundredAndFallsBackForTheRest) {
    TempDir t;
    // String n sits at index n - 1, so indexes 38 and 39 below are strings 39 and 40, whose first
    // letters serve as the yes and no letters.
    std::vector<std::string> texts(120);
    for (int n = 1; n <= 120; ++n) texts[n - 1] = "text " + std::to_string(n);
    texts[38] = "Ja";
    texts[39] = "Nein";
    texts[4] = std::string(64, 'x');  // a full record has no zero byte
    texts[5] = std::string("ab\0cd", 5);
    // The seven extra bytes are an incomplete record after string 120.
    t.write("TR.QBS", table_of(texts) + "partial");
    StringTable loaded, open;
    loaded.configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    open.configure(dos(t.path()), StringTable::Mode::kKeptOpen);
    struct Case {
        int n;
        std::string once, kept;
    } cases[] = {
        {1, "text 1", "text 1"},
        {5, std::string(64, 'x'), std::string(64, 'x')},
        {6, "ab", "ab"},
        {100, "text 100", "text 100"},
        {101, ">> Quillbay string #101", "text 101"},  // only the kept-open table goes past 100
        {150, ">> Quillbay string #150", ">> Quillbay string #150"},
        {0, ">> Quillbay string #0", ">> Quillbay string #0"},  // record 0 is not read
        {-3, ">> Quillbay string #-3", ">> Quillbay string #-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(loaded.get(c.n), c.once) << c.n;
        EXPECT_EQ(open.get(c.n), c.kept) << c.n;
    }
    EXPECT_EQ(loaded.yes_letter(), 'J');
    EXPECT_EQ(open.no_letter(), 'N');
    // Loaded once: the file may go, the strings stay.
    std::remove((t / "TR.QBS").c_str());
    // The earlier calls to get have filled the table, so string 100 now comes from memory.
    EXPECT_EQ(loaded.get(120 - 20), "text 100");
}

TEST(StringTable, MissingTableGivesFallbackTextsAndDefaultLetters) {
    TempDir t;
    StringTable table;
    table.configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    EXPECT_EQ(table.get(41), ">> Quillbay string #41");
    EXPECT_EQ(table.yes_letter(), 'Y');
    EXPECT_EQ(table.no_letter(), 'N');
    t.write("TR.QBS", table_of({"late"}));
    // The file exists by now, but the failure is remembered until configure is called again, as
    // the loop below does.
    EXPECT_EQ(table.get(1), ">> Quillbay string #1");  // a failed load is not retried
    // A table too short for strings 39 and 40, or with them empty, keeps Y and N.
    for (auto mode : {StringTable::Mode::kLoadOnce, StringTable::Mode::kKeptOpen}) {
        table.configure(dos(t.path()), mode);
        EXPECT_EQ(table.get(1), "late");
        EXPECT_EQ(table.yes_letter(), 'Y');
        EXPECT_EQ(table.no_letter(), 'N');
    }
    std::vector<std::string> texts(40);
    // String 39 is still empty, so yes stays Y although string 40 is filled. Once string 39 holds
    // Oui, the letter becomes O.
    texts[39] = "Non";
    t.write("TR.QBS", table_of(texts));
    table.configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    EXPECT_EQ(table.yes_letter(), 'Y');
    EXPECT_EQ(table.no_letter(), 'N');
    texts[38] = "Oui";
    t.write("TR.QBS", table_of(texts));
    table.configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    EXPECT_EQ(table.yes_letter(), 'O');
}

TEST(StringTable, ReadFailureInAnExistingTableIsAProgramError) {
    TempDir t;
    t.write("TR.QBS", table_of({"one", "two"}));
    setenv("QB_FAULT", "read=1", 1);
    // The fault setting is changed through the environment, so faults are reset after setting it
    // and again after removing it; otherwise it could reach later tests.
    dos::reset_faults();
    StringTable table;
    table.configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    // configure does not read the records; the failure comes up in the first get. Unlike a missing
    // table, one that exists but cannot be read gives no fallback text.
    EXPECT_EQ(testing::error_code([&] { table.get(1); }), kErrDeviceRead);
    unsetenv("QB_FAULT");
    dos::reset_faults();
}

TEST(Substitute, FillsPlaceholdersByTheQuotingRules) {
    // Items are parted by semicolons. A value that opens with a double quote, single quote or
    // backquote runs to the next quote of the same kind, so a semicolon inside does not end it,
    // and text after the closing quote is dropped. An empty value is shown as an asterisk.
    struct Case {
        std::string text, list, expect;
    } cases[] = {
        {"%2 at %1", "%1=A:B;%2=QBMHSCON.EXE", "QBMHSCON.EXE at A:B"},
        {"[%1][%2]", "%1=;%2=X", "[*][X]"},
        {"[%1]", "%1=\"a;b\"", "[a;b]"},
        {"[%1][%2]", "%1='x;y';%2=z", "[x;y][z]"},
        {"[%1][%2]", "%1=`q`junk;%2=z", "[q][z]"},
        {"[%1]", "%1=\"open", "[open]"},  // no closing quote: to the end
        {"[%1]", "  %1 = two  ;",
         "[two ]"},  // blanks at the ends go, one trailing blank of the value
        {"[%1]", "%1=v  ", "[v]"},
        {"no key here", "%1=v", "no key here"},
        {"%1 and %1", "%1=v", "v and %1"},  // only the first occurrence
        {"%1", "", "%1"},
        {"%1", "plain text", "%1"},
        {"[%1]", "%1=x=y", "[x=y]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substitute_text(c.text, c.list), c.expect) << c.text << " / " << c.list;
    // The result is cut to 255 characters, even when the value alone is longer.
    EXPECT_EQ(substitute_text("%1", "%1=" + std::string(300, 'v')).size(), 255u);
}

TEST(Substitute, AnItemWithoutEqualsIsATimedFatalStop) {
    CaptureConsole out;
    EXPECT_EQ(halt_code([] { substitute_text("%1", "%1=a;%2 b"); }), 1);
    // The message quotes just the item at fault, not the whole list.
    EXPECT_EQ(out.out, "<timed>Illegal substitution syntax \"%2 b\"");
}

TEST(ExitReport, PrintsTheStringsForEachErrorNumber) {
    TempDir t;
    std::vector<std::string> texts(68);
    // The placeholders stay in the texts so that the results show which string was used and what
    // was filled into it.
    for (int n = 57; n <= 68; ++n) texts[n - 1] = std::to_string(n) + ":%1|%2|%3";
    t.write("TR.QBS", table_of(texts));
    strings().configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    using Lines = std::vector<std::string>;
    // Codes 2, 3, 5 and 101 have strings of their own that take the address and the program name.
    // The other reported codes share strings by range and take the number first, which moves the
    // address to %2 and the program to %3. The second line of a pair is printed unfilled. Codes 0
    // and 300 give no report.
    struct Case {
        int code;
        Lines lines;
    } cases[] = {
        {2, {"57:1A2B:0010|P.EXE|%3", "58:%1|%2|%3"}},
        {3, {"59:1A2B:0010|P.EXE|%3", "60:%1|%2|%3"}},
        {5, {"61:1A2B:0010|P.EXE|%3", "62:%1|%2|%3"}},
        {101, {"63:1A2B:0010|P.EXE|%3"}},
        {160, {"64:160|1A2B:0010|P.EXE", "65:%1|%2|%3"}},
        {162, {"64:162|1A2B:0010|P.EXE", "65:%1|%2|%3"}},
        {4, {"66:4|1A2B:0010|P.EXE"}},
        {100, {"67:100|1A2B:0010|P.EXE"}},
        {201, {"68:201|1A2B:0010|P.EXE"}},
        {299, {"68:299|1A2B:0010|P.EXE"}},
        {300, {}},
        {0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exit_report_lines(c.code, "1A2B:0010", "P.EXE"), c.lines) << c.code;
}

// The report is installed between two other procedures so that the output shows the order in which
// they run. The return is reached only if the copy succeeds.
int failing_copy(int, char** argv) {
    install_exit_procedure([] { console().write("first installed\r\n"); });
    install_exit_report();
    install_exit_procedure([] { console().write("last installed\r\n"); });
    copy_files(std::string(argv[1]) + "\\*.TXT", argv[2]);
    return 0;
}

TEST(ExitReport, AForcedIoFailureEndsThroughTheReportWithExitCodeOne) {
    TempDir t;
    std::vector<std::string> texts(68);
    // Strings 61 and 62 are the pair for error 5, access denied.
    texts[60] = "%2 stopped at %1: access to a file was denied.";
    texts[61] = "Check your rights.";
    t.write("TR.QBS", table_of(texts));
    t.write("in/A.TXT", "a");
    std::filesystem::create_directories(t / "out");
    strings().configure(dos(t.path()), StringTable::Mode::kLoadOnce);
    dos::set_program_path((t / "QBTOOL.EXE").c_str());
    EXPECT_EQ(program_name(), "QBTOOL.EXE");
    CaptureConsole out;
    // Makes the copy fail when it creates its target file under out.
    setenv("QB_FAULT", "create=1~/out/", 1);
    dos::reset_faults();
    std::string in = dos(t / "in"), to = dos(t / "out");
    char* argv[] = {const_cast<char*>("p"), in.data(), to.data(), nullptr};
    // The error number is 5, but the report has dealt with it, so the program ends with 1. An
    // error nobody reports keeps its number, as the exit chain test shows.
    EXPECT_EQ(run_program(failing_copy, 3, argv), 1);
    unsetenv("QB_FAULT");
    dos::reset_faults();
    // The last installed runs first; the report prints and clears the error.
    std::size_t at = out.out.find(" stopped at ");
    ASSERT_NE(at, std::string::npos) << out.out;
    // The address depends on where the error was raised, so it is taken from the output: nine
    // characters, four on each side of the colon, after the twelve of the searched text.
    std::string address = out.out.substr(at + 12, 9);
    EXPECT_EQ(address.size(), 9u);
    EXPECT_EQ(address[4], ':');
    EXPECT_EQ(out.out, "last installed\r\n<report>\r\nQBTOOL.EXE stopped at " + address +
                           ": access to a file was denied.\r\nCheck your rights.\r\n\r\n" +
                           "first installed\r\n");
}

TEST(ExitChain, EveryEndRunsTheProceduresAndAnUnreportedErrorKeepsItsNumber) {
    CaptureConsole out;
    // Four ways to end a program: returning, halting, a program error and a failed allocation,
    // which is turned into error 203.
    struct Case {
        int (*body)(int, char**);
        int code;
        std::string tail;
    } cases[] = {
        {[](int, char**) { return 3; }, 3, ""},
        {[](int, char**) -> int { halt(7); }, 7, ""},
        {[](int, char**) -> int { program_error(kErrRange); }, kErrRange, "Runtime error 201 at "},
        {[](int, char**) -> int { throw std::bad_alloc(); }, kErrHeap, "Runtime error 203 at "},
    };
    for (const auto& c : cases) {
        out.out.clear();
        // Installed anew for each case because a run uses up its procedures. One left over would
        // print cleanup; twice and push the runtime error text away from position 8.
        install_exit_procedure([] { console().write("cleanup;"); });
        EXPECT_EQ(run_program(c.body, 0, nullptr), c.code);
        EXPECT_EQ(out.out.substr(0, 8), "cleanup;");
        EXPECT_EQ(out.out.substr(8, c.tail.size()), c.tail);
    }
}

TEST(ProgramError, AddressesTellThePlacesApart) {
    auto raised_at = [](unsigned line) {
        try {
            program_error(kErrRange, __FILE__, line);
        } catch (const ProgramError& e) {
            return e.address;
        }
        // Has the same type as the address returned above, as a lambda with a deduced return type
        // requires.
        return 0u;
    };
    // Both uses of __LINE__ must stay on one source line, or the two addresses differ.
    EXPECT_EQ(raised_at(__LINE__), error_address(__FILE__, __LINE__));
    EXPECT_NE(raised_at(10), raised_at(11));
    // The upper 16 bits depend on the file name, so the same line in two files still gives
    // different addresses.
    EXPECT_NE(error_address("a.cpp", 10) >> 16, error_address("b.cpp", 10) >> 16);
    // Called without a place, the error is raised at the caller's line.
    unsigned line = 0;
    // The comma expression keeps the assignment and the call on one line; split over two, the
    // recorded line would not match the one in the address.
    try {
        (line = __LINE__, program_error(kErrRange));
    } catch (const ProgramError& e) {
        EXPECT_EQ(e.address, error_address(__FILE__, line));
    }
    EXPECT_EQ(address_text(0x00AB12CD), "00AB:12CD");
    // The number depends on the call as well as on the DOS error: a general failure is 160 when
    // writing, 161 when reading and 162 when opening.
    struct Case {
        dos::Error error;
        IoCall call;
        int number;
    } cases[] = {
        {dos::kFileNotFound, IoCall::kOpen, 2},     {dos::kPathNotFound, IoCall::kOpen, 3},
        {dos::kAccessDenied, IoCall::kOpen, 5},     {dos::kTooManyOpenFiles, IoCall::kOpen, 4},
        {dos::kDiskFull, IoCall::kWrite, 101},      {dos::kGeneralFailure, IoCall::kWrite, 160},
        {dos::kGeneralFailure, IoCall::kRead, 161}, {dos::kGeneralFailure, IoCall::kOpen, 162},
        {dos::kLockViolation, IoCall::kRead, 100},
    };
    for (const auto& c : cases) EXPECT_EQ(io_error_number(c.error, c.call), c.number) << c.error;
}

}  // namespace
}  // namespace qb::admin
