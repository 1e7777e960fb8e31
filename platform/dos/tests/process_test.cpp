/*
 * Checks how child programs are started and what comes back from them. The children are small
 * shell scripts in a TempDir which write what they saw to a file next to themselves, or just exit
 * with a code. The test waits for the child, then reads that file and looks at the result, which
 * holds either the exit code or a DOS error.
 */
#include "platform/dos/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::dos {
namespace {

using test::TempDir;

// Without exec the script gets mode 0644, which gives a file that exists but cannot be started.
void script(const TempDir& t, const std::string& rel, const std::string& body, bool exec = true) {
    t.write(rel, "#!/bin/sh\n" + body);
    chmod((t / rel).c_str(), exec ? 0755 : 0644);
}

TEST(Process, ReturnsChildExitCodeAndSplitsTail) {
    TempDir t;
    // Writes the argument count and the first two arguments. The tail "  one   two " must arrive
    // as 2:one:two, with runs of blanks separating arguments and making none of their own.
    script(t, "gate/PUBLIC/indrop.exe", "echo \"$#:$1:$2\" > \"$(dirname \"$0\")/ran\"\nexit 7\n");
    auto r = exec_wait("C:" + t.path() + "\\gate\\public\\INDROP.EXE", "  one   two ");
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, 7);
    EXPECT_EQ(t.read("gate/PUBLIC/ran"), "2:one:two\n");
}

TEST(Process, StandardInputFromAFile) {
    TempDir t;
    script(t, "take", "cat > \"$(dirname \"$0\")/got\"\n");
    t.write("msg", "line one\nline two\n");
    // The file is stored as "msg", so the input path is also matched without regard to case.
    ASSERT_EQ(exec_wait_input(t / "take", "", "C:" + t.path() + "\\MSG").error(), kOk);
    EXPECT_EQ(t.read("got"), "line one\nline two\n");
    EXPECT_EQ(exec_wait_input(t / "take", "", "C:" + t.path() + "\\missing").error(),
              kFileNotFound);
}

TEST(Process, WithoutAWorkstationTheDrivesStayThisProgramsOwn) {
    TempDir t;
    script(t, "true", "exit 0\n");
    // Mapped before the child runs, so the check afterwards shows that taking over state from a
    // child did not drop the drive.
    ASSERT_EQ(map_drive({'G', t.path(), "\\", ""}), kOk);
    ASSERT_EQ(exec_wait(t / "true", "").error(), kOk);
    EXPECT_TRUE(drive_exists('G'));
    unmap_drive('G');
}

TEST(Process, StartFailuresAreDosErrors) {
    TempDir t;
    script(t, "noexec", "exit 0\n", false);
    std::filesystem::create_directory(t / "adir");
    EXPECT_EQ(exec_wait(t / "missing.exe", "").error(), kFileNotFound);
    EXPECT_EQ(exec_wait(t / "nodir/x.exe", "").error(), kPathNotFound);
    // A file without execute permission and a directory both exist, so they are refused with
    // kAccessDenied instead of being reported as missing.
    EXPECT_EQ(exec_wait(t / "noexec", "").error(), kAccessDenied);
    EXPECT_EQ(exec_wait(t / "adir", "").error(), kAccessDenied);
}

// A script stands in for the command interpreter and records its first three arguments, which must
// be /C, the batch file's full path and the tail. Its exit code 3 becomes the result.
TEST(Process, BatchFilesRunThroughComspec) {
    TempDir t;
    script(t, "shell",
           "printf '%s %s %s\\n' \"$1\" \"$2\" \"$3\" > \"$(dirname \"$0\")/out\"\nexit 3\n");
    t.write("JOB.BAT", "rem\n");
    setenv("COMSPEC", (t / "shell").c_str(), 1);
    auto r = exec_wait(t / "job.bat", "arg");
    // Cleared before the assertions, so a failure does not leave it to later tests; the last check
    // also needs it unset.
    unsetenv("COMSPEC");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, 3);
    // The batch file goes by the name it was started under.
    EXPECT_EQ(t.read("out"), "/C " + *full_path(t / "job.bat") + " arg\n");
    EXPECT_EQ(exec_wait(t / "job.bat", "").error(), kFileNotFound);  // no COMSPEC
}

}  // namespace
}  // namespace qb::dos
