/*
 * Prints the closing report after a program error. The installed exit procedure restores the
 * cursor, reads the shared ExitState, has report_for choose string numbers for the code and writes
 * the filled-in strings to the console. It then rewrites that state, which run_program consults
 * once the exit procedures are done.
 */
#include "admin/exit_report.h"

#include "admin/program.h"
#include "admin/screen.h"
#include "admin/strings.h"

namespace qb::admin {
namespace {

struct Report {
    int first;   // string substituted
    int second;  // string printed after it, 0 for none
    bool with_code;
};

// The table of the report by run-time error number.
bool report_for(int code, Report* r) {
    switch (code) {
        case 2:
            *r = {57, 58, false};
            return true;
        case 3:
            *r = {59, 60, false};
            return true;
        case 5:
            *r = {61, 62, false};
            return true;
        case 101:
            *r = {63, 0, false};
            return true;
        case 160:
        case 161:
        case 162:
            *r = {64, 65, true};
            return true;
    }
    // Numbers with an entry of their own never get here: 3 was settled above with two strings,
    // while 4 takes string 66 and shows its code.
    if (code >= 1 && code <= 99)
        *r = {66, 0, true};
    else if (code >= 100 && code <= 199)
        *r = {67, 0, true};
    else if (code >= 200 && code <= 299)
        *r = {68, 0, true};
    else
        return false;
    return true;
}

}  // namespace

std::vector<std::string> exit_report_lines(int code, const std::string& address,
                                           const std::string& program) {
    Report r;
    if (!report_for(code, &r)) return {};
    // The placeholders shift with the form: the address is %2 when a code goes before it and %1
    // when none does.
    std::string list = r.with_code
                           ? "%1=" + std::to_string(code) + ";%2=" + address + ";%3=" + program
                           : "%1=" + address + ";%2=" + program;
    std::vector<std::string> lines{strings().substitute(r.first, list)};
    if (r.second) lines.push_back(strings().get(r.second));
    return lines;
}

void install_exit_report() {
    install_exit_procedure([] {
        normal_cursor();  // at every end, not only after an error
        ExitState& s = exit_state();
        if (!s.error) return;
        Console& out = console();
        out.prepare_report();
        out.write("\r\n");
        for (const auto& line : exit_report_lines(s.code, address_text(s.address), program_name()))
            out.write(line + "\r\n");
        out.write("\r\n");
        // With error still set, run_program would print its own runtime error line as well. The
        // exit code becomes 1 in place of the error number.
        s.error = false;
        s.address = 0;
        s.code = 1;
    });
}

}  // namespace qb::admin
