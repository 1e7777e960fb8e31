/*
 * Checks effective rights, supervisor equivalence, the text form of a bindery and the canonical
 * form of names. The tests that need a filled bindery each take a fresh one from sample(), so a
 * change made in one cannot reach another. The rights test puts the same questions to
 * effective_rights() and to RightsIndex, which must agree. The bindery tests send one through
 * encoding and decoding, then check that broken texts are refused.
 */
#include <gtest/gtest.h>

#include "platform/netware/bindery.h"
#include "platform/netware/rights.h"

namespace qb::netware {
namespace {

constexpr std::uint8_t R = kRightRead, W = kRightWrite, O = kRightOpen, C = kRightCreate,
                       E = kRightDelete, F = kRightSearch, M = kRightModify;

// Returns the ID and not the Object pointer, so callers can go on adding objects without relying
// on that pointer.
ObjectId add_user(Bindery& b, const char* name, std::vector<ObjectId> equals) {
    Object* o = b.add(name, kTypeUser);
    o->equals = std::move(equals);
    return o->id;
}

Bindery sample() {
    Bindery b;
    b.add("SUPERVISOR", kTypeUser, kSupervisorId);
    const ObjectId everyone = b.add("EVERYONE", kTypeGroup)->id;
    const ObjectId staff = b.add("STAFF", kTypeGroup)->id;
    const ObjectId alice = add_user(b, "ALICE", {everyone});
    add_user(b, "BOB", {everyone, staff});
    add_user(b, "CAROL", {kSupervisorId});
    // DAVE lists only ALICE, so what he gets in SYS:DATA\X and VOL1: has to come from her own
    // assignments.
    add_user(b, "DAVE", {alice});
    add_user(b, "EVE", {});  // not listed in EVERYONE, still gets its rights
    b.set_trustee(everyone, "SYS:PUBLIC", R | F);
    b.set_trustee(staff, "SYS:DATA", R | W | C | F);
    // Narrower than STAFF's grant on SYS:DATA above it. BOB therefore drops from R, W, C and F to
    // F alone in LOCKED and below.
    b.set_trustee(staff, "SYS:DATA\\LOCKED", F);
    // STAFF has no assignment on PRIVATE itself, so its grant from SYS:DATA still reaches there
    // and BOB's E is added to it.
    b.set_trustee(b.find("BOB", kTypeUser)->id, "SYS:DATA\\PRIVATE", E);
    b.set_trustee(alice, "SYS:DATA\\X", E);
    b.set_trustee(alice, "VOL1:", M);
    return b;
}

TEST(Rights, EffectiveRightsFollowTheNearestAssignmentOfEachHolder) {
    const Bindery b = sample();
    struct Case {
        const char* user;
        const char* dir;
        // The exact value, open bit included. No assignment in sample() grants O, yet it is
        // expected wherever R, W or C is: R | F gives R | F | O, while F alone stays F.
        std::uint8_t want;
    } cases[] = {
        {"SUPERVISOR", "SYS:", kAllRights},
        {"CAROL", "VOL2:ANY\\WHERE", kAllRights},  // security-equivalent to the supervisor
        {"ALICE", "SYS:PUBLIC", R | F | O},        // EVERYONE's, with the open bit
        {"ALICE", "SYS:PUBLIC\\A\\B", R | F | O},  // inherited down the path
        {"EVE", "SYS:PUBLIC", R | F | O},
        {"ALICE", "SYS:", 0},
        {"ALICE", "SYS:PUBLICX", 0},  // a sibling that merely starts alike
        {"BOB", "SYS:DATA", R | W | C | F | O},
        {"BOB", "SYS:DATA\\LOCKED\\IN", F},  // the group's nearer grant replaces its wider one
        {"BOB", "SYS:DATA\\PRIVATE", R | W | C | F | E | O},  // the user's own joins the group's
        {"ALICE", "SYS:DATA\\X\\Y", E},  // no read, write or create: no open bit
        {"DAVE", "SYS:DATA\\X", E},      // through its equivalence to ALICE
        {"DAVE", "VOL1:Q", M},
        {"BOB", "VOL1:", 0},
        {"NOBODY", "SYS:PUBLIC", 0},
    };
    RightsIndex index(b);
    for (const auto& c : cases) {
        const Object* u = b.find(c.user, kTypeUser);
        // NOBODY has no object, so the question is asked with the ID 0x7777. The expected 0 in
        // SYS:PUBLIC shows that EVERYONE's rights go only to users the bindery knows.
        const ObjectId id = u ? u->id : 0x7777;
        EXPECT_EQ(effective_rights(b, id, c.dir), c.want) << c.user << " " << c.dir;
        EXPECT_EQ(index.effective(id, c.dir), c.want) << c.user << " " << c.dir << " (index)";
        // Asked a second time so that an answer remembered from the first call must match it.
        EXPECT_EQ(index.effective(id, c.dir), c.want) << c.user << " " << c.dir << " (again)";
    }
}

TEST(Rights, OnlySupervisorEquivalentsCountAsSupervisor) {
    const Bindery b = sample();
    EXPECT_TRUE(is_supervisor_equivalent(b, kSupervisorId));
    EXPECT_TRUE(is_supervisor_equivalent(b, b.find("CAROL", kTypeUser)->id));
    // DAVE is equivalent to ALICE, whose own list holds only EVERYONE, so nothing leads him to the
    // supervisor.
    EXPECT_FALSE(is_supervisor_equivalent(b, b.find("DAVE", kTypeUser)->id));
    EXPECT_FALSE(is_supervisor_equivalent(b, b.find("EVERYONE", kTypeGroup)->id));
}

TEST(Bindery, EncodesAndDecodesEveryField) {
    Bindery b = sample();
    // sample() sets no stamp, password, address or members. They are filled in here, since the
    // comparison could not notice the loss of a field that was left at its default.
    b.stamp = 42;
    b.find("ALICE", kTypeUser)->password = Verifier{2, 67108864, {1, 2, 3}, {9, 8, 7}};
    // The length is given because the address starts with zero bytes; without it the string would
    // end at the first one and be empty.
    b.add("FS1", kTypeFileServer)->net_address = std::string("\0\0\0\1\0\0\0\0\0\1\x04\x51", 12);
    b.find("STAFF", kTypeGroup)->members = {b.find("ALICE", kTypeUser)->id};
    const auto back = decode_bindery(encode_bindery(b));
    // Ends the test here on failure, as the next line dereferences the result.
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, b);
}

TEST(Bindery, RefusesDamagedText) {
    const std::string good = encode_bindery(sample());
    // The undamaged text has to decode, or the refusals below would prove nothing.
    ASSERT_TRUE(decode_bindery(good));
    const std::string head = "QBBINDERY 1\nstamp 1\nnext 1A000009\n";
    // The faults include an ID used twice, G as a hex digit, a lower-case name, a trustee with
    // rights 00, a ".." in a directory, and a stamp too large for 64 bits.
    const char* damaged[] = {
        "",
        "QBBINDERY 2\nstamp 1\n",
        "QBBINDERY 1\nstamp 1",            // no final line end
        "QBBINDERY 1\nequals 00000001\n",  // property before any object
        "QBBINDERY 1\nobject 00000001 0001 33 SUPERVISOR\nobject 00000001 0002 11 X\n",
        "QBBINDERY 1\nobject 0000000G 0001 33 A\n",
        "QBBINDERY 1\nobject 00000002 0001 33 lower\n",
        "QBBINDERY 1\nobject 00000002 0001 133 A\n",
        "QBBINDERY 1\nobject 00000002 0001 11 A\npassword 2 67108864 00 11\n",
        "QBBINDERY 1\nobject 00000002 0004 11 A\naddress 0000\n",
        "QBBINDERY 1\ntrustee 00000002 41 SYS:A\\..\\B\n",
        "QBBINDERY 1\ntrustee 00000002 00 SYS:A\n",
        "QBBINDERY 1\ntrustee 00000002 41 SYS:A extra\n",
        "QBBINDERY 1\nstamp 99999999999999999999999\n",
        "QBBINDERY 1\nowner x\n",
    };
    for (const char* text : damaged) EXPECT_FALSE(decode_bindery(text)) << text;
    // The header alone is accepted, so the refusal that follows comes from the added object line
    // with its name of 48 characters.
    EXPECT_TRUE(decode_bindery(head));
    EXPECT_FALSE(decode_bindery(head + "object 00000002 0001 11 " + std::string(48, 'A') + "\n"));
}

TEST(Bindery, NamesAndDirectoriesAreCanonical) {
    EXPECT_EQ(object_name("quillbay"), "QUILLBAY");
    EXPECT_FALSE(object_name("A B"));
    EXPECT_FALSE(object_name("A\\B"));
    EXPECT_FALSE(object_name(""));
    // A slash after the colon and a backslash at the end are dropped, and the rest is put in upper
    // case with backslashes, so different spellings of a directory compare equal.
    EXPECT_EQ(trustee_directory("sys:/mail\\1a0003\\"), "SYS:MAIL\\1A0003");
    EXPECT_EQ(trustee_directory("SYS:"), "SYS:");
    // A ".." is refused, not resolved, and so is a path without a volume or with a slash before
    // the colon.
    EXPECT_FALSE(trustee_directory("SYS:MAIL\\..\\X"));
    EXPECT_FALSE(trustee_directory("MAIL"));
    EXPECT_FALSE(trustee_directory("S/Y:X"));
}

}  // namespace
}  // namespace qb::netware
