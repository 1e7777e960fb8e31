/*
 * Checks the mail tree's path functions as plain text, with no directories on disk. The expected
 * strings also fix how separators are treated: those already in a path are kept as written, and
 * added ones are backslashes.
 */
#include "mailtree/mailtree.h"

#include <gtest/gtest.h>

namespace qb::mailtree {
namespace {

TEST(MailTree, PathsFromTheRoot) {
    const std::string r = "c:\\m";
    EXPECT_EQ(send_queue(r), "c:\\m\\snd");
    EXPECT_EQ(send_parcels(r), "c:\\m\\parcel");
    // A root that ends in a separator must not get a second one.
    EXPECT_EQ(users("c:\\m\\"), "c:\\m\\users");
    EXPECT_EQ(mailbox(r, "ann"), "c:\\m\\users\\ann\\qb");
    EXPECT_EQ(mailbox_parcels(r, "ann"), "c:\\m\\users\\ann\\iparcel");
    const GatewayDirs g = gateway(r, "fax");
    EXPECT_EQ(g.in, "c:\\m\\gates\\fax\\in");
    EXPECT_EQ(g.in_parcels, "c:\\m\\gates\\fax\\iparcel");
    EXPECT_EQ(g.out, "c:\\m\\gates\\fax\\out");
    EXPECT_EQ(g.out_parcels, "c:\\m\\gates\\fax\\oparcel");
    EXPECT_EQ(g.public_dir, "c:\\m\\gates\\fax\\public");
    // MV with or without its separator.
    EXPECT_EQ(root_under("F:\\srv"), "F:\\srv\\mhs\\mail");
    EXPECT_EQ(root_under("F:/srv/"), "F:/srv/mhs\\mail");
    // A drive alone gets a separator, which makes the path absolute.
    EXPECT_EQ(root_under("F:"), "F:\\mhs\\mail");
}

TEST(MailTree, NeverGateways) {
    for (const char* name : {"hubrelay", "HubRelay", "snd", "SND", "", ".", ".."})
        EXPECT_FALSE(may_be_gateway(name)) << name;
    // Names that only resemble the reserved ones are allowed, so the match must be on the whole
    // name.
    for (const char* name : {"fax", "hubrela", "snd2", "sndx"})
        EXPECT_TRUE(may_be_gateway(name)) << name;
}

// RP and its SQ file sit beside the user directory however it is written.
TEST(MailTree, BesideTheUserDirectory) {
    struct Case {
        const char* user_dir;
        const char* replies;
        const char* signal;
    };
    // "C:ann" has no separator to split at, so the drive is its parent and the result stays
    // relative to the drive: "C:RP".
    const Case cases[] = {
        {"C:\\mail\\ann", "C:\\mail\\RP", "C:\\mail\\RP\\SQ\\ann"},
        {"C:/mail/ann/", "C:/mail/RP", "C:/mail/RP\\SQ\\ann"},
        {"ann", "RP", "RP\\SQ\\ann"},
        {"C:ann", "C:RP", "C:RP\\SQ\\ann"},
        {"mail\\ann", "mail\\RP", "mail\\RP\\SQ\\ann"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(replies_beside(c.user_dir), c.replies) << c.user_dir;
        EXPECT_EQ(signal_file_beside(c.user_dir), c.signal) << c.user_dir;
    }
    EXPECT_EQ(parcels_beside("C:\\m\\users\\ann\\qb"), "C:\\m\\users\\ann\\iparcel");
    // A bare name has an empty parent, and the sibling then comes out bare too.
    EXPECT_EQ(parcels_beside("qb"), "iparcel");
    EXPECT_EQ(send_parcels_beside("C:/m/snd/"), "C:/m/parcel");
}

}  // namespace
}  // namespace qb::mailtree
