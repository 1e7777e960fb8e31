// MHSUSER and MHSVER.COM as an MHS installation holds them: links in
// MHS\EXE, the directory table in MHS\MAIL\PUBLIC.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/tests/temp_dir.h"
#include "platform/programs/tests/run.h"

namespace qb::programs {
namespace {

namespace fs = std::filesystem;

// Splits at blanks and drops empty pieces, so an empty line gives no arguments and "-eFacsys
// Gateway" gives two. After the last blank, min turns npos into the line's length, and the step
// past it ends the loop.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) out.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// A field of a 128-byte record: bytes up to the first zero.
std::string field(const std::string& table, std::size_t record, std::size_t offset,
                  std::size_t width) {
    // Record 3 at offset 46 starts at byte 3 * 128 + 46 = 430. A field without a zero keeps its
    // full width. substr throws when the start lies past the table's end, so the size is asserted
    // first.
    const std::string f = table.substr(record * 128 + offset, width);
    return f.substr(0, f.find('\0'));
}

// Lays out an MHS tree without a table and runs mhsuser through the link in MHS/EXE. No argument
// says where the table is.
class Mhs : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "MHS/EXE");
        fs::create_directories(dir / "MHS/MAIL/PUBLIC");
        fs::create_symlink(std::string(QB_BIN) + "/mhsuser", dir / "MHS/EXE/MHSUSER.EXE");
    }
    Ran mhsuser(const std::string& line) { return run(dir / "MHS/EXE/MHSUSER.EXE", words(line)); }
    std::string table() const { return dir.read("MHS/MAIL/PUBLIC/NETDIR.TAB"); }

    test::TempDir dir;
};

TEST_F(Mhs, UserKeepsWhatItIsAskedInItsDirectoryTable) {
    EXPECT_EQ(mhsuser("-X01 -UJSMITH -AQB -SSV -OJOHN -V").code, 2);  // no table yet
    ASSERT_EQ(mhsuser("-X00 -Hhost1 -UAdmin -SSv1").code, 0);
    EXPECT_EQ(mhsuser("-X00 -HHOST2 -UADMIN").code, 2);  // set up once
    const std::string fresh = table();
    // Setting up writes the host record and the administrator's record. Host and user names come
    // back in capitals, the -S value as it was typed.
    ASSERT_EQ(fresh.size(), 2u * 128);
    EXPECT_EQ(fresh[0], 0);
    EXPECT_EQ(field(fresh, 0, 118, 8), "HOST1");
    EXPECT_EQ(field(fresh, 0, 46, 9), "ADMIN");
    EXPECT_EQ(field(fresh, 1, 1, 9), "ADMIN");
    EXPECT_EQ(field(fresh, 1, 35, 9), "Sv1");

    // The registration's command lines, and the fax installer's gateway.
    for (const char* line :
         {"-X01 -UJSMITH -AQB -SSv1 -OJOHN -V", "-X01 -UANN -AQB -SSv1 -OQUILLBAY -V",
          "-X01 -UJSMITH -AQB -SSv1 -OJOHN -V", "-X10 -AQB -SSv1 -EThe_Quillbay -C71 -V",
          "-X31 -EThe_Quillbay -HQB -SSv1 -T4 -C70 -V",
          "-x31 -hFACSYS -t4 -s -eFacsys Gateway -c70 -v"}) {
        const Ran r = mhsuser(line);
        EXPECT_EQ(r.code, 0) << line << "\n" << r.out;
    }
    const std::string t = table();
    // Six lines add five records, since the repeated JSMITH adds none: 2 + 5 = 7.
    ASSERT_EQ(t.size(), 7u * 128);
    // Listed in table order, which is not the order of adding: ANN came after JSMITH yet stands
    // before it. Where the text lies depends on the type, and an underscore on the command line is
    // stored as a blank.
    const struct {
        int type;
        std::string name;
        std::size_t text_at;
        std::string text;
    } want[] = {
        {0, "", 118, "HOST1"},
        {2, "ADMIN", 46, ""},
        {2, "ANN", 46, "QB"},
        {2, "JSMITH", 46, "QB"},
        {9, "QB", 10, "The Quillbay"},
        {4, "QB", 12, "The Quillbay"},
        {4, "FACSYS", 12, "Facsys Gateway"},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i * 128], want[i].type);
        // An empty name here means that the name is not compared; an empty text, as for ADMIN, is.
        if (!want[i].name.empty()) {
            EXPECT_EQ(field(t, i, 1, 9), want[i].name);
        }
        EXPECT_EQ(field(t, i, want[i].text_at, 34), want[i].text);
    }
    // The place after the first nine-byte entry, 46 + 9 = 55.
    EXPECT_EQ(field(t, 3, 55, 9), "");  // asked twice, QB held once
    EXPECT_EQ(field(t, 3, 91, 37), "JOHN");
    EXPECT_FALSE(fs::exists(dir / "MHS/MAIL/PUBLIC/NETDIR.TMP"));
}

TEST_F(Mhs, UserRefusesABadCommandLineAndADamagedTable) {
    ASSERT_EQ(mhsuser("-X00 -HHOST1 -UADMIN -SSV").code, 0);
    const std::string before = table();
    for (const char* line : {"", "-UJSMITH", "-X99 -UJSMITH", "-X01", "-X01 -UJSMITH -Qx",
                             "JSMITH -X01", "-X10 -EThe_Quillbay", "-X31 -T4", "-X00 -HH"}) {
        const Ran r = mhsuser(line);
        EXPECT_EQ(r.code, 1) << line;
        EXPECT_NE(r.out.find("Usage: MHSUSER"), std::string::npos) << line;
    }
    EXPECT_EQ(table(), before);
    // Four bytes more leave a size that is no multiple of 128. The command line is good, so the
    // answer is 2 and not the usage code 1, and the file must be left exactly as found.
    dir.write("MHS/MAIL/PUBLIC/NETDIR.TAB", before + "part");
    EXPECT_EQ(mhsuser("-X01 -UJSMITH -AQB").code, 2);
    EXPECT_EQ(table(), before + "part");
}

TEST_F(Mhs, VersionTextStandsInTheProgramFile) {
    const Ran r = run("mhsver", {});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "MHS-Version: 1.50\r\n");
    // The text must also stand in one piece in the program's bytes, where it can be found without
    // running it.
    std::ifstream in(std::string(QB_BIN) + "/mhsver", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(bytes.find("MHS-Version: 1.50"), std::string::npos);
}

}  // namespace
}  // namespace qb::programs
