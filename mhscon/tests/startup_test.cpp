// Start-up's own rules: where MHS is, the command line, MHS's version.
#include "mhscon/startup.h"

#include <gtest/gtest.h>

#include "platform/dos/tests/temp_dir.h"

namespace qb::mhscon {
namespace {

// complete_mhs() upper-cases a path, turns slashes into backslashes, drops a trailing one and adds
// MHS unless that is already the last part. mhs_path_of_line() cuts the gateway tail from MHS on,
// so its result goes through complete_mhs() to name the directory again.
TEST(StartUpPlaces, MhsIsCompletedAndCutFromAGatewayPath) {
    const std::pair<const char*, const char*> completed[] = {
        {"FS1\\SYS:", "FS1\\SYS:MHS"},           {"FS1\\SYS:\\", "FS1\\SYS:MHS"},
        {"FS1\\SYS:APPS", "FS1\\SYS:APPS\\MHS"}, {"FS1\\SYS:APPS\\", "FS1\\SYS:APPS\\MHS"},
        {"fs1\\sys:mhs", "FS1\\SYS:MHS"},        {"FS1/SYS:MHS/", "FS1\\SYS:MHS"},
    };
    for (auto [in, out] : completed) EXPECT_EQ(complete_mhs(in), out) << in;
    EXPECT_EQ(mhs_path_of_line("FS1\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC"), "FS1\\SYS:");
    // The cut leaves the X level standing, so MHS need not lie at the root of its volume.
    EXPECT_EQ(complete_mhs(mhs_path_of_line("FS2\\VOL1:X\\MHS\\MAIL\\GATES\\QB\\PUBLIC")),
              "FS2\\VOL1:X\\MHS");
    EXPECT_EQ(mhs_path_of_line("FS1\\SYS:MHS"), "FS1\\SYS:MHS");
    // The tail counts only as written, in upper case.
    EXPECT_EQ(mhs_path_of_line("fs1\\sys:mhs\\mail\\gates\\qb\\public"),
              "fs1\\sys:mhs\\mail\\gates\\qb\\public");
}

TEST(StartUpPlaces, TheCommandLineGivesModeAndServer) {
    char prog[] = "QBMHSCON", m[] = "/m", fs2[] = "FS2";
    char* both[] = {prog, m, fs2};
    char* none[] = {prog};
    EXPECT_EQ(mode_of(3, both), Mode::kMhs);
    EXPECT_EQ(server_argument(3, both), "FS2");
    EXPECT_EQ(mode_of(1, none), Mode::kServiceManager);
    EXPECT_EQ(server_argument(1, none), "");
}

TEST(StartUpPlaces, MhsVersionFromTheMarker) {
    test::TempDir dir;
    // 250 bytes put the twelve characters of the marker at offsets 250 to 261, across the chunk
    // boundary; another length could miss it.
    const std::string pad(250, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        // Up to four characters from the first non-blank after the marker, so "1.1 (c)" keeps its
        // blank as "1.1 ".
        const char* text;
        // The digit before the point times ten plus the first digit after it: 1.52 gives 15, 2.00
        // gives 20.
        int number;
    } cases[] = {
        {"two blanks and 1.52", "MZ...MHS-Version:  1.52\r\n", "1.52", 15},
        {"an old version", "MHS-Version: 1.1 (c)", "1.1 ", 11},
        {"no point after the digit", "MHS-Version: 2x", "1.1", 11},
        {"no marker", "MZ" + pad + pad, "1.1", 11},
        {"a marker across the first chunk's end", pad + "MHS-Version: 1.50", "1.50", 15},
        {"a marker in the third chunk", pad + pad + pad + "MHS-Version: 2.00", "2.00", 20},
        {"nothing after the marker", "MHS-Version:", "1.1", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("MHSVER.COM", c.bytes);
        const MhsVersion v = read_mhs_version("C:" + (dir / "MHSVER.COM"));
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.number, c.number);
    }
    // No file gives 0.0 and 0, distinct from the 1.1 and 11 that a file without a usable version
    // gives.
    const MhsVersion none = read_mhs_version("C:" + (dir / "NONE.COM"));
    EXPECT_EQ(none.text, "0.0");
    EXPECT_EQ(none.number, 0);
}

}  // namespace
}  // namespace qb::mhscon
