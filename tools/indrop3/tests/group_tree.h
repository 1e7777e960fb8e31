// Test fixture: a mail tree with a group's mailbox and parcel directory,
// the send queue, and an installed INDROP3 (a program directory with its
// address book), run as the gateway driver runs it.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "router/tests/tree.h"

namespace qb::indrop3::test {

// The book the fixture installs: Joe Smith and Ann Zed in group Sales Team
// / FS1 (mailbox salestm), a group with no members, a long group for the
// wrapping, a person and a list.
extern const char* const kBook;
inline constexpr const char* kMailbox = "users/salestm/qb";
inline constexpr const char* kGroupParcels = "users/salestm/iparcel";

class GroupTree : public router::test::MailTree {
  public:
    // Installs the program (linked as INDROP3 from bin, or the given build)
    // and the book built from source.
    explicit GroupTree(const std::string& book = kBook, const std::string& bin = QB_BIN);

    std::string program() const { return (base() / "prog" / "INDROP3").string(); }
    std::string dos(const std::string& rel) const { return "C:" + (root() / rel).string(); }

    // A message in the mailbox, lines joined with CR LF.
    void message(const std::string& name, const std::vector<std::string>& lines) const;
    // Runs with the mailbox, the send queue, FS1 and the group's name.
    router::test::Outcome distribute(const std::map<std::string, std::string>& env = {},
                                     const std::string& group = "Sales Team") const;
    // The messages in the send queue with their bytes.
    std::map<std::string, std::string> queued() const;
};

// The names a new message's Attachment header lists.
std::vector<std::string> attachment_line(const std::string& message);

}  // namespace qb::indrop3::test
