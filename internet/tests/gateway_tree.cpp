/*
 * Lays out a mail tree in the constructor and turns test calls into program runs over it. A test
 * normally calls accept() to put mail in the spool, then inbound() to have it converted; both
 * return the outcome of the run for the test to judge.
 */
#include "internet/tests/gateway_tree.h"

#include <filesystem>

namespace qb::internet::test {

namespace fs = std::filesystem;

GatewayTree::GatewayTree(const std::string& settings) {
    add_gateway("inet");
    add_user("JSMITH");
    add_user("ANN");
    write("gates/inet/public/INTERNET.INI",
          "Domain = " + std::string(kDomain) + "\nLocal-workgroup = QB\n" + settings);
    // The link is made without checking its target, so an unbuilt program shows up when it is run,
    // not here.
    fs::create_symlink(std::string(QB_BIN) + "/inetin", inbound_program());
}

std::string GatewayTree::gateway_dir() const {
    // Puts a drive letter before the host path: a root of /tmp/t gives C:/tmp/t/gates/inet.
    return "C:" + (root() / "gates" / "inet").string();
}

std::string GatewayTree::inbound_program() const {
    return (root() / "gates" / "inet" / "public" / "INDROP.EXE").string();
}

router::test::Outcome GatewayTree::accept(const std::string& message,
                                          const std::vector<std::string>& rcpt,
                                          const std::string& sender,
                                          const std::map<std::string, std::string>& env) const {
    // The program takes its arguments by position: gateway directory, sender, then the recipients.
    std::vector<std::string> args = {gateway_dir(), sender};
    args.insert(args.end(), rcpt.begin(), rcpt.end());
    return run_program(std::string(QB_BIN) + "/qbaccept", args, env, message);
}

router::test::Outcome GatewayTree::inbound(const std::map<std::string, std::string>& env) const {
    return run_program(inbound_program(), {}, env);
}

std::string mail(const std::string& subject, const std::string& body, const std::string& to) {
    return router::test::crlf(
        "From: Arthur Dent <arthur@example.org>\nTo: " + to + "\nSubject: " + subject +
        "\nDate: Tue, 29 Dec 2026 10:15:00 +0000\nMIME-Version: 1.0\n\n" + body);
}

}  // namespace qb::internet::test
