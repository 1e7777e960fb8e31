/*
 * Runs the file functions and the read cache against real files in a scratch directory. Failed DOS
 * calls are expected as numbered run-time errors, which raised_number turns into values to
 * compare, while a full disk arrives as a HostFailure. The cache tests depend on two positions:
 * the logical one that ReadCache keeps, and the real one of the file handle, which runs ahead when
 * the window is filled. Held files must show the same positions, lengths and contents as files
 * used directly.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/errors.h"
#include "core/files.h"
#include "core/read_cache.h"
#include "core/tests/scratch_dir.h"
#include "gtest/gtest.h"
#include "platform/dos/fault.h"

namespace qb::core {
namespace {

using testing::ScratchDir;

// Gives the number of the run-time error that f raises, or 0 when it raises nothing. Other kinds
// of exception pass through and fail the test.
template <class F>
int raised_number(F&& f) {
    try {
        f();
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(Files, OpenAndCreateFailuresBecomeRunTimeErrors) {
    ScratchDir dir;
    EXPECT_EQ(raised_number([&] { open_read(dir.dos("NONE.TXT")); }), kErrFileNotFound);
    // A missing directory is told apart from a missing file in a directory that exists.
    EXPECT_EQ(raised_number([&] { open_read(dir.dos("NODIR/NONE.TXT")); }), kErrPathNotFound);
    EXPECT_EQ(raised_number([&] { create_file(dir.dos("NODIR/NEW.TXT")); }), kErrPathNotFound);
    EXPECT_EQ(last_run_time_error(), kErrPathNotFound);
    EXPECT_EQ(raised_number([&] { open_read_write(dir.dos("")); }), kErrDosCall);  // a directory
}

TEST(Files, RenameNeverReplacesAndRaises8WhenTheNameIsTaken) {
    ScratchDir dir;
    dir.put("A", "a");
    dir.put("B", "b");
    EXPECT_EQ(raised_number([&] { rename_file(dir.dos("A"), dir.dos("B")); }), kErrRenameRefused);
    // Reading B after the refusal shows that its contents were not replaced.
    EXPECT_EQ(dir.read("B"), "b");
    // A missing source gives the general DOS call error here, not kErrFileNotFound as an open
    // does.
    EXPECT_EQ(raised_number([&] { rename_file(dir.dos("GONE"), dir.dos("C")); }), kErrDosCall);
    rename_file(dir.dos("A"), dir.dos("C"));
    EXPECT_EQ(dir.read("C"), "a");
}

TEST(Files, DeletingAMissingFileIsNoError) {
    ScratchDir dir;
    dir.put("X", "x");
    delete_file(dir.dos("X"));
    EXPECT_FALSE(dir.has("X"));
    EXPECT_NO_THROW(delete_file(dir.dos("X")));
    // A missing directory is ignored just like a missing file, so callers can clean up without
    // checking first.
    EXPECT_NO_THROW(delete_file(dir.dos("NODIR/X")));
}

TEST(Files, ShortReadRaises1AndAFullDiskIsAHostFailure) {
    ScratchDir dir;
    dir.put("S", "12345");
    File f = open_read(dir.dos("S"));
    char buf[8];
    // Six bytes are wanted from a file of five: read_exact raises instead of returning a short
    // count.
    EXPECT_EQ(raised_number([&] { read_exact(f, buf, 6); }), kErrDosCall);
    EXPECT_EQ(file_length(f), 5u);

    File w = create_file(dir.dos("W"));
    setenv("QB_FAULT", "write=1", 1);
    // Follows each change of QB_FAULT, so that the fault takes hold for the next write and is gone
    // after the variable is unset.
    dos::reset_faults();
    try {
        write_exact(w, "abc", 3);
        ADD_FAILURE() << "no raise";
    } catch (const HostFailure& e) {
        EXPECT_EQ(e.dos_error(), dos::kDiskFull);
        // Builds the DOS form of the host directory: a directory /tmp/x is expected as C:\tmp\x.
        std::string where = "C:" + dir.host();
        std::replace(where.begin(), where.end(), '/', '\\');
        EXPECT_EQ(e.path(), where + "\\W");
        EXPECT_NE(stopped_text(e).find("disk full on " + where + "\r\n"), std::string::npos)
            << stopped_text(e);
    }
    unsetenv("QB_FAULT");
    dos::reset_faults();
    // The handle is still usable after the failure, and as the file ends up as just "abc", the
    // failed write left nothing behind.
    write_exact(w, "abc", 3);
    close_file(w);
    EXPECT_EQ(dir.read("W"), "abc");
}

TEST(Files, LengthKeepsThePositionAndTimesRoundTrip) {
    ScratchDir dir;
    dir.put("F", "0123456789");
    File f = open_read_write(dir.dos("F"));
    seek(f, 3, Whence::kStart);
    // Asking for the length must not move the file: the position checked next is still 3.
    EXPECT_EQ(file_length(f), 10u);
    EXPECT_EQ(position(f), 3u);
    EXPECT_EQ(seek(f, -2, Whence::kEnd), 8u);
    // DOS file times count in steps of two seconds; an even second survives the round trip
    // unchanged.
    FileTime t = dos::pack_time(2005, 3, 7, 10, 0, 0);
    set_file_time(f, t);
    EXPECT_EQ(file_time(f), t);
}

TEST(Files, SearchFindsOrdinaryFilesAndEndsCleanly) {
    ScratchDir dir;
    dir.put("MSG1", "");
    dir.put("MSG2", "");
    dir.put("NOTE.QBI", "");
    FileSearch search;
    std::string names;
    // The pattern "*." matches names without an extension, so NOTE.QBI is left out.
    for (bool more = search.first(dir.dos("*.")); more; more = search.next())
        names += search.name() + " ";
    EXPECT_EQ(names, "MSG1 MSG2 ");
    // No match is an ordinary false, while a directory that does not exist raises.
    EXPECT_FALSE(search.first(dir.dos("*.XYZ")));
    EXPECT_EQ(raised_number([&] { search.first(dir.dos("NODIR/*.*")); }), kErrPathNotFound);
}

// The cache's window is told apart from the file by changing the file
// behind its back through another handle.
class ReadCacheTest : public ::testing::Test {
  protected:
    // The byte at offset i is 'A' + i % 26, so a letter shows where it was read from. The 2000
    // bytes are far more than the 512 the window takes in.
    void SetUp() override {
        std::string bytes;
        for (int i = 0; i < 2000; ++i) bytes += static_cast<char>('A' + i % 26);
        path_ = dir_.put("M", bytes);
        dir_.put("T", "0123456789");
    }
    // Writes through a handle of its own, so neither the cache nor the position of the test's
    // handle notices the change.
    void overwrite_behind(std::uint64_t at, std::string_view bytes) {
        File other = open_read_write_shared(path_);
        seek(other, static_cast<std::int64_t>(at), Whence::kStart);
        write_exact(other, bytes.data(), bytes.size());
    }
    ScratchDir dir_;
    std::string path_;
    ReadCache cache_;
};

TEST_F(ReadCacheTest, SmallReadsComeFromTheWindowUntilTheyLeaveIt) {
    File m = open_read(path_);
    char c[4] = {};
    // A read of one byte fills the whole window, which is why the change at offset 1 stays unseen
    // below while the one at 600 is seen.
    cache_.read(m, c, 1);
    EXPECT_EQ(c[0], 'A');
    overwrite_behind(1, "xy");
    overwrite_behind(600, "zz");
    cache_.read(m, c, 2);
    EXPECT_EQ(std::string(c, 2), "BC");  // still the window
    cache_.seek(m, 599, Whence::kStart);
    cache_.read(m, c, 2);  // lies partly outside: refilled from 599
    // Byte 599 is 'B', since 599 - 23 * 26 = 1. The 'z' after it was written behind the cache, so
    // it must come from the file.
    EXPECT_EQ(std::string(c, 2), std::string(1, static_cast<char>('A' + 599 % 26)) + "z");
    cache_.seek(m, 1, Whence::kStart);
    cache_.read(m, c, 2);  // outside the new window
    EXPECT_EQ(std::string(c, 2), "xy");
}

TEST_F(ReadCacheTest, HandOverPositionsTheOldFileAtItsLogicalPosition) {
    File m = open_read(path_);
    File t = open_read(dir_.dos("T"));
    char c[4] = {};
    cache_.read(m, c, 3);
    EXPECT_EQ(position(m), 512u);  // the window was filled
    // Reading another file makes the cache give up m. It moves m's handle back from 512 to 3, so
    // code that uses the handle directly goes on at the right byte.
    cache_.read(t, c, 2);
    EXPECT_EQ(std::string(c, 2), "01");
    EXPECT_EQ(position(m), 3u);  // handed over at its logical position
    EXPECT_TRUE(cache_.caches(t));
    cache_.read(m, c, 1);
    EXPECT_EQ(c[0], 'D');
    EXPECT_EQ(position(t), 2u);
}

TEST_F(ReadCacheTest, LargeReadsGoStraightToTheFileAfterPositioningIt) {
    File m = open_read(path_);
    char c[1000];
    cache_.read(m, c, 10);
    // 600 bytes are more than the window holds. The handle stands at 512 by now and must go back
    // to 10 before the direct read, or 502 bytes would be skipped.
    cache_.read(m, c, 600);
    EXPECT_EQ(c[0], 'A' + 10 % 26);
    EXPECT_EQ(cache_.position(m), 610u);
    EXPECT_EQ(position(m), 610u);
    cache_.read(m, c, 1);
    // 610 - 23 * 26 = 12, so the letter expected is 'M'.
    EXPECT_EQ(c[0], 'A' + 610 % 26);
}

TEST_F(ReadCacheTest, SeeksMoveOnlyTheLogicalPositionAndShortReadsRaise) {
    File m = open_read(path_);
    char c[16];
    cache_.read(m, c, 1);
    // 2000 - 5 = 1995 is returned at once, yet the handle stays at 512 until a read needs it.
    EXPECT_EQ(cache_.seek(m, -5, Whence::kEnd), 1995u);
    EXPECT_EQ(position(m), 512u);
    // read_some returns the five bytes left before the end; read, which wants its full count,
    // raises when nothing is left.
    EXPECT_EQ(cache_.read_some(m, c, 16), 5u);
    EXPECT_EQ(raised_number([&] { cache_.read(m, c, 1); }), kErrDosCall);
    EXPECT_EQ(raised_number([&] { cache_.seek(m, -1, Whence::kStart); }), kErrDosCall);
}

TEST_F(ReadCacheTest, AWriteToTheCachedFileEmptiesTheWindow) {
    File m = open_read_write(path_);
    char c[4] = {};
    cache_.read(m, c, 2);
    // Goes to the logical position 2, not to where the handle stood after the window was filled,
    // and leaves the handle at 4.
    cache_.write(m, "!!", 2);
    EXPECT_EQ(position(m), 4u);
    cache_.seek(m, 0, Whence::kStart);
    cache_.read(m, c, 4);
    // A window kept from before the write would give "ABCD".
    EXPECT_EQ(std::string(c, 4), "AB!!");
    cache_.close(m);
    EXPECT_FALSE(cache_.caches(m));
    EXPECT_FALSE(m.is_open());
}

// A held output rewritten in place stays right whether it goes out at the
// end or spills past its limit on the way; a held input reads as the file.
TEST(Files, HeldFilesReadAndWriteAsTheFileWould) {
    ScratchDir dir;
    // The first size fits within the limit for held output, the second passes it while the loop is
    // still writing.
    for (std::size_t size : {std::size_t{100}, kHeldOutputLimit + 4096}) {
        File out = create_file(dir.dos("OUT"));
        hold_output(out);
        std::string want(size, 'x');
        for (std::size_t at = 0; at < size; at += 1000)
            write_exact(out, want.data() + at, std::min<std::size_t>(1000, size - at));
        // The length has to include bytes that are held and not yet in the file.
        EXPECT_EQ(file_length(out), size);
        seek(out, 10, Whence::kStart);
        write_exact(out, "HEAD", 4);
        want.replace(10, 4, "HEAD");
        seek(out, 0, Whence::kEnd);
        write_exact(out, "END", 3);
        want += "END";
        // Puts the held bytes into the file before the close, so that the contents can be
        // compared.
        write_out(out);
        close_file(out);
        EXPECT_EQ(dir.read("OUT"), want) << size;
        std::filesystem::remove(dir.host() + "/OUT");
    }
    dir.put("IN", "0123456789");
    File in = open_read(dir.dos("IN"));
    hold_input(in);
    char buf[8] = {};
    seek(in, 6, Whence::kStart);
    // From offset 6 only four of the ten bytes remain, so a request for eight returns 4 and leaves
    // the position at 10.
    EXPECT_EQ(read_some(in, buf, sizeof buf), 4u);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(position(in), 10u);
    seek(in, -3, Whence::kEnd);
    // Three bytes before the end, a request for four raises as it would on a file that is not
    // held.
    EXPECT_EQ(raised_number([&] { read_exact(in, buf, 4); }), kErrDosCall);
    close_file(in);
}

}  // namespace
}  // namespace qb::core
