// Test fixture: a mail tree with the Internet gateway "inet" (its settings,
// INDROP.EXE linked to the built inbound program) and registered users, and
// runs of the accept and inbound programs over it.
#pragma once
#include <string>
#include <vector>

#include "router/tests/tree.h"

namespace qb::internet::test {

inline constexpr const char* kDomain = "quillbay.test";

class GatewayTree : public router::test::MailTree {
  public:
    // Users JSMITH and ANN; extra settings lines are added to INTERNET.INI.
    explicit GatewayTree(const std::string& settings = "");

    std::string gateway_dir() const;  // DOS form
    // The accept program with the message on its standard input.
    router::test::Outcome accept(const std::string& message, const std::vector<std::string>& rcpt,
                                 const std::string& sender = "arthur@example.org",
                                 const std::map<std::string, std::string>& env = {}) const;
    // The gateway's INDROP.EXE, as the router starts it.
    router::test::Outcome inbound(const std::map<std::string, std::string>& env = {}) const;
    std::string inbound_program() const;

    std::vector<std::string> spool() const { return files("gates/inet/spool"); }
};

// A small Internet message to a user of the site; lines end in CR LF.
std::string mail(const std::string& subject, const std::string& body = "Hello.\n",
                 const std::string& to = "jsmith@quillbay.test");

}  // namespace qb::internet::test
