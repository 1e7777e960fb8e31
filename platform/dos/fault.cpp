/*
 * Decides whether a file operation must fail on purpose. The rules come from QB_FAULT, are parsed
 * at the first question and then live in one process-wide list together with their counters. An
 * operation asks injected_fault before doing its work, and asking is what advances the counts, so
 * it must ask once per call.
 */
#include "platform/dos/fault.h"

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace qb::dos {
namespace {

struct Rule {
    FaultOp op;
    unsigned long at = 0;  // 1-based call number
    bool onward = false;
    std::string filter;
    unsigned long count = 0;
};

struct OpName {
    const char* name;
    FaultOp op;
    Error error;
};

constexpr std::array<OpName, 11> kOps{{
    {"open", FaultOp::kOpens, kAccessDenied},
    {"create", FaultOp::kCreates, kAccessDenied},
    {"read", FaultOp::kReads, kGeneralFailure},
    {"write", FaultOp::kWrites, kDiskFull},
    {"seek", FaultOp::kSeeks, kGeneralFailure},
    {"rename", FaultOp::kRenames, kAccessDenied},
    {"delete", FaultOp::kDeletes, kAccessDenied},
    {"flush", FaultOp::kFlushes, kDiskFull},
    {"mkdir", FaultOp::kMkdirs, kAccessDenied},
    {"exec", FaultOp::kExecs, kNoMemory},
    {"attrib", FaultOp::kAttribs, kAccessDenied},
}};

// Malformed items (no '=', an unknown operation, a number that is missing or 0) are dropped
// silently, and the rest of the setting still applies.
std::vector<Rule> parse(const char* setting) {
    std::vector<Rule> rules;
    std::string s = setting ? setting : "";
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find(',', pos);
        if (end == std::string::npos) end = s.size();
        std::string item = s.substr(pos, end - pos);
        pos = end + 1;
        std::size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string name = item.substr(0, eq);
        std::string rest = item.substr(eq + 1);
        Rule r{};
        bool known = false;
        for (const auto& o : kOps) {
            if (name == o.name) {
                r.op = o.op;
                known = true;
            }
        }
        if (!known) continue;
        // The filter is cut off first, because the '+' is looked for at the very end of what
        // remains: "write=3+~tmp" gives filter "tmp", then onward, then at = 3.
        std::size_t tilde = rest.find('~');
        if (tilde != std::string::npos) {
            r.filter = rest.substr(tilde + 1);
            rest = rest.substr(0, tilde);
        }
        if (!rest.empty() && rest.back() == '+') {
            r.onward = true;
            rest.pop_back();
        }
        r.at = std::strtoul(rest.c_str(), nullptr, 10);
        if (r.at == 0) continue;
        rules.push_back(r);
    }
    return rules;
}

std::vector<Rule>& rules() {
    static std::vector<Rule> r = parse(std::getenv("QB_FAULT"));
    return r;
}

Error error_of(FaultOp op) {
    for (const auto& o : kOps)
        if (o.op == op) return o.error;
    return kGeneralFailure;
}

}  // namespace

Error injected_fault(FaultOp op, std::string_view host_path) {
    Error result = kOk;
    for (Rule& r : rules()) {
        if (r.op != op) continue;
        if (!r.filter.empty() && host_path.find(r.filter) == std::string_view::npos) continue;
        // Each matching rule counts for itself, and the loop goes on after a hit, so that later
        // rules for the same operation do not fall behind.
        ++r.count;
        if (r.count == r.at || (r.onward && r.count > r.at)) result = error_of(op);
    }
    return result;
}

void reset_faults() {
    rules() = parse(std::getenv("QB_FAULT"));
}

}  // namespace qb::dos
