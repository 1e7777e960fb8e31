/*
 * Tests the pool allocator, the turning of raised errors into result codes, and the stop that ends
 * the program when nothing catches an error. The pool tests take a mark, allocate past it and
 * release back to it, as a run does around one message. The tests of the fatal stop fork through
 * run_child, since its outcome is an exit code and printed text. The last run-time error number
 * outlives a single test, so it is set to 0 before a check relies on it.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/message.h"
#include "core/pool.h"
#include "gtest/gtest.h"
#include "platform/bios/screen.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::core {
namespace {

TEST(Pool, AllocatesZeroedBlocksAndReleasesToAMark) {
    Pool pool;
    auto* a = static_cast<unsigned char*>(pool.allocate(100));
    for (int i = 0; i < 100; ++i) a[i] = 0xAA;
    // The mark lies after the first 100 bytes, so the release below gives back the 5000 and leaves
    // a untouched.
    std::size_t mark = pool.mark();
    EXPECT_EQ(pool.free_bytes(), Pool::kSize - 100);
    pool.allocate(5000);
    pool.release(mark);
    EXPECT_EQ(pool.free_bytes(), Pool::kSize - 100);
    // Memory handed out again after a release is zeroed again.
    auto* b = static_cast<unsigned char*>(pool.allocate(200));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(b[i], 0) << i;
    EXPECT_EQ(a[0], 0xAA);
}

TEST(Pool, ExactFitSucceedsAndOneByteMoreRaises900) {
    Pool pool;
    set_last_run_time_error(0);
    // Sizes are not rounded up: with kSize - 10 bytes taken, ten more leave exactly 0 free and
    // even one further byte must raise.
    pool.allocate(Pool::kSize - 10);
    EXPECT_NO_THROW(pool.allocate(10));
    EXPECT_EQ(pool.free_bytes(), 0u);
    try {
        pool.allocate(1);
        FAIL() << "no raise";
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), kErrPoolExhausted);
    }
    // Raising also records the number, which the fatal stop prints later when nothing has caught
    // the error.
    EXPECT_EQ(last_run_time_error(), kErrPoolExhausted);
}

TEST(Pool, AMessageThatNeedsTooMuchFailsAloneWithResultCode8) {
    Pool pool;
    pool.allocate(300);  // the run's own allocations
    const std::size_t before = pool.free_bytes();
    // Stands in for one message's frame: mark, work, turn a raise into a result code, release.
    auto translate = [&](std::size_t need) {
        std::size_t mark = pool.mark();
        MessageStatus status;
        int result = 0;
        try {
            status.stage(19);
            // Allocates in steps of 1000, so an oversized need fails with many blocks already
            // held, and the release has something to recover.
            for (std::size_t got = 0; got < need; got += 1000) pool.allocate(1000);
        } catch (const Raised& e) {
            // Pool exhaustion has a result code of its own; the stage 19 set above does not come
            // back, as it would for another run-time error.
            result = status.result_code(e);
        }
        // Reached after success and after a caught raise alike. Without it the blocks of a failed
        // message would stay taken and the next translate could fail too.
        pool.release(mark);
        return result;
    };
    EXPECT_EQ(translate(Pool::kSize * 2), kResultPoolExhausted);
    EXPECT_EQ(pool.free_bytes(), before);
    EXPECT_EQ(translate(10000), 0);
    EXPECT_EQ(pool.free_bytes(), before);
}

TEST(Pool, CreateAlignsObjects) {
    Pool pool;
    // Three bytes leave the next free offset unaligned, so create has to pad before it places the
    // object.
    pool.allocate(3);
    auto* h = pool.create<ParsedHeader>();
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h) % alignof(ParsedHeader), 0u);
    EXPECT_EQ(h->next, nullptr);
}

// create zeroes what the type leaves uninitialised, also on bytes an earlier
// message used; create_for_overwrite sets only what the type initialises.
TEST(Pool, CreateZeroesReusedBytesAndCreateForOverwriteKeepsInitialisers) {
    // One member has an initialiser and the array has none, so zeroing and initialising can be
    // told apart.
    struct Mixed {
        int set = 7;
        int plain[8];
    };
    Pool pool;
    std::size_t mark = pool.mark();
    // Dirties the bytes that the following create will receive; on a fresh pool the zeros could
    // come from memory nobody had used.
    std::memset(pool.allocate_for_overwrite(256), 0xAA, 256);
    pool.release(mark);
    auto* m = pool.create<Mixed>();
    EXPECT_EQ(m->set, 7);
    for (int v : m->plain) EXPECT_EQ(v, 0);
    pool.release(mark);
    // The array is not checked here: create_for_overwrite promises nothing about members without
    // an initialiser.
    auto* o = pool.create_for_overwrite<Mixed>();
    EXPECT_EQ(o->set, 7);
    EXPECT_EQ(pool.used(), sizeof(Mixed));
    // copy_text ends its copy on reused bytes too.
    pool.release(mark);
    std::memset(pool.allocate_for_overwrite(16), 0xAA, 16);
    pool.release(mark);
    // The bytes after "abc" were 0xAA, so the comparison holds only if copy_text writes the
    // terminator itself.
    EXPECT_STREQ(pool.copy_text("abc"), "abc");
}

TEST(MessageStatus, TranslationErrorsSetStatusAndLineRunTimeErrorsKeepTheStage) {
    MessageStatus status;
    status.stage(83);
    // A run-time error brings no result code for the message, so the stage reached, 83, is
    // reported. A translation error brings its own number, which replaces the stage.
    EXPECT_EQ(status.result_code(RunTimeError(kErrDosCall)), 83);
    EXPECT_EQ(status.result_code(TranslationError(21, 0x104)), 21);
    EXPECT_EQ(status.line, 0x04);  // low byte of the line number
    try {
        // fail records the number and line in the status before it raises, so both can still be
        // read after the catch.
        status.fail(0x4A, 7);
    } catch (const TranslationError& e) {
        EXPECT_EQ(e.number(), 0x4A);
    }
    EXPECT_EQ(status.status, 0x4A);
    EXPECT_EQ(status.line, 7);
}

// The number fills three digits: 2 becomes 002 and 47 becomes 047. The closing "$" is the DOS end
// mark for printed strings.
TEST(FatalText, NumberFilledFromTheRightWithLeadingZeros) {
    EXPECT_EQ(fatal_text(47), "\n\rQuillbay fatal error 047$");
    EXPECT_EQ(fatal_text(2), "\n\rQuillbay fatal error 002$");
    EXPECT_EQ(fatal_text(900), "\n\rQuillbay fatal error 900$");
    EXPECT_EQ(fatal_text(0), "\n\rQuillbay fatal error 000$");
}

// Runs body in a child process; its standard output and exit code.
struct ChildRun {
    std::string out;
    // Stays -1 when the pipe could not be made or the child did not exit normally, which no
    // expected exit code matches.
    int exit_code = -1;
};
// Takes a plain function pointer, so the lambdas passed in cannot capture anything from the test.
ChildRun run_child(int (*body)(int, char**)) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        // The child starts with a copy of the parent's memory, including an error number left by
        // an earlier test.
        set_last_run_time_error(0);
        // _Exit skips exit handlers and does not flush stdio buffers copied from the parent, whose
        // contents would otherwise end up in the pipe.
        std::_Exit(run_translator(body, 0, nullptr));
    }
    // The parent must close its own write end, or read would wait for an end of file that cannot
    // come.
    close(fds[1]);
    ChildRun run;
    char buf[256];
    // Drains the pipe before waiting for the child; the other way round, a child blocked on a full
    // pipe would hang both.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        run.out.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

TEST(FatalStop, UnhandledRunTimeErrorPrintsTheTextAndExits255) {
    test::TempDir station;
    // Set before the fork, so that parent and child work with the same station directory when the
    // screen is read back below.
    setenv("QBSTATION", station.path().c_str(), 1);
    // Starts in mid-screen, so text found on row 24 is not there merely because the cursor was.
    bios::set_cursor({5, 10});
    ChildRun run = run_child([](int, char**) -> int { raise_run_time(kErrFileNotFound); });
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.out, "\n\rQuillbay fatal error 002");  // the "$" ends the text, unprinted
    // From the bottom row: the line feed scrolls, the text starts the new row.
    std::string row;
    for (int c = 0; c < 24; ++c) row += static_cast<char>(bios::read_cell({24, c}).ch);
    EXPECT_EQ(row, "Quillbay fatal error 002");
    // The text is 24 characters long and fills columns 0 to 23, which leaves the cursor in column
    // 24.
    EXPECT_EQ(bios::cursor(), (bios::Position{24, 24}));
    unsetenv("QBSTATION");
}

TEST(FatalStop, NormalEndKeepsTheExitCode) {
    ChildRun run = run_child([](int, char**) { return 3; });
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(run.out, "");
}

TEST(Frames, ASecondErrorWhileHandlingAFailureIsFatal) {
    // The message frame takes the first failure; the raise in its handler
    // (renaming the failed message) has no frame left but the program's.
    ChildRun run = run_child([](int, char**) -> int {
        try {
            raise_run_time(kErrDiskFull);
        } catch (const Raised&) {
            raise_run_time(kErrRenameRefused);
        }
        return 0;
    });
    EXPECT_EQ(run.exit_code, 255);
    // The number printed is that of the second error; the disk-full number was overwritten when
    // the handler raised.
    EXPECT_EQ(run.out, "\n\rQuillbay fatal error 008");
}

TEST(Frames, AnErrorInAHandlerGoesToTheNextFrameOut) {
    int taken_by = 0;
    try {      // the message frame
        try {  // the translation frame
            raise_run_time(kErrDosCall);
        } catch (const Raised&) {
            // An exception thrown inside a handler is not offered to the same try again; C++ looks
            // for the next one outside it.
            raise_translation(21, 3);  // while finishing the failed translation
        }
    } catch (const TranslationError& e) {
        taken_by = e.number();
    }
    EXPECT_EQ(taken_by, 21);
}

TEST(Frames, FatalNumberIsTheLastRunTimeErrorEvenForATranslationError) {
    ChildRun run = run_child([](int, char**) -> int {
        try {
            raise_run_time(kErrFileNotFound);
        } catch (const Raised&) {
        }
        // A translation error does not change the recorded run-time number, so the text shows the
        // 002 of the error already handled above, not 054.
        raise_translation(54);
    });
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.out, "\n\rQuillbay fatal error 002");
}

}  // namespace
}  // namespace qb::core
