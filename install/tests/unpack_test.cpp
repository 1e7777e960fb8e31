// The self-extracting archives: archives written here with libarchive's
// writer, appended to the extractor and run; and the two the build makes.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "install/unpack.h"
#include "platform/bios/tests/station.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::install {
namespace {

namespace fs = std::filesystem;

// One entry for zip_of(). The defaults describe a plain file with mode 0644, so most cases give
// just a name and data; a directory or link sets type and leaves data empty.
struct Entry {
    std::string name;
    std::string data;
    unsigned type = AE_IFREG;
    unsigned perm = 0644;
    std::string link = "";  // a symlink's target
};

// Write callback for libarchive: data is the string that zip_of() passed to archive_write_open,
// and returning n says that the whole block was taken.
la_ssize_t append(archive*, void* out, const void* buf, size_t n) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
    return static_cast<la_ssize_t>(n);
}

std::string zip_of(const std::vector<Entry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // Without this libarchive pads the last block with zero bytes. The end record has to be the
    // very end of the string, or cutting off ten bytes would remove only padding.
    archive_write_set_bytes_in_last_block(a, 1);
    archive_write_open(a, &out, nullptr, append, nullptr);
    for (const Entry& en : entries) {
        archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, en.name.c_str());
        archive_entry_set_filetype(e, en.type);
        archive_entry_set_perm(e, en.perm);
        if (en.type == AE_IFLNK) archive_entry_set_symlink(e, en.link.c_str());
        // The size belongs in the header, so it must be set before archive_write_header.
        if (en.type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(en.data.size()));
        EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
        if (!en.data.empty()) archive_write_data(a, en.data.data(), en.data.size());
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

// The writer makes no FIFOs or devices in a ZIP: the mode in the central
// directory's external attributes is what a reader goes by, so it is set there.
std::string with_mode(std::string zip, const std::string& name, unsigned mode) {
    // The signature of a central directory header. Counted from it, the external attributes are
    // the four bytes at offset 38 and the name starts at offset 46.
    const std::string sig("PK\x01\x02", 4);
    for (std::size_t at = zip.find(sig); at != std::string::npos; at = zip.find(sig, at + 1)) {
        if (zip.compare(at + 46, name.size(), name) != 0) continue;
        // The Unix mode fills the upper 16 bits, and the field is little-endian. A character
        // device with 0644 is 0x21A4, so the attribute is 0x21A40000 and the bytes written are 00
        // 00 A4 21.
        const unsigned attr = mode << 16;
        for (int i = 0; i < 4; ++i) zip[at + 38 + i] = static_cast<char>(attr >> (8 * i));
    }
    return zip;
}

// Bytes that deflate cannot shrink, so that the middle of an archive of
// them is the entry's data.
std::string noise(std::size_t n) {
    std::string s(n, '\0');
    // A fixed seed gives the same bytes in each run. Unsigned arithmetic wraps, and the top byte
    // is used because the low bits of such a generator repeat after a short period.
    unsigned x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

class Unpack : public ::testing::Test {
  protected:
    // Clears the fault even when a test ends early, so that it cannot reach the programs of the
    // next test.
    void TearDown() override { unsetenv("QB_FAULT"); }
    // The extractor with zip appended, as dir/NAME.EXE.
    std::string sfx(const std::string& zip, const std::string& name = "TREE.EXE") const {
        dir.write(name, stub() + zip);
        chmod((dir / name).c_str(), 0755);
        return dir / name;
    }
    static std::string stub() {
        // Read from disk once and shared by all tests, as each case builds a new extractor.
        static const std::string stub = [] {
            std::ifstream in(QB_SFX, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }();
        return stub;
    }
    // Runs a program in the directory at cwd (relative to dir).
    bios::test::ProgramRun run(const std::vector<std::string>& args,
                               const std::string& cwd = "") const {
        // The current directory belongs to the whole process, so it is put back after the run. The
        // directory to run in is made if it does not exist.
        const fs::path here = fs::current_path();
        fs::create_directories(dir / cwd);
        fs::current_path(dir / cwd);
        auto r = bios::test::run(args);
        fs::current_path(here);
        return r;
    }
    // Everything under a directory, relative, directories ending in "/".
    std::set<std::string> listing(const std::string& rel = "") const {
        std::set<std::string> out;
        const fs::path base = dir / rel;
        // A missing directory lists as empty, which lets a test compare a target that may never
        // have been made.
        if (!fs::exists(base)) return out;
        for (const auto& e : fs::recursive_directory_iterator(base))
            out.insert(fs::relative(e.path(), base).string() + (e.is_directory() ? "/" : ""));
        return out;
    }
    test::TempDir dir;
};

TEST_F(Unpack, RefusesHostileAndDamagedArchivesWritingNothing) {
    // It comes first in the archives that hold it, so an extractor that wrote entries as it
    // checked them would leave GOOD.TXT behind.
    const Entry good{"GOOD.TXT", "good"};
    const std::string big = noise(64 * 1024);
    std::string damaged = zip_of({good, {"BIG.BIN", big}});
    // BIG.BIN makes up nearly the whole archive and does not shrink, so the middle byte is in its
    // data. The XOR with a nonzero value is sure to change that byte.
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    const std::string whole = zip_of({good});
    // said is a piece of the message that must appear. "A/../../EVIL.TXT" goes down one level and
    // up two, ending one above the target. "cut short" loses ten of the 22 bytes of the end
    // record, so no archive is recognised at all.
    struct Case {
        std::string label, zip, said;
    } cases[] = {
        {"dot-dot", zip_of({good, {"../EVIL.TXT", "x"}}), "leaving the target directory"},
        {"dot-dot inside", zip_of({good, {"A/../../EVIL.TXT", "x"}}), "leaving the target"},
        {"absolute", zip_of({good, {dir / "EVIL.TXT", "x"}}), "an absolute name"},
        {"backslash absolute", zip_of({good, {"\\EVIL.TXT", "x"}}), "an absolute name"},
        {"drive", zip_of({good, {"C:EVIL.TXT", "x"}}), "a drive or volume"},
        {"volume", zip_of({good, {"A/SYS:EVIL.TXT", "x"}}), "a drive or volume"},
        {"device name", zip_of({good, {"NUL.TXT", "x"}}), "not a DOS name"},
        {"long name", zip_of({good, {"LONGFILENAME.TXT", "x"}}), "not a DOS name"},
        {"character device", with_mode(zip_of({good, {"ODD", "x"}}), "ODD", S_IFCHR | 0644),
         "a device, FIFO or socket"},
        {"block device", with_mode(zip_of({good, {"ODD", "x"}}), "ODD", S_IFBLK | 0644),
         "a device, FIFO or socket"},
        {"symlink", zip_of({good, {"LINK", "", AE_IFLNK, 0777, ".."}}), "a symlink"},
        {"damaged data", damaged, "'BIG.BIN' is damaged"},
        {"cut short", whole.substr(0, whole.size() - 10), "no archive found"},
        {"no archive", "", "no archive found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Keeps a case that wrongly unpacked something from spoiling the ones after it.
        fs::remove_all(dir / "T");
        const std::string exe = sfx(c.zip);
        const auto r = run({exe, "T", "-d", "-o"});
        EXPECT_EQ(r.exit_code, kUnpackRefused) << r.out;
        EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Nothing unpacked."), std::string::npos) << r.out;
        // Only the extractor itself may be there: after a refusal not even the target directory T
        // has been made.
        EXPECT_EQ(listing(), (std::set<std::string>{"TREE.EXE"}));
    }
    // libarchive reads an entry marked as a FIFO as a plain file: it unpacks
    // as one, never as a FIFO.
    const auto r = run({sfx(with_mode(zip_of({{"ODD", "x"}}), "ODD", S_IFIFO | 0644)), "T"});
    EXPECT_EQ(r.exit_code, kUnpacked) << r.out;
    // symlink_status does not follow a link, so this checks the kind of the entry itself.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "T/ODD")));
}

TEST_F(Unpack, SwitchesKeepDirectoriesAndReplaceFiles) {
    const std::string exe = sfx(zip_of({{"A/", "", AE_IFDIR, 0755},
                                        {"A/B/C.TXT", "new c"},
                                        {"RUN.EXE", "#!/bin/sh\n", AE_IFREG, 0755},
                                        {"D/", "", AE_IFDIR, 0755}}));
    // No switches: files go flat into the current directory.
    dir.write("flat/C.TXT", "old c");
    auto r = run({exe}, "flat");
    EXPECT_EQ(r.exit_code, kUnpacked) << r.out;
    EXPECT_NE(r.out.find("kept: C.TXT"), std::string::npos) << r.out;
    // Without -d the path A/B is dropped from C.TXT, and the directory entries A/ and D/ make
    // nothing.
    EXPECT_EQ(listing("flat"), (std::set<std::string>{"C.TXT", "RUN.EXE"}));
    EXPECT_EQ(dir.read("flat/C.TXT"), "old c");
    struct stat st {};
    ASSERT_EQ(stat((dir / "flat/RUN.EXE").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    // Either case and either switch character; an existing file replaced.
    r = run({exe, "/O", "-D", "T"});
    EXPECT_EQ(r.exit_code, kUnpacked) << r.out;
    // The run before has just written the new text, so the old one is put back to show that /o
    // replaces it.
    dir.write("T/A/B/C.TXT", "old c");
    r = run({exe, "T", "-d", "/o"});
    EXPECT_EQ(r.exit_code, kUnpacked) << r.out;
    // D/ holds no files and still appears, because with -d its own entry makes it.
    EXPECT_EQ(listing("T"), (std::set<std::string>{"A/", "A/B/", "A/B/C.TXT", "RUN.EXE", "D/"}));
    EXPECT_EQ(dir.read("T/A/B/C.TXT"), "new c");
    // An unknown switch and a second target are both usage errors.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"-x"}, {"T", "U"}}) {
        std::vector<std::string> args{exe};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(run(args).exit_code, kUnpackUsage);
    }
}

TEST_F(Unpack, AFullDiskOrAFileInTheWayStopsItWithNothingHalfWritten) {
    const std::string exe = sfx(zip_of({{"GOOD.TXT", "good"}, {"BIG.BIN", noise(200 * 1024)}}));
    // With this fault GOOD.TXT still gets through and the write of BIG.BIN fails. What was
    // finished stays, while the file that failed leaves no partial copy.
    setenv("QB_FAULT", "write=2", 1);
    auto r = run({exe, "T", "-d"});
    unsetenv("QB_FAULT");
    EXPECT_EQ(r.exit_code, kUnpackFailed) << r.out;
    EXPECT_NE(r.out.find("BIG.BIN: not unpacked (DOS error 39)"), std::string::npos) << r.out;
    EXPECT_EQ(listing("T"), (std::set<std::string>{"GOOD.TXT"}));

    const std::string nested = sfx(zip_of({{"A/B.TXT", "b"}}), "NESTED.EXE");
    // The archive needs a directory A where a file A stands. Even with -o, which replaces files,
    // the file is kept and the run fails.
    dir.write("U/A", "a file");
    r = run({nested, "U", "-d", "-o"});
    EXPECT_EQ(r.exit_code, kUnpackFailed) << r.out;
    EXPECT_EQ(listing("U"), (std::set<std::string>{"A"}));
}

TEST_F(Unpack, TheBuiltTreesHoldTheServiceManagerAndTheFaxGateway) {
    const std::string bin = QB_BIN;
    auto r = run({bin + "/hubtree", "-d", "-o"}, "QB");
    ASSERT_EQ(r.exit_code, kUnpacked) << r.out;
    // Paths below a gateway's directory; the empty one stands for the directory itself. The set
    // serves both the QB and the FACSYS gateway.
    const std::set<std::string> gate = {"", "IN/", "IPARCEL/", "OUT/", "OPARCEL/", "PUBLIC/"};
    std::set<std::string> want = {"HUBRELAY.EXE",
                                  "INDROP.EXE",
                                  "MHS/",
                                  "MHS/QBSERVE.FLG",
                                  "MHS/MAIL/",
                                  "MHS/MAIL/SND/",
                                  "MHS/MAIL/PARCEL/",
                                  "MHS/MAIL/USERS/",
                                  "MHS/MAIL/GATES/",
                                  "MHS/MAIL/GATES/QB/PUBLIC/INDROP.EXE",
                                  "MHS/MAIL/GATES/QB/PUBLIC/TR.QBS"};
    for (const std::string& d : gate) want.insert("MHS/MAIL/GATES/QB/" + d);
    // An exact comparison, so a file added to the tree in tree_entries() has to be added here too.
    EXPECT_EQ(listing("QB"), want);
    // The programs in it run.
    r = bios::test::run({dir / "QB/HUBRELAY.EXE", "-x"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("Usage: hubrelay"), std::string::npos) << r.out;

    // The names in this tree start at the gateway, so the target has to supply the path down to
    // GATES.
    r = run({bin + "/qftree", "MHS\\MAIL\\GATES", "-D", "-O"}, "QB");
    ASSERT_EQ(r.exit_code, kUnpacked) << r.out;
    for (const std::string& d : gate)
        EXPECT_TRUE(fs::is_directory(dir / ("QB/MHS/MAIL/GATES/FACSYS/" + d))) << d;
    EXPECT_TRUE(fs::exists(dir / "QB/MHS/MAIL/GATES/FACSYS/PUBLIC/SMFTIDY.EXE"));
    // A target that cannot be made fails, as the fax installer checks.
    dir.write("QB/FILE", "");
    EXPECT_GE(run({bin + "/qftree", "FILE\\GATES", "-D", "-O"}, "QB").exit_code, 1);
}

}  // namespace
}  // namespace qb::install
