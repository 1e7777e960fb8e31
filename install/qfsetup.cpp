// QFSETUP: the fax add-on's installer, step by step over the script
// commands.
#include "install/qfsetup.h"

#include <string>
#include <vector>

#include "install/script.h"

namespace qb::install {
namespace {

constexpr const char* kFlag = "mhs\\qbserve.flg";
constexpr const char* kBatch = "qbservic.bat";
constexpr const char* kScratch = "qbservic.out";

void error(const char* text) {
    empty_line();
    line(text);
    empty_line();
}

// The FAXLINK directory of faxpath.txt's first line, without its server.
std::string faxlink_directory() {
    LineFile in("faxpath.txt");
    std::string first;
    in.read(first);
    first = upper(first);
    const std::size_t at = first.find('\\');
    return at == std::string::npos ? first : first.substr(at + 1);
}

// Runs FAXLINK from its own directory before each routing cycle: an
// existing CD line of an earlier run is brought up to date, else the two
// lines go in after :START.
void add_fax_commands(const std::string& dir) {
    bool found = false;
    bool written = rewrite_lines(kBatch, kScratch, [&](const std::string& l) {
        if (position("CD", l) != "0" && position("FAXLINK", l) != "0") {
            found = true;
            line("Updating FAXLINK path in Service Manager...");
            return std::vector<std::string>{"CD " + dir + " "};
        }
        return std::vector<std::string>{l + " "};
    });
    if (written && !found) {
        written = rewrite_lines(kBatch, kScratch, [&](const std::string& l) {
            if (position(":START", l) == "0") return std::vector<std::string>{l + " "};
            line("Adding fax commands to Service Manager...");
            return std::vector<std::string>{l + "     ", "CD " + dir + "  ", "FAXLINK /RUN:120 "};
        });
    }
    // A rewrite cut short (a full disk) must not replace the loop.
    if (!written) line("Error: QBSERVIC.BAT could not be rewritten.");
}

}  // namespace

int qfsetup(int, char**) {
    if (!file_exists("book.txt")) {
        error("Quillbay not installed. (Missing BOOK.TXT)");
        return 0;
    }
    if (file_exists(kFlag)) {
        if (!file_exists(kBatch)) {
            error("Error: QBSERVIC.BAT not found.");
            return 0;
        }
        if (file_exists(kScratch)) delete_files(kScratch);
        (void)copy(kBatch, "qbservic.$bk");
    }
    // A checker that cannot be started verifies nothing.
    const int found = run("hubcheck").value_or(5);
    if (found >= 5) {
        error("Server access refused. Aborting...");
        return 0;
    }
    const bool gateway = found == 2 || found == 1;
    if (found == 2) {
        line("Adding/updating Quillbay/Facsys...");
        if (run("qftree", " MHS\\MAIL\\GATES -D -O").value_or(1) >= 1) {
            error("Error: Problem encountered while unpacking zip file QFTREE.EXE.");
            return 0;
        }
    } else if (found == 1) {
        line("Running MHSUSER to add FACSYS gateway...");
        (void)run("\\mhs\\exe\\mhsuser", " -x31 -hFACSYS -t4 -s -eFacsys Gateway -c70 -v");
    }
    if (gateway) {
        {
            Redirect nul(dos::Output::kNul);
            if (file_exists("..\\filer.exe")) (void)run("ncopy", " twait.exe ..\\twait.exe");
        }
        empty_line();
        line("Checking FAXLINK.INI. Adding required parameters if necessary...");
        (void)run("qbfxparm");
        if (file_exists(kFlag)) {
            empty_line();
            write("Checking QBSERVIC.BAT. ");
            if (!file_exists("faxpath.txt")) {
                error("Error: FAXPATH.TXT not found.");
                return 0;
            }
            add_fax_commands(faxlink_directory());
        }
    }
    empty_line();
    line("Checking SYS.QBC. Adding required parameters if necessary...");
    (void)run("setqbc", " sys.qbc XL 1");
    empty_line();
    line("Quillbay/Facsys installation complete.");
    empty_line();
    return 0;
}

}  // namespace qb::install
