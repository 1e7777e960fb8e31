/*
 * Tests the settings and aliases parsers, the check on plain addresses, the mapping between
 * Quillbay and Internet addresses in both directions, and the character conversion beneath it. The
 * mapping tests share one map, built by site() and map() from text in this file, so a change to
 * either helper changes what those tests expect. The two directions are tested separately and then
 * joined in a round trip.
 */
#include "internet/address_map.h"

#include <gtest/gtest.h>

#include "internet/charset.h"

namespace qb::internet {
namespace {

// There is no Workgroup line, so the gateway takes the directory name inet. The domain is in mixed
// case on purpose, as it must come out in lower case.
Settings site() {
    return parse_settings("Domain = QB.Example\nLocal-workgroup = HUB\n", "inet",
                          "C:/g/inet/public");
}

// The two aliases cover both ways of writing one, with blanks and with "=". The second belongs to
// the gateway's own workgroup, so it names an outside correspondent and not a local user.
AddressMap map() {
    return AddressMap(site(), parse_aliases("; operator's aliases\n"
                                            "JSMITH @ SALES   john.smith@qb.example\n"
                                            "BOB @ INET = bob@partner.example\n"));
}

TEST(Settings, DefaultsAndKeys) {
    const Settings s = parse_settings(
        "; comment\r\nworkgroup = SMTP\r\nDOMAIN = Site.Example\r\nLocal-workgroup=HUB\r\n"
        "Max-parts = 7\r\nSendmail = /usr/sbin/sendmail -C /run/pf\r\nAliases = NAMES.TXT\r\n",
        "inet", "C:/m/gates/inet/public");
    EXPECT_EQ(s.gateway, "SMTP");
    EXPECT_EQ(s.domain, "site.example");
    EXPECT_EQ(s.limits.parts, 7u);
    // A key that is not in the text keeps the default of the struct.
    EXPECT_EQ(s.limits.depth, Limits{}.depth);
    EXPECT_EQ(s.sendmail, (std::vector<std::string>{"/usr/sbin/sendmail", "-C", "/run/pf"}));
    // The bare file name is joined to the public directory with a backslash, though the path given
    // uses slashes.
    EXPECT_EQ(s.aliases, "C:/m/gates/inet/public\\NAMES.TXT");
    EXPECT_EQ(site().gateway, "inet");
    EXPECT_EQ(site().sendmail, std::vector<std::string>{"/usr/sbin/sendmail"});
}

// Each text has a single fault. The first two lack a required key; the others have an unknown key,
// a zero, a number with a letter after it, a line without "=" and a control character.
TEST(Settings, BadFilesAreRefused) {
    for (const char* text :
         {"Local-workgroup = HUB\n",  // no domain
          "Domain = x.example\n",     // no local workgroup
          "Domain = x\nLocal-workgroup = H\nColour = red\n",
          "Domain = x\nLocal-workgroup = H\nMax-parts = 0\n",
          "Domain = x\nLocal-workgroup = H\nMax-depth = 9x\n",
          "Domain = x\nLocal-workgroup = H\nnonsense\n", "Domain = x\x01y\nLocal-workgroup = H\n"})
        EXPECT_THROW(parse_settings(text, "inet", "C:/p"), ConfigError) << text;
}

// In order: no workgroup, a user name that is too long, an address that starts with "-", and no
// address at all.
TEST(Aliases, BadLinesAreRefused) {
    for (const char* text : {"JSMITH john@x.example\n", "LONGUSERNAME @ WG a@b.example\n",
                             "JS @ WG -rf@b.example\n", "JS @ WG\n"})
        EXPECT_THROW(parse_aliases(text), ConfigError) << text;
}

// An address that passes may end up on the mail program's command line and in headers, so the
// refused samples include switches, blanks, line breaks, pipes and paths besides plain syntax
// errors.
TEST(AddressMap, SafeAddrSpecs) {
    struct Case {
        const char* address;
        bool safe;
    } cases[] = {
        {"john.doe@example.com", true},
        {"o'brien+tag@mail.example", true},
        {"-oQ/tmp/x@example.com", false},  // a switch to the mail server
        {"a@b@example.com", false},
        {"a..b@example.com", false},
        {".a@example.com", false},
        {"a@-example.com", false},
        {"a@example..com", false},
        {"a b@example.com", false},
        {"a@example.com\r\nBcc: x@y.z", false},
        {"|/bin/sh@example.com", false},
        {"/etc/passwd@example.com", false},
        {"a}@example.com", false},
        {"@example.com", false},
        {"a@", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_safe_addr_spec(c.address), c.safe) << c.address;
}

// Covers the three sources of an Internet address: an alias, the user name at the site's domain
// for the local workgroup, and the address in braces for the gateway's workgroup. An address in
// braces that is not a plain one gives no result rather than a repaired one.
TEST(AddressMap, QuillbayToInternet) {
    const AddressMap m = map();
    struct Case {
        const char* smf;
        const char* address;  // nullptr: no Internet form
        const char* display;
    } cases[] = {
        {"JSMITH @ SALES (John Smith)", "john.smith@qb.example", "John Smith"},  // alias
        {"AB @ HUB (Ann Bee)", "ab@qb.example", "Ann Bee"},                      // site user
        {"JDOE @ INET {jd@example.com} (J. Doe)", "jd@example.com", "J. Doe"},
        {"bob @ inet", "bob@partner.example", ""},  // alias, case folded
        {"NOBODY @ INET", nullptr, ""},             // at the gateway without an address
        {"X @ INET {-oQ/tmp@example.com}", nullptr, ""},
        {"X @ INET {a@b.example\r\nBcc: c@d.example}", nullptr, ""},
        {"NO AT SIGN", nullptr, ""},
    };
    for (const Case& c : cases) {
        auto got = m.to_internet(c.smf);
        // An ASSERT, because got is dereferenced below; the cases that expect no address end at
        // the continue.
        ASSERT_EQ(got.has_value(), c.address != nullptr) << c.smf;
        if (!got) continue;
        EXPECT_EQ(got->address, c.address) << c.smf;
        EXPECT_EQ(got->display, c.display) << c.smf;
    }
    // Byte 81 is u with diaeresis in code page 437 and becomes the two bytes C3 BC in UTF-8.
    EXPECT_EQ(m.to_internet("RB @ HUB (J\x81rgen)").value().display, "J\xC3\xBCrgen");
}

TEST(AddressMap, InternetToQuillbay) {
    const AddressMap m = map();
    // The alias is found without regard to case and wins over the general rule, which would have
    // looked for a user named John.Smith.
    EXPECT_EQ(m.recipient("John.Smith@QB.example")->text(), "JSMITH @ SALES");
    EXPECT_EQ(m.recipient("ab@qb.example")->text(), "AB @ HUB");
    EXPECT_FALSE(m.recipient("bob@partner.example"));  // an alias at the gateway is no user
    EXPECT_FALSE(m.recipient("toolongname@qb.example"));
    EXPECT_FALSE(m.recipient("ab@other.example"));
    EXPECT_FALSE(m.recipient("../x@qb.example"));

    // A sender with an alias gets the alias name and needs no address in braces, since the alias
    // leads back to it.
    EXPECT_EQ(m.sender("bob@partner.example", "Bob").text(), "BOB @ INET (Bob)");
    // The user name drops the dot, goes to upper case and is cut to eight characters: mary.jones
    // becomes MARYJONE. The braces keep the full address for replies. Quotes, parentheses, the
    // comma, the "@" and the line break are taken out of the display name, as they could be read
    // as part of the address or start a new header.
    EXPECT_EQ(m.sender("mary.jones@ext.example", "Mary (\"MJ\"), @home\r\nTo: x").text(),
              "MARYJONE @ inet {mary.jones@ext.example} (Mary MJ home To: x)");
    // An address that cannot be given back out keeps no braces part.
    EXPECT_EQ(m.sender("we{ir}d@ext.example", "").text(), "WEIRD @ inet");
    EXPECT_EQ(m.sender("j\xC3\xBCrgen@ext.example", "J\xC3\xBCrgen").display, "J\x81rgen");
}

// A reply must reach the address exactly as it was written, including its capitals. The shortened
// user name could not provide that; the part in braces does.
TEST(AddressMap, ReplyRoundTrip) {
    const AddressMap m = map();
    const QuillbayAddress q = m.sender("Carol@Ext.Example", "Carol C");
    const auto back = m.to_internet(q.text());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->address, "Carol@Ext.Example");
    EXPECT_EQ(back->display, "Carol C");
}

TEST(Charset, BothWays) {
    EXPECT_EQ(utf8_from_cp437("plain"), "plain");
    EXPECT_EQ(utf8_from_cp437("\x84\xE1\xC9"), "\xC3\xA4\xC3\x9F\xE2\x95\x94");
    EXPECT_EQ(cp437_from_utf8("\xC3\xA4\xC3\x9F"), "\x84\xE1");
    // The three bytes of the euro sign become a single question mark, and so does the stray byte
    // FF; the blank between them is kept.
    EXPECT_EQ(cp437_from_utf8("\xE2\x82\xAC \xFF"), "? ?");  // no euro; a broken byte
}

}  // namespace
}  // namespace qb::internet
