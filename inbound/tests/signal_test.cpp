// The new-mail signal, received by the listener on loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "inbound/signal.h"
#include "inbound/tests/tree.h"

namespace qb::inbound::testing {
namespace {

// The listener, started in the background; it writes the signal address file.
class Listener {
  public:
    Listener(const fs::path& address_file, int count, int timeout) {
        std::string cmd = std::string(QB_BIN) + "/ipxlisten --address-file " +
                          address_file.string() + " --reply 1234 --tag 56 --count " +
                          std::to_string(count) + " --timeout " + std::to_string(timeout);
        pipe_ = popen(cmd.c_str(), "r");
        first_ = line();
    }
    ~Listener() {
        if (pipe_ != nullptr) pclose(pipe_);
    }
    std::string line() {
        char buf[256];
        return pipe_ != nullptr && std::fgets(buf, sizeof buf, pipe_) ? buf : "";
    }
    // Everything up to the listener's end, and its exit code.
    int finish(std::string* rest) {
        for (std::string l; !(l = line()).empty();) *rest += l;
        int status = pclose(pipe_);
        pipe_ = nullptr;
        return WEXITSTATUS(status);
    }
    const std::string& first() const { return first_; }

  private:
    FILE* pipe_ = nullptr;
    std::string first_;
};

const std::vector<std::string> kUrgent = {
    "SMF-70", "From: JOE @ SALES", "To: ANN @ SALES", "Importance: high", "", "x"};

TEST(Signal, EachDeliveredNoteIsSignalledWithItsKind) {
    Tree t;
    Listener listener(t.signal_dir / "1a2b", 2, 5);
    ASSERT_EQ(listener.first().rfind("listening on 127.0.0.1:", 0), 0u) << listener.first();
    t.message("A1", kUrgent);
    t.write(t.mailbox / "B1", "not a message\r\n");
    RunResult r = t.run_default({}, {{"QBSTATION", t.root.string()}});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::string received;
    EXPECT_EQ(listener.finish(&received), 0);
    // The urgent note, then the error note for B1 (kind 3).
    EXPECT_EQ(received, "signal: kind 5, data 12 34 56\nsignal: kind 3, data 12 34 56\n");
}

TEST(Signal, NothingIsSentWithoutIpxOrAnAddressFile) {
    Tree t;
    Listener listener(t.signal_dir / "1a2b", 1, 1);
    t.message("A1", kUrgent);
    // No workstation: no IPX.
    EXPECT_EQ(t.run_default().exit_code, 0);
    std::string received;
    EXPECT_EQ(listener.finish(&received), 2);  // timed out
    EXPECT_EQ(received, "");
    EXPECT_EQ(t.notes().size(), 1u);

    // A workstation, but a short address file, then none at all.
    t.write(t.signal_dir / "1a2b", "short");
    t.message("A2", kUrgent);
    EXPECT_EQ(t.run_default({}, {{"QBSTATION", t.root.string()}}).exit_code, 0);
    fs::remove(t.signal_dir / "1a2b");
    t.message("A3", kUrgent);
    EXPECT_EQ(t.run_default({}, {{"QBSTATION", t.root.string()}}).exit_code, 0);
    EXPECT_EQ(t.notes().size(), 3u);
}

// The user directory given as a bare name, relative and with a drive, from
// the directory that holds it: each run signals once.
TEST(Signal, EveryFormOfTheUserDirectoryIsSignalled) {
    Tree t;
    const std::string forms[] = {"1a2b", "C:1A2B", Tree::dos(t.user), "..\\mail\\1a2b"};
    for (const std::string& form : forms) {
        Listener listener(t.signal_dir / "1a2b", 1, 5);
        ASSERT_EQ(listener.first().rfind("listening on", 0), 0u) << listener.first();
        t.message("A1", kUrgent);
        fs::path cwd = form.rfind("..", 0) == 0 ? t.root / "mhs" : t.user.parent_path();
        RunResult r = t.run({Tree::dos(t.mailbox), form}, {{"QBSTATION", t.root.string()}}, cwd);
        EXPECT_EQ(r.exit_code, 0) << form << r.output;
        std::string received;
        EXPECT_EQ(listener.finish(&received), 0) << form;
        EXPECT_EQ(received, "signal: kind 5, data 12 34 56\n") << form;
    }
    EXPECT_EQ(t.notes().size(), 4u);
}

}  // namespace
}  // namespace qb::inbound::testing
