#include "admin/password.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;

TEST(PasswordFile, HalvesXorToTheLengthPrefixedPassword) {
    PasswordFile same{};
    for (std::size_t i = 0; i < 256; ++i)
        same[i] = same[256 + i] = static_cast<std::uint8_t>(i * 7);
    EXPECT_EQ(decode_password(same).reveal(), "");

    std::uint8_t pad[256];
    for (std::size_t i = 0; i < 256; ++i) pad[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    PasswordFile f = encode_password(Password("s3cret"), pad);
    EXPECT_EQ(f[0] ^ f[256], 6);
    EXPECT_EQ(f[1] ^ f[257], 's');
    EXPECT_EQ(decode_password(f).reveal(), "s3cret");

    PasswordFile full = encode_password(Password(std::string(300, 'p')), pad);
    EXPECT_EQ(decode_password(full).reveal(), std::string(255, 'p'));

    PasswordFile a = encode_password_fresh(Password("x")), b = encode_password_fresh(Password("x"));
    EXPECT_NE(std::vector<std::uint8_t>(a.begin() + 256, a.end()),
              std::vector<std::uint8_t>(b.begin() + 256, b.end()));
    EXPECT_EQ(decode_password(a), decode_password(b));
}

TEST(PasswordFile, WrittenAndReadBackAndShortFilesGiveNone) {
    TempDir t;
    std::string dir = dos::dos_path_of_host(t.path());
    ASSERT_EQ(write_password_file(dir + "\\PW.QBS", Password("Open Sesame")), dos::kOk);
    EXPECT_EQ(t.read("PW.QBS").size(), 512u);
    EXPECT_EQ(t.read("PW.QBS").find("Open Sesame"), std::string::npos);
    auto read = read_stored_password(dir);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->reveal(), "Open Sesame");

    t.write("PW.QBS", std::string(511, 'x'));
    EXPECT_FALSE(read_stored_password(dir));
    EXPECT_FALSE(read_stored_password(dir + "\\NONE"));

    unsetenv("QBPWFALLBACK");
    EXPECT_FALSE(fallback_password());
    ASSERT_EQ(write_password_file(dir + "\\FALL.QBS", Password("other")), dos::kOk);
    setenv("QBPWFALLBACK", (dir + "\\FALL.QBS").c_str(), 1);
    ASSERT_TRUE(fallback_password());
    EXPECT_EQ(fallback_password()->reveal(), "other");
    unsetenv("QBPWFALLBACK");
}

}  // namespace
}  // namespace qb::admin
