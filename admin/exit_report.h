// The exit report: at the end of a program that stopped with a program
// error, the strings of the table for its run-time error number, filled
// with the code, the error address and the program name.
#pragma once
#include <string>
#include <vector>

namespace qb::admin {

// String numbers of the report.
inline constexpr int kStringReportFirst = 57;
inline constexpr int kStringReportLast = 68;

// The strings the report prints for a run-time error number (each already
// substituted), empty for numbers it does not report.
std::vector<std::string> exit_report_lines(int code, const std::string& address,
                                           const std::string& program);

// Installs the report into the chain of exit procedures.
void install_exit_report();

}  // namespace qb::admin
