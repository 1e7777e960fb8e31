// HUBSETUP: installs the Service Manager into the Quillbay program
// directory it is started in, step by step over the script commands.
#include "install/hubsetup.h"

#include <string>

#include "install/script.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/dos/env.h"
#include "platform/dos/path.h"

namespace qb::install {
namespace {

// Closes the refusal messages, after which the user must start again from the beginning.
constexpr const char* kRerun = "If you wish to install the Service Manager, please rerun HUBSETUP.";

std::string padded(std::string text, std::size_t width) {
    // Longer text passes through uncut.
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

std::string mv_value() {
    auto v = dos::get_env("MV");
    // The lower-case name is tried only when MV is unset. An MV that is set but empty hides it and
    // counts as no location.
    if (!v) v = dos::get_env("mv");
    return v.value_or("");
}

// The location of a possible MHS: MV as a line, else MHSPATH.TXT's content.
void show_location() {
    if (const std::string mv = mv_value(); !mv.empty()) {
        line(mv);
        return;
    }
    empty_line();
    // Copying to the CON device shows the file on the screen.
    if (file_exists("MHSPATH.TXT")) (void)copy("MHSPATH.TXT", "CON");
}

// hubsetup asks for a name only when this file is missing, so removing it makes the next run ask
// again.
void clean_up() {
    if (file_exists("mhs\\qbhost.txt")) delete_files("mhs\\qbhost.txt");
}

// Shown when hubcheck returns 5 or more, or could not be started.
void verification_message() {
    clear_screen();
    empty_line();
    write("\n\r");
    for (const char* l :
         {"The Quillbay Service Manager cannot co-exist with the Novell's MHS. HUBSETUP",
          "looks for MHSPATH.TXT or the DOS environment variable MV to locate possible",
          "MHS installations on your network. One of these were found and point to an MHS",
          "installation on another server. HUBSETUP must verify that MHS is not",
          "installed at this location before continuing. "})
        line(l);
    empty_line();
    write("Unable to verify possible MHS installation at: ");
    show_location();
    empty_line();
    line(kRerun);
    clean_up();
}

void mhs_message() {
    clear_screen();
    empty_line();
    for (const char* l : {"An MHS installation was found on this network. The Service Manager",
                          "cannot co-exist with MHS. Please install your add-on products as MHS",
                          "gateways and not as Service Manager services. "})
        line(l);
    empty_line();
    write("MHS found at ");
    // MV is tried first, then an MHS program under the root of the current drive, then
    // MHSPATH.TXT; the first that applies is the one shown.
    if (const std::string mv = mv_value(); !mv.empty()) {
        line(mv);
        empty_line();
        line(kRerun);
    } else if (file_exists("\\mhs\\exe\\mhs.exe")) {
        line("SYS:\\MHS.");
    } else {
        empty_line();
        if (file_exists("MHSPATH.TXT")) (void)copy("MHSPATH.TXT", "CON");
        empty_line();
        line(kRerun);
    }
    clean_up();
}

void unpack() {
    {
        // The inner scope ends the redirection, so only flag is silenced and HUBTREE's output
        // stays visible.
        Redirect nul(dos::Output::kNul);
        // Flag n makes the file writable again before HUBTREE unpacks; it is set back to read-only
        // afterwards. On a first installation there is no file to change.
        if (file_exists("mhs\\qbserve.flg")) (void)run("flag", " mhs\\qbserve.flg n");
    }
    (void)run("HUBTREE", " -d -o");
    {
        Redirect nul(dos::Output::kNul);
        (void)run("flag", " mhs\\qbserve.flg ro");
    }
    (void)run("ncopy", " indrop.exe mhs\\mail\\gates\\qb\\public");
}

// The input mask LLLLLLLL: up to eight letters, Enter ends.
std::string read_name() {
    std::string name;
    for (;;) {
        const bios::Key k = bios::read_key();
        const char c = static_cast<char>(bios::key_ascii(k));
        // Enter ends the input at any length, so an empty name is accepted.
        if (c == '\r') break;
        // With nothing left to erase, Backspace falls through to the beep, as do digits, blanks
        // and a ninth letter.
        if (c == '\b' && !name.empty()) {
            name.pop_back();
            // Steps back, blanks the letter and steps back again, so the screen matches name.
            write("\b \b");
        } else if (((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && name.size() < 8) {
            name += c;
            write(std::string(1, c));
        } else {
            bios::beep(800, 100);
        }
    }
    write("\r\n");
    // Letters are echoed as typed but returned in capitals: Acme becomes ACME.
    return strip_trailing(strip_leading(upper(name)));
}

void ask_name() {
    clear_screen();
    empty_line();
    line("Identifying Your Service Manager.");
    empty_line();
    for (const char* l :
         {"Select a name (up to eight characters) that identifies your Service",
          "Manager installation. The name is used internally for routing messages to",
          "and from services. Certain Quillbay add-on products may use this name when",
          "identifying your organization to other electronic mail systems."})
        line(l);
    empty_line();
    line("Typically, a name that closely matches the name of your organization is a");
    line("good choice. For example, Acme Widget Co. would enter \"Acme\" at the prompt");
    line("below.");
    empty_line();
    write("Service Manager name: ");
    // The name must be read before the redirection starts, or the echoed letters would go into the
    // file. The redirection lasts until the function returns.
    const std::string name = read_name();
    Redirect to(dos::Output::kCreate, "mhs\\qbhost.txt");
    (void)write(name + "\r\n");
}

void create_batch_file() {
    empty_line();
    line("Creating QBSERVIC.BAT...");
    empty_line();
    // Placed after the progress lines so that they reach the screen; everything written from here
    // on goes into the batch file.
    Redirect to(dos::Output::kCreate, "qbservic.bat");
    // Each text is padded to the width beside it: the 22 characters of the CD line gain three
    // blanks. The 48-character ECHO line would overrun 25, hence its 50. In the batch loop, IF
    // ERRORLEVEL 1 is true for any exit code of 1 or more.
    const std::pair<const char*, std::size_t> lines[] = {
        {":START", 25},
        {"CD SYS:PUBLIC\\QUILLBAY", 25},
        {"HUBRELAY -1", 25},
        {"ECHO OFF", 25},
        {"ECHO TO STOP THE SERVICE MANAGER, PRESS ANY KEY.", 50},
        {"ECHO ON", 25},
        {"DELAY 5", 25},
        {"IF ERRORLEVEL 1 GOTO OUT", 25},
        {"GOTO START", 25},
        {":OUT", 25},
    };
    for (const auto& [text, width] : lines) (void)write(padded(text, width) + "\r\n");
}

// Every line upper-cased and trimmed with one blank after it; the lines
// naming the Quillbay directory go to the one this run is in.
void rewrite_batch_file() {
    const std::string cwd = upper(dos::current_directory().value_or(""));
    const bool written = rewrite_lines("qbservic.bat", "qbservic.out", [&](const std::string& l) {
        // position yields "0" when the text is absent. A matching line is replaced whole: in
        // APPS\QB, CD SYS:PUBLIC\QUILLBAY becomes CD SYS:APPS\QB with one blank after it.
        return std::vector<std::string>{position("\\QUILLBAY", l) != "0" ? "CD SYS:" + cwd + " "
                                                                         : l + " "};
    });
    // A rewrite cut short (a full disk) must not replace the loop.
    if (!written) line("Error: QBSERVIC.BAT could not be rewritten.");
}

}  // namespace

// Every path returns 0, refusals included, so the outcome shows only on the screen.
int hubsetup(int, char**) {
    if (file_exists("qbappcon.$$$")) (void)copy("qbappcon.$$$", "qbappcon.exe");
    // Deleted only after the copy above, which puts the waiting file in place under its final
    // name.
    if (file_exists("qbappcon.$$$")) delete_files("qbappcon.$$$");
    // book.txt serves as the sign that the current directory holds Quillbay.
    if (!file_exists("book.txt")) {
        clear_screen();
        empty_line();
        line("Quillbay not installed.");
        empty_line();
        return 0;
    }
    // Clears what an earlier run may have left, so the rewrite starts without an old output file.
    if (file_exists("qbservic.out")) delete_files("qbservic.out");
    // Keeps the user's own batch file as it was before this run edits it.
    if (file_exists("qbservic.bat")) (void)copy("qbservic.bat", "qbservic.bk$");
    // A checker that cannot be started verifies nothing.
    const int found = run("hubcheck").value_or(5);
    // From hubcheck, 5 or more means unverified, and 3 or 1 means MHS was found; both stop before
    // anything is unpacked. 4 continues without unpacking, and the remaining codes, such as 0 and
    // 2, unpack first.
    if (found >= 5) {
        verification_message();
        return 0;
    }
    if (found == 3 || found == 1) {
        mhs_message();
        return 0;
    }
    if (found != 4) unpack();
    // A name and batch file from an earlier installation are kept; only missing ones are made.
    if (!file_exists("mhs\\qbhost.txt")) ask_name();
    if (!file_exists("qbservic.bat")) create_batch_file();
    empty_line();
    line("Checking QBSERVIC.BAT. Modifying if necessary.");
    // Runs on a batch file just created too, because its CD line names a fixed directory that may
    // not be this one.
    rewrite_batch_file();
    empty_line();
    line("Quillbay Service Manager installation complete.");
    empty_line();
    return 0;
}

}  // namespace qb::install
