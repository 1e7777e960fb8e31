/*
 * Checks how DOS paths are turned into host paths and back. Each test builds a small tree in a
 * TempDir, asks for names in another case or form, and compares the answer with the spelling
 * stored on disk. Files are mostly changed directly through the host, so the path layer has to
 * notice this by itself. The current directory, the drive table and the program path belong to the
 * process, so the tests that change directory or map a drive undo it before they end.
 */
#include "platform/dos/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/dos/file.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::TempDir;

// existing_host_path wants the whole path to exist, while host_path wants only the directory. A
// missing last name is thus kFileNotFound from the first, and a missing directory is kPathNotFound
// from the second.
TEST(Path, NamesResolveWithoutRegardToCase) {
    TempDir t;
    std::filesystem::create_directory(t / "SND");
    t.write("SND/Msg0001", "x");
    auto host = existing_host_path("C:" + t.path() + "/snd/MSG0001");
    ASSERT_TRUE(host.ok()) << host.error();
    EXPECT_EQ(*host, t / "SND/Msg0001");
    // A new last component keeps the case written; its directory is found.
    auto fresh = host_path("C:" + t.path() + "\\snd\\NewOne");
    ASSERT_TRUE(fresh.ok());
    EXPECT_EQ(*fresh, t / "SND/NewOne");
    EXPECT_EQ(existing_host_path("C:" + t.path() + "/snd/none").error(), kFileNotFound);
    EXPECT_EQ(host_path("C:" + t.path() + "/nodir/x").error(), kPathNotFound);
}

// Needs a host file system that tells case apart, as both files must exist side by side.
TEST(Path, ExactNameWinsOverCaseVariant) {
    TempDir t;
    t.write("abc", "lower");
    t.write("ABC", "upper");
    EXPECT_EQ(*existing_host_path(t / "ABC"), t / "ABC");
    EXPECT_EQ(*existing_host_path(t / "abc"), t / "abc");
    EXPECT_EQ(*existing_host_path(t / "Abc"), t / "ABC");  // stable choice among variants
}

// Each lookup before a change gives the layer an answer it could keep, and the same question after
// the change must get the new one. The first answer is a negative one, so a remembered absence
// must not outlast the file's arrival.
TEST(Path, CacheSeesChangesMadeByOthers) {
    TempDir t;
    EXPECT_FALSE(exists(t / "late"));
    t.write("LATE", "1");  // written behind the layer's back
    EXPECT_TRUE(exists(t / "late"));
    std::filesystem::remove(t / "LATE");
    EXPECT_FALSE(exists(t / "late"));
    std::filesystem::create_directory(t / "Sub");
    t.write("Sub/DEEP", "1");
    EXPECT_TRUE(exists(t / "sub/deep"));
    // Only the parent's name changes here and DEEP itself is not touched, so what is known about
    // the old directory name must go as well.
    std::filesystem::rename(t / "Sub", t / "Other");
    EXPECT_FALSE(exists(t / "sub/deep"));
    EXPECT_TRUE(exists(t / "OTHER/deep"));
}

// A directory looked in again and again while others fill and empty it:
// each answer is as of now, whichever case a name is stored or asked in,
// through rounds that grow the listing and leave holes where names went.
TEST(Path, ListingStaysExactThroughChurn) {
    TempDir t;
    // Gives names such as F0007.QBI: nine characters and the terminator, well within the buffer.
    const auto name = [](char head, int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%c%04d.QBI", head, i);
        return std::string(buf);
    };
    const auto lower = [](std::string s) { return to_lower(s); };
    for (int i = 0; i < 200; ++i) t.write(name('F', i), "x");
    for (int round = 0; round < 3; ++round) {
        // Round 0 removes numbers 0, 3, 6, round 1 removes 1, 4, 7 and round 2 the rest, so the
        // holes are spread over the whole listing and no F name is left at the end.
        for (int i = round; i < 200; i += 3) std::filesystem::remove(t / name('F', i));
        // The G names are stored in lower case and asked for in upper case, the reverse of the F
        // names. Numbering goes on from round to round: 0 to 59, then 60 to 119, then 120 to 179.
        for (int i = 0; i < 60; ++i) t.write(lower(name('G', round * 60 + i)), "y");
        for (int i = 0; i < 200; ++i) {
            // After round 1, for example, number 5 is kept (5 % 3 is 2) and number 4 is gone (4 %
            // 3 is 1).
            const bool kept = i % 3 > round;
            ASSERT_EQ(exists(t / lower(name('F', i))), kept) << round << " " << i;
            if (kept) {
                ASSERT_EQ(*existing_host_path(t / lower(name('F', i))), t / name('F', i));
            }
        }
        for (int i = 0; i < 60 * (round + 1); ++i)
            ASSERT_EQ(*existing_host_path(t / name('G', i)), t / lower(name('G', i))) << i;
        // The first number not written yet, such as G0060 after round 0, must not be found.
        EXPECT_FALSE(exists(t / name('G', 60 * (round + 1))));
    }
}

TEST(Path, FullPathFoldsDotsAndUsesCurrentDirectory) {
    TempDir t;
    std::filesystem::create_directories(t / "a/b");
    std::string old = std::filesystem::current_path();
    ASSERT_EQ(change_directory("C:" + t.path() + "/a"), kOk);
    auto cwd = current_directory();
    ASSERT_TRUE(cwd.ok());
    // current_directory gives the path without drive and leading backslash, so both are put in
    // front for the comparison.
    EXPECT_EQ("C:\\" + *cwd, dos_path_of_host(t / "a"));
    EXPECT_EQ(*full_path("b\\..\\b\\.\\x.txt"), dos_path_of_host(t / "a/b/x.txt"));
    EXPECT_EQ(*full_path("\\..\\..\\etc"), "C:\\etc");  // never above the root
    EXPECT_EQ(*host_path("b/x"), t / "a/b/x");
    // Put back before t goes out of scope, or the process would be left in a removed directory.
    std::filesystem::current_path(old);
    EXPECT_EQ(full_path("Q:\\x").error(), kInvalidDrive);
    EXPECT_EQ(current_drive(), 'C');
}

TEST(Path, MappedDriveHasItsOwnRootAndDirectory) {
    TempDir t;
    std::filesystem::create_directories(t / "vol/mail");
    map_drive({'F', t / "vol", "\\", ""});
    EXPECT_EQ(*host_path("F:\\MAIL\\x"), t / "vol/mail/x");
    ASSERT_EQ(change_directory("F:\\mail"), kOk);
    EXPECT_EQ(*current_directory('F'), "mail");
    // With no backslash after the colon the name is relative to F:'s own current directory, even
    // while C: is the current drive.
    EXPECT_EQ(*host_path("F:y"), t / "vol/mail/y");
    ASSERT_EQ(set_current_drive('F'), kOk);
    EXPECT_EQ(*host_path("z"), t / "vol/mail/z");
    // F: is the current drive at this point, so unmapping it must also bring the current drive
    // back to C:.
    unmap_drive('F');
    EXPECT_EQ(current_drive(), 'C');
    EXPECT_EQ(host_path("F:\\x").error(), kInvalidDrive);
}

TEST(Path, ProgramPathKeepsSymlinks) {
    TempDir t;
    t.write("real/prog", "#!/bin/sh\n");
    std::filesystem::create_directory(t / "inst");
    // The program must be known by the link's name and directory. Resolving the link would give
    // "real" and "prog" instead.
    std::filesystem::create_symlink(t / "real/prog", t / "inst/INDROP2.EXE");
    set_program_path((t / "inst/INDROP2.EXE").c_str());
    EXPECT_EQ(program_path(), dos_path_of_host(t / "inst/INDROP2.EXE"));
    auto [dir, name] = split_dir_name(program_path());
    EXPECT_EQ(name, "INDROP2.EXE");
    EXPECT_EQ(dir, dos_path_of_host(t / "inst") + "\\");
}

}  // namespace
}  // namespace qb::dos
