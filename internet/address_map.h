// Addresses between the two sides, one small documented mapping:
//   Quillbay user @ workgroup  <->  name@domain
// - an alias of the aliases file, either way;
// - a Quillbay user of this site (any workgroup but the gateway's) is
//   <user in lower case>@<Domain>, and back to <USER> @ <Local-workgroup>;
// - a Quillbay address at the gateway names its Internet address in
//   braces: JDOE @ INET {john.doe@example.com}; mail from the Internet
//   gives its sender that form, so a reply goes back;
// display names ride along: "John Doe" <jd@x> <-> JDOE @ INET {jd@x} (John Doe).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internet/settings.h"

namespace qb::internet {

// One line of the aliases file: a Quillbay address and an Internet address,
// separated by blanks or "=", for example
//   JSMITH @ SALES   john.smith@qb.example
//   BOB @ INET       bob@partner.example
// Lines starting with ";" or "#" are comments.
struct Alias {
    std::string user, workgroup;  // as written
    std::string internet;         // local@domain
};
// Raises ConfigError naming the line for a line that is not of that form.
std::vector<Alias> parse_aliases(std::string_view text);

// A plain address (local@domain) we hand to the mail server or put in a header: dot-atom
// local part (letters, digits and !#$%&'*+/=?^_`{|}~- with single dots),
// one "@", a domain of letters, digits, "-" and dots; 254 characters at
// most; never begins with "-". Everything else is refused, so no address
// can reach a command line as a switch or break a header.
bool is_safe_addr_spec(std::string_view address);
// A Quillbay user name that may stand as a mailbox directory and in an
// SMF address: 1-8 letters, digits, "-", "_", "$", "#".
bool is_quillbay_user(std::string_view user);

struct InternetAddress {
    std::string address;  // local@domain
    std::string display;  // UTF-8, may be empty
};

struct QuillbayAddress {
    std::string user, workgroup;
    std::string internet;  // the braces part, for an Internet correspondent
    std::string display;   // code page 437, may be empty
    // The SMF address text: USER @ WG, then " {internet}" and " (display)"
    // when present. The display holds no character that could end or split
    // the address (brackets, quotes, commas, "@", control characters).
    std::string text() const;
};

class AddressMap {
  public:
    AddressMap(Settings settings, std::vector<Alias> aliases);
    // The settings' aliases file (none when it does not exist).
    static AddressMap load(const Settings& settings);

    // An SMF address text (JSMITH @ SALES (John Smith)) as an Internet
    // address; none when it has no Internet form. The display is the
    // parenthesised part converted to UTF-8.
    std::optional<InternetAddress> to_internet(std::string_view smf_address) const;

    // An Internet recipient of mail coming in: a Quillbay user of this site
    // (alias, or <user>@<Domain>); none for anyone else.
    std::optional<QuillbayAddress> recipient(std::string_view address) const;
    // An Internet sender (display in UTF-8): the alias or site user it
    // stands for, otherwise SHORT @ <gateway> {address} (display).
    QuillbayAddress sender(std::string_view address, std::string_view display) const;

    const Settings& settings() const { return settings_; }

  private:
    const Alias* alias_of(std::string_view user, std::string_view workgroup) const;
    const Alias* alias_of(std::string_view internet) const;

    Settings settings_;
    std::vector<Alias> aliases_;
};

}  // namespace qb::internet
