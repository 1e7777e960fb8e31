// The administration tools run as an installer or a supervisor would.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "admin/password.h"
#include "admin/user_table.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;

// code stays -1 when the command could not be started or did not exit normally, so it cannot pass
// for one of the exit codes 0, 1 or 2 that the tests expect.
struct Outcome {
    int code = -1;
    std::string out;
};

// Goes through the shell, so callers put DOS paths in single quotes to keep their backslashes.
// Standard error is merged into out, and the call returns only after the tool has ended.
Outcome run(const std::string& command) {
    Outcome o;
    FILE* p = popen((command + " </dev/null 2>&1").c_str(), "r");
    if (!p) return o;
    char buf[512];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
    int status = pclose(p);
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

// Turns text into key codes for the keyboard queue. The cast to unsigned char keeps characters
// above 0x7F from turning negative on the way.
std::u16string typed(std::string_view text) {
    std::u16string k;
    for (char c : text)
        k += static_cast<char16_t>(c == '\r' ? bios::kKeyEnter
                                             : bios::key_of_char(static_cast<unsigned char>(c)));
    return k;
}

TEST(Qbpw, WritesThePasswordTypedTwiceAndNeverShowsIt) {
    // In the second case "ab", Backspace, "c" leaves "ac", and "acx" with a Backspace leaves "ac"
    // too, so the entries match although the keys differ.
    struct Case {
        std::u16string keys;
        int code;
        std::string password;  // with code 0
        std::string said;      // after the prompts; "" for the file's name and " written."
    } cases[] = {
        {typed("Se cret\rSe cret\r"), 0, "Se cret", ""},
        {typed("ab") + char16_t(bios::kKeyBackspace) + typed("c\racx") +
             char16_t(bios::kKeyBackspace) + typed("\r"),
         0, "ac", ""},
        {typed("one\rtwo\r"), 1, "", "Again: \r\nThe two entries differ; nothing written.\r\n"},
        {typed("one") + char16_t(bios::kKeyEsc), 1, "", "Nothing written.\r\n"},
    };
    for (const auto& c : cases) {
        TempDir t;
        setenv("QBSTATION", t.path().c_str(), 1);
        // The keys must be waiting before the tool starts, since run() blocks until it ends. The
        // tool inherits QBSTATION from this process.
        ASSERT_TRUE(bios::push_keys(c.keys));
        std::string file = dos::dos_path_of_host(t / "PW.QBS");
        Outcome o = run(std::string(QB_BIN) + "/qbpw '" + file + "'");
        unsetenv("QBSTATION");
        EXPECT_EQ(o.code, c.code) << o.out;
        auto stored = read_password_file(file);
        // Each case has its own directory, so a file found here can only come from this run, and a
        // refused entry must leave none.
        EXPECT_EQ(stored.has_value(), c.code == 0);
        if (stored) {
            EXPECT_EQ(stored->reveal(), c.password);
        }
        // Nothing typed is shown: the prompts and the outcome only.
        EXPECT_EQ(o.out, "Password: \r\n" +
                             (c.said.empty() ? "Again: \r\n" + file + " written.\r\n" : c.said));
    }
}

TEST(Qbtables, WritesASampleUserTableAndPathFile) {
    TempDir t;
    std::string table = dos::dos_path_of_host(t / "QBNETDIR.TAB");
    // The argument john=1A0003,John,Smith carries an ID, a first and a last name, and the tool
    // puts the short name in upper case. The ID 0 of sales means no user directory.
    Outcome o = run(std::string(QB_BIN) + "/qbtables users '" + table + "'" +
                    " FS1 'FS1\\SYS:MHS\\MAIL' john=1A0003,John,Smith sales=0,Sales");
    ASSERT_EQ(o.code, 0) << o.out;
    UserTableReader reader;
    ASSERT_EQ(reader.open(table), dos::kOk);
    UserRecord r;
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.short_name, "JOHN");
    EXPECT_EQ(r.user_directory, "FS1\\SYS:MAIL\\1A0003");
    EXPECT_EQ(r.full_name, "John Smith");
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.user_directory, "");
    EXPECT_EQ(r.mailbox_directory, "FS1\\SYS:MHS\\MAIL\\USERS\\SALES\\QB");
    EXPECT_FALSE(reader.next(r));
    reader.close();

    o = run(std::string(QB_BIN) + "/qbtables path '" + dos::dos_path_of_host(t / "QBPATH.TXT") +
            "' 'FS1\\SYS:QB'");
    ASSERT_EQ(o.code, 0) << o.out;
    EXPECT_EQ(t.read("QBPATH.TXT"), "FS1\\SYS:QB\r\n");
    o = run(std::string(QB_BIN) + "/qbtables list '" + dos::dos_path_of_host(t / "NONE.TAB") + "'");
    EXPECT_EQ(o.code, 2);  // the open's error through the exit path
    // rfind with position 0 can match only at the start, so this is a prefix test. The text after
    // "at " is left open.
    EXPECT_EQ(o.out.rfind("Runtime error 2 at ", 0), 0u) << o.out;
}

}  // namespace
}  // namespace qb::admin
