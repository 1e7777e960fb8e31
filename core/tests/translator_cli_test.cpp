// The translators' command line, directory arguments and B-code names.
#include <gtest/gtest.h>

#include "core/translator_cli.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/fake_network.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::core {
namespace {

TEST(TranslatorCommandLine, SwitchesAndPositionals) {
    auto a = parse_translator_command_line("C:\\QB\\INDROP1", "/e /n /q /71 x:\\rp x:\\snd book\\");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->european);
    EXPECT_FALSE(a->delete_inputs);
    EXPECT_EQ(a->version_digit, 1);
    EXPECT_EQ(a->first_dir, "X:\\RP");
    EXPECT_EQ(a->second_dir, "X:\\SND");
    EXPECT_EQ(a->book_subdir, "BOOK\\");

    auto plain = parse_translator_command_line("C:\\QB\\INDROP1", "X:\\A X:\\B");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->european);
    EXPECT_TRUE(plain->delete_inputs);
    EXPECT_EQ(plain->version_digit, 0);
    EXPECT_EQ(plain->book_subdir, "");
}

TEST(TranslatorCommandLine, WordsThatEndTheProgram) {
    // The tails give no, one and four positionals, then an unknown letter, a bare slash, and a ">"
    // word that ends the list with one positional left.
    for (const char* tail :
         {"", "X:\\A", "X:\\A X:\\B C D", "/X X:\\A X:\\B", "/ X:\\A X:\\B", "X:\\A >X:\\B"}) {
        EXPECT_FALSE(parse_translator_command_line("C:\\INDROP1", tail)) << tail;
    }
}

TEST(TranslatorCommandLine, ASwitchAfterAPositionalIsPositional) {
    auto a = parse_translator_command_line("C:\\INDROP2", "X:\\A X:\\B /E");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->european);
    EXPECT_EQ(a->book_subdir, "/E");
}

// The path, twelve switches and three positionals make sixteen words. Without the limit X:\D would
// be a fourth positional and the parse would fail.
TEST(TranslatorCommandLine, OnlyTheFirstSixteenWordsCount) {
    std::string tail = "/Q /Q /Q /Q /Q /Q /Q /Q /Q /Q /Q /Q X:\\A X:\\B X:\\C X:\\D";
    auto a = parse_translator_command_line("C:\\INDROP1", tail);  // X:\D is word 17
    ASSERT_TRUE(a);
    EXPECT_EQ(a->book_subdir, "X:\\C");
}

TEST(TranslatorCommandLine, BookSubdirectoryIsCutAtTwelve) {
    auto a = parse_translator_command_line("C:\\INDROP1", "X:\\A X:\\B ABCDEFGHIJKLMNOP");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->book_subdir, "ABCDEFGHIJKL");
}

TEST(TranslatorPaths, NormaliseJoinAndBCodes) {
    std::string drive(1, dos::current_drive());
    EXPECT_EQ(normalise_directory("MAIL\\JOE"), drive + ":MAIL\\JOE");
    EXPECT_EQ(normalise_directory("X:\\MAIL\\"), "X:\\MAIL");
    EXPECT_EQ(join_path("X:\\MAIL", "A.QBI"), "X:\\MAIL\\A.QBI");
    EXPECT_EQ(join_path("X:\\MAIL\\", "A.QBI"), "X:\\MAIL\\A.QBI");
    // A bare drive gets no separator, which would turn a name relative to the drive's current
    // directory into one at its root.
    EXPECT_EQ(join_path("X:", "A.QBI"), "X:A.QBI");
    EXPECT_EQ(b_code_name("ABCDEFGH.QBI", 0x62), "ABCDEFGH.B62");
    // Decimal 21 is hex 15, hence .B15.
    EXPECT_EQ(b_code_name("TR000001", 21), "TR000001.B15");
}

TEST(TranslatorPaths, OnlyDriveCNamesAreMadeHostPaths) {
    test::TempDir t;
    t.write("net/CORP/SYS/MAIL/x", "");
    t.write("Local/Dir/x", "");
    test::FakeNet net(t / "net", "CORP");
    dos::register_network(&net);
    // A server whose name begins with C is no drive C:.
    EXPECT_EQ(resolved_directory("CORP\\SYS:MAIL"), "CORP\\SYS:MAIL");
    // The argument differs in case from the disk, and the result must carry the disk's spelling.
    EXPECT_EQ(resolved_directory("C:" + (t / "LOCAL/dir")), dos::dos_path_of_host(t / "Local/Dir"));
    // net is a local object, so it is unregistered before it goes out of scope.
    dos::register_network(nullptr);
}

}  // namespace
}  // namespace qb::core
