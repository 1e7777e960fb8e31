// QFSETUP run in a Quillbay directory whose HUBCHECK, QFTREE, NCOPY,
// QBFXPARM and SETQBC are stand-ins that log how they were called.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "install/tests/installer_run.h"
#include "platform/dos/process.h"

namespace qb::install {
namespace {

namespace fs = std::filesystem;

// The loop as HUBSETUP leaves it.
constexpr const char* kLoop =
    ":START \r\nCD SYS:PUBLIC\\QUILLBAY \r\nHUBRELAY -1 \r\nDELAY 5 \r\nIF ERRORLEVEL 1 GOTO OUT "
    "\r\nGOTO START \r\n:OUT \r\n";

// Runs QFSETUP with its helper programs replaced; the log gives the order and arguments of their
// calls, and tree.txt sets how the unpacking ends.
class QfSetup : public testing::InstallerRun {
  protected:
    void SetUp() override {
        InstallerRun::SetUp();
        // The call is logged before the exit code is read, so a failed unpacking still shows in
        // calls.log.
        program("QFTREE.EXE",
                "printf '%s\\n' \"${0##*/} $*\" >>calls.log; read t <tree.txt; exit $t");
        // printf with %s keeps backslashes as they are; echo in some shells would turn the \t of
        // ..\twait.exe into a tab.
        for (const char* p : {"NCOPY.EXE", "QBFXPARM.EXE", "SETQBC.EXE"})
            program(p, "printf '%s\\n' \"${0##*/} $*\" >>calls.log; echo noise");
        // Unpacking succeeds unless a test writes another code.
        put("QB/tree.txt", "0");
    }
    // Runs QFSETUP; its console text.
    std::string setup(int found) {
        // The programs append, so without this the log would mix the calls of several runs.
        fs::remove(qb + "/calls.log");
        return run_installer("qfsetup", found);
    }
};

TEST_F(QfSetup, AddsFaxlinkToTheServiceManagerLoopOnceAndKeepsItsPathUpToDate) {
    put("QB/MHS/QBSERVE.FLG", "");
    put("QB/qbservic.bat", kLoop);
    // The server is cut off at the first backslash and the rest upper-cased, which gives
    // SYS:\FAXLINK.
    put("QB/faxpath.txt", "FS1\\SYS:\\faxlink\r\n");
    // Lies in the parent of the Quillbay directory, where QFSETUP looks for ..\filer.exe; without
    // it NCOPY would not be called.
    put("FILER.EXE", "");
    std::string out = setup(2);
    EXPECT_EQ(read("calls.log"),
              "QFTREE.EXE MHS\\MAIL\\GATES -D -O\nNCOPY.EXE twait.exe ..\\twait.exe\n"
              "QBFXPARM.EXE \nSETQBC.EXE sys.qbc XL 1\n");
    EXPECT_EQ(read("qbservic.$bk"), kLoop);
    // The differing blanks are part of the result: five after :START, two after the new CD line
    // and one after each other line.
    const std::string fax =
        ":START     \r\nCD SYS:\\FAXLINK  \r\nFAXLINK /RUN:120 \r\nCD SYS:PUBLIC\\QUILLBAY "
        "\r\nHUBRELAY -1 \r\nDELAY 5 \r\nIF ERRORLEVEL 1 GOTO OUT \r\nGOTO START \r\n:OUT \r\n";
    EXPECT_EQ(read("qbservic.bat"), fax);
    EXPECT_FALSE(exists("qbservic.out"));
    // "noise" appears twice, from QBFXPARM and SETQBC. NCOPY prints it too, but its output is
    // redirected to NUL.
    EXPECT_EQ(out,
              "Adding/updating Quillbay/Facsys...\n\r\r\nChecking FAXLINK.INI. Adding required "
              "parameters if necessary...\n\rnoise\n\r\nChecking QBSERVIC.BAT. Adding fax commands "
              "to Service Manager...\n\r\r\nChecking SYS.QBC. Adding required parameters if "
              "necessary...\n\rnoise\n\r\nQuillbay/Facsys installation complete.\n\r\r\n");

    // Again, FAXLINK moved: only the CD line changes.
    put("QB/faxpath.txt", "FS2\\VOL1:FAX\\FAXLINK\r\n");
    // Only the first backslash separates the server, so FS2\VOL1:FAX\FAXLINK keeps its second one
    // and gives VOL1:FAX\FAXLINK.
    out = setup(2);
    EXPECT_EQ(out.find("Adding fax commands"), std::string::npos) << out;
    EXPECT_NE(out.find("Checking QBSERVIC.BAT. Updating FAXLINK path in Service Manager...\n\r"),
              std::string::npos)
        << out;
    // Each run overwrites the backup, so it now holds the loop the first run left, not the one
    // from before it.
    EXPECT_EQ(read("qbservic.$bk"), fax);
    // Lines are stripped and given one blank again, so the wider spacing after :START is gone. The
    // other CD line stays because it does not contain FAXLINK.
    EXPECT_EQ(read("qbservic.bat"),
              ":START \r\nCD VOL1:FAX\\FAXLINK \r\nFAXLINK /RUN:120 \r\nCD SYS:PUBLIC\\QUILLBAY "
              "\r\nHUBRELAY -1 \r\nDELAY 5 \r\nIF ERRORLEVEL 1 GOTO OUT \r\nGOTO START \r\n:OUT "
              "\r\n");
}

TEST_F(QfSetup, LoopsWithoutAStartOrWithAPathWithoutAServer) {
    put("QB/MHS/QBSERVE.FLG", "");
    // Without :START the fax lines have no place to go in, yet both passes still rewrite the loop:
    // upper-cased, stripped, and without the last line that has no LF. A path without a backslash
    // is used whole, so sys:faxlink gives SYS:FAXLINK.
    struct Case {
        const char* loop;
        const char* faxpath;
        const char* rewritten;
    } cases[] = {
        {"  hubrelay -1\r\n goto top\r\nlost", "FS1\\SYS:FAXLINK\r\n",
         "HUBRELAY -1 \r\nGOTO TOP \r\n"},
        {":start\r\n", "sys:faxlink\r\n",
         ":START     \r\nCD SYS:FAXLINK  \r\nFAXLINK /RUN:120 \r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        put("QB/qbservic.bat", c.loop);
        put("QB/faxpath.txt", c.faxpath);
        setup(2);
        EXPECT_EQ(read("qbservic.bat"), c.rewritten);
        // Each pass deletes its scratch file, also when it found nothing to change.
        EXPECT_FALSE(exists("qbservic.out"));
    }
}

// Which steps each finding of the checker runs.
TEST_F(QfSetup, BranchesOnTheChecker) {
    struct Case {
        const char* what;
        int found;
        bool service_manager;  // mhs\qbserve.flg and qbservic.bat here
        const char* tree;      // QFTREE's exit code
        std::string calls;
        std::string shown;
    } cases[] = {
        {"MHS here: registered, no loop needed", 1, false, "0",
         "QBFXPARM.EXE \nSETQBC.EXE sys.qbc XL 1\n",
         "Running MHSUSER to add FACSYS gateway...\n\r"},
        {"MHS elsewhere", 3, false, "0", "SETQBC.EXE sys.qbc XL 1\n", "complete."},
        {"a Service Manager elsewhere", 4, true, "0", "SETQBC.EXE sys.qbc XL 1\n", "complete."},
        {"nothing found", 0, false, "0", "SETQBC.EXE sys.qbc XL 1\n", "complete."},
        {"access refused", 5, true, "0", "", "\r\nServer access refused. Aborting...\n\r\r\n"},
        {"unpacking failed", 2, true, "1", "QFTREE.EXE MHS\\MAIL\\GATES -D -O\n",
         "\r\nError: Problem encountered while unpacking zip file QFTREE.EXE.\n\r\r\n"},
        {"a Service Manager without FAXPATH.TXT", 2, true, "0",
         "QFTREE.EXE MHS\\MAIL\\GATES -D -O\nQBFXPARM.EXE \n",
         "Checking QBSERVIC.BAT. \r\nError: FAXPATH.TXT not found.\n\r\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Flag and loop are removed and made again per case, so that none inherits them from the
        // case before.
        fs::remove_all(qb + "/MHS");
        fs::remove(qb + "/qbservic.bat");
        if (c.service_manager) {
            put("QB/MHS/QBSERVE.FLG", "");
            put("QB/qbservic.bat", kLoop);
        }
        put("QB/tree.txt", c.tree);
        const std::string out = setup(c.found);
        // For refused access the expected log is empty: setup has removed the old one and no
        // logging program ran.
        EXPECT_EQ(station.dir().read("QB/calls.log"), c.calls);
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        if (c.service_manager) {
            // None of these cases reaches add_fax_commands: code 4 skips the gateway steps, and
            // the others return before it.
            EXPECT_EQ(read("qbservic.bat"), kLoop);
        }
        // A run without a Service Manager must not create a loop.
        EXPECT_FALSE(exists("qbservic.bat") && !c.service_manager);
    }
}

TEST_F(QfSetup, RefusesWithoutQuillbayOrWithoutTheLoop) {
    put("QB/MHS/QBSERVE.FLG", "");
    // A flag file without its loop is reported before HUBCHECK is asked, so the 2 given here has
    // no effect.
    EXPECT_EQ(setup(2), "\r\nError: QBSERVIC.BAT not found.\n\r\r\n");
    // The loop is still missing, so the other message shows that book.txt is tested first.
    fs::remove(qb + "/book.txt");
    EXPECT_EQ(setup(2), "\r\nQuillbay not installed. (Missing BOOK.TXT)\n\r\r\n");
    EXPECT_FALSE(exists("calls.log"));
}

}  // namespace
}  // namespace qb::install
