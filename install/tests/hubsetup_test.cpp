// HUBSETUP run in a Quillbay directory whose HUBCHECK, FLAG, HUBTREE and
// NCOPY are stand-ins that log how they were called; the name is typed
// into the key queue.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "install/tests/installer_run.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/names.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"

namespace qb::install {
namespace {

namespace fs = std::filesystem;

// Adds to the base run the three programs that log their calls. HUBCHECK logs nothing; it only
// exits with the code that setup passes on.
class HubSetup : public testing::InstallerRun {
  protected:
    void SetUp() override {
        InstallerRun::SetUp();
        fs::create_directories(qb + "/MHS");
        for (const char* p : {"FLAG.EXE", "HUBTREE.EXE", "NCOPY.EXE"})
            program(p, "echo \"${0##*/} $*\" >>calls.log; echo noise");
    }
    // Runs HUBSETUP, the keys typed into the key queue; its console text.
    std::string setup(int found, const std::u16string& keys = u"") {
        // The keys must be queued before the run, which returns only when the installer has ended.
        bios::push_keys(keys);
        return run_installer("hubsetup", found);
    }
};

// Each line gets a blank before CR LF, as the installer leaves it in QBSERVIC.BAT.
std::string lines_of(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + " \r\n";
    return s;
}

TEST_F(HubSetup, InstallsAFreshServiceManagerAndAsksForItsName) {
    // The echo checked below shows "1" and "!" are refused, leaving "Acme". The two backspaces
    // take off "e" and "m", "x" makes "Acx", and qbhost.txt receives it upper-cased as ACX.
    const std::string out = setup(0, u"Ac1me!\x08\x08x\r");
    // The order matters as well as the arguments: the tree is unpacked first, then the flag file
    // is made read-only, then indrop.exe is copied.
    EXPECT_EQ(read("calls.log"),
              "HUBTREE.EXE -d -o\nFLAG.EXE mhs\\qbserve.flg ro\n"
              "NCOPY.EXE indrop.exe mhs\\mail\\gates\\qb\\public\n");
    std::size_t noise = 0;  // HUBTREE's and NCOPY's; FLAG's went to NUL
    for (std::size_t at = out.find("noise"); at != std::string::npos;
         at = out.find("noise", at + 1))
        ++noise;
    EXPECT_EQ(noise, 2u) << out;
    EXPECT_NE(out.find("\r\nIdentifying Your Service Manager.\n\r\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("would enter \"Acme\" at the prompt\n\r"), std::string::npos) << out;
    EXPECT_NE(out.find("Service Manager name: Acme\b \b\b \bx\r\n"), std::string::npos) << out;
    EXPECT_EQ(read("MHS/qbhost.txt"), "ACX\r\n");
    EXPECT_NE(out.find("\r\nCreating QBSERVIC.BAT...\n\r\r\n\r\nChecking QBSERVIC.BAT. Modifying "
                       "if necessary.\n\r\r\nQuillbay Service Manager installation complete.\n\r"
                       "\r\n"),
              std::string::npos)
        << out;
    // Drops the leading slash of the host path: /tmp/a/QB is expected as CD SYS:TMP\A\QB.
    const std::string cwd = dos::to_upper(qb.substr(1));
    std::string cd = "CD SYS:" + cwd;
    for (char& c : cd)
        if (c == '/') c = '\\';
    EXPECT_EQ(read("qbservic.bat"),
              lines_of({":START", cd.c_str(), "HUBRELAY -1", "ECHO OFF",
                        "ECHO TO STOP THE SERVICE MANAGER, PRESS ANY KEY.", "ECHO ON", "DELAY 5",
                        "IF ERRORLEVEL 1 GOTO OUT", "GOTO START", ":OUT"}));
    // There was no earlier loop to back up, and the scratch file must not outlive the rewrite.
    EXPECT_FALSE(exists("qbservic.bk$"));
    EXPECT_FALSE(exists("qbservic.out"));
}

TEST_F(HubSetup, RewritesTheLoopOfAnEarlierInstallation) {
    station.dir().write("QB/MHS/qbhost.txt", "KEPT\r\n");
    station.dir().write("QB/MHS/QBSERVE.FLG", "");
    // Each part tests one rule of the rewrite: blanks and lower case are normalised, both CD lines
    // are set to the current directory, the FAXLINK line is kept, 130 characters split into 127
    // and 3, and the last line, having no LF, is dropped.
    const std::string old = "  :start\r\ncd sys:public\\quillbay\\data  \r\nFAXLINK /RUN:120\r\n" +
                            std::string(130, 'x') + "\r\nCD SYS:\\QUILLBAY\r\nlost";
    // Both codes lead to the same rewritten loop, but only 2 unpacks. The old loop is put back for
    // each round, so the second does not start from the first one's result.
    for (const int found : {4, 2}) {
        SCOPED_TRACE(found);
        station.dir().write("QB/qbservic.bat", old);
        // The programs append to this log, so a call of an earlier round would otherwise count in
        // this one.
        fs::remove(qb + "/calls.log");
        const std::string out = setup(found);
        EXPECT_EQ(out.find("Identifying"), std::string::npos) << out;
        EXPECT_EQ(out.find("Creating"), std::string::npos) << out;
        EXPECT_EQ(read("MHS/qbhost.txt"), "KEPT\r\n");
        if (found == 4)
            EXPECT_FALSE(exists("calls.log"));  // nothing unpacked
        else
            EXPECT_EQ(read("calls.log").find("FLAG.EXE mhs\\qbserve.flg n\n"), 0u);
        // A find result of 0 above means that FLAG, clearing the flag file's attribute, is the
        // first call logged.
        std::string cd = "CD SYS:" + dos::to_upper(qb.substr(1));
        for (char& c : cd)
            if (c == '/') c = '\\';
        EXPECT_EQ(read("qbservic.bat"),
                  lines_of({":START", cd.c_str(), "FAXLINK /RUN:120", std::string(127, 'X').c_str(),
                            "XXX", cd.c_str()}));
    }
    // The backup holds the loop byte for byte, with the unfinished last line that the rewrite
    // drops.
    EXPECT_EQ(read("qbservic.bk$"), old);
}

TEST_F(HubSetup, RefusesBesideMhsOrWhenItCannotVerifyAndChangesNothing) {
    station.dir().write("QB/qbservic.bat", ":START\r\n");
    station.dir().write("QB/MHSPATH.TXT", "FS2\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\r\n");
    // Codes 3 and 1 report MHS as found, 5 and 9 as not verifiable. Within each pair one case sets
    // MV, whose value then ends the sentence, and one leaves it unset, so that the line of
    // MHSPATH.TXT is shown instead.
    struct Case {
        int found;
        const char* mv;
        std::string shown;
    } cases[] = {
        {3, "FS2\\SYS:", "MHS found at FS2\\SYS:\n\r\r\nIf you wish to install"},
        {1, nullptr, "MHS found at \r\nFS2\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\r\n\r\nIf you wish"},
        {5, nullptr,
         "installed at this location before continuing. \n\r\r\nUnable to verify possible MHS "
         "installation at: \r\nFS2\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\r\n\r\nIf you wish"},
        {9, "FS2\\SYS:", "Unable to verify possible MHS installation at: FS2\\SYS:\n\r\r\nIf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        // Put back for each case, because these refusals are expected to remove it while the loop
        // stays as it was and no program is called.
        station.dir().write("QB/MHS/qbhost.txt", "HOST\r\n");
        // The installer inherits this environment, so a value left from the case before would
        // choose the wrong text.
        if (c.mv)
            setenv("MV", c.mv, 1);
        else
            unsetenv("MV");
        const std::string out = setup(c.found);
        EXPECT_NE(out.find(c.shown), std::string::npos) << out;
        EXPECT_EQ(out.find("complete"), std::string::npos) << out;
        EXPECT_FALSE(exists("MHS/qbhost.txt"));
        EXPECT_FALSE(exists("calls.log"));
        EXPECT_EQ(read("qbservic.bat"), ":START\r\n");
    }
    fs::remove(qb + "/book.txt");
    // Compares the whole output: without book.txt nothing else is printed, even though the checker
    // would answer 0.
    EXPECT_EQ(setup(0), "\r\nQuillbay not installed.\n\r\r\n");
}

TEST_F(HubSetup, TheLoopItWritesRunsUnderTheInterpreterAndAKeyEndsIt) {
    setup(0, u"QB\r");
    program("HUBRELAY.EXE", "echo \"$*\" >>relay.log");
    setenv("PATH", (qb + ":" + QB_BIN).c_str(), 1);
    setenv("QB_TIMESCALE", "0.01", 1);
    // Queued only after setup, whose name prompt would otherwise take it.
    bios::push_key(bios::key_of_char(' '));
    const std::string here = fs::current_path();
    fs::current_path(qb);
    auto rc = dos::exec_wait("C:" + qb + "/qbservic.bat", "",
                             {dos::Output::kCreate, "C:" + station.dir() / "loop.txt"});
    // Directory and environment are restored before the ASSERT, which leaves the test at once on
    // failure and would carry both into later tests.
    fs::current_path(here);
    unsetenv("QB_TIMESCALE");
    ASSERT_TRUE(rc.ok()) << rc.error();
    EXPECT_EQ(*rc, 1);
    EXPECT_EQ(read("relay.log"), "-1\n");
    const std::string out = station.dir().read("loop.txt");
    // ECHO OFF is still echoed after the prompt, but the next command shows only its text. The
    // echoed DELAY line below proves that ECHO ON took effect again.
    EXPECT_NE(out.find(">ECHO OFF \r\nTO STOP THE SERVICE MANAGER, PRESS ANY KEY. \r\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(">DELAY 5 \r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;
    // The key must have been consumed, or it would reach the next test.
    EXPECT_FALSE(bios::key_waiting());
}

}  // namespace
}  // namespace qb::install
