// Registration runs of QBMHSCON on a small installation, in both modes,
// with F10 or Shift+F10 typed ahead into the key queue.
#include "mhscon/registration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "admin/user_table.h"
#include "mhscon/netdir.h"
#include "mhscon/tests/site.h"
#include "platform/dos/file.h"

namespace qb::mhscon {
namespace {

using namespace testing;
using namespace std::string_literals;

const std::u16string kF10(1, static_cast<char16_t>(bios::kKeyF10));
// In MHS mode F10 runs MHSUSER for new names only, Shift+F10 for every name.
const std::u16string kShiftF10(1, static_cast<char16_t>(bios::kKeyShiftF10));

// Decodes QBNETDIR.TAB record by record. Bytes after the last whole record are left out, so a test
// that cares about the length has to check it itself.
std::vector<admin::UserRecord> user_table(const std::string& bytes) {
    std::vector<admin::UserRecord> out;
    for (std::size_t at = 0; at + admin::kUserRecordSize <= bytes.size();
         at += admin::kUserRecordSize) {
        admin::UserRecordBytes b{};
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
        out.push_back(admin::decode_user_record(b));
    }
    return out;
}

// Moves on by one character after each find, so overlapping finds count: "aa" is found twice in
// "aaa".
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Two users and one group give three names to register: JSMITH, MJONES and SALES.
class Registration : public Site {
  protected:
    void SetUp() override {
        // Has to come first: it builds the server and the data directory that people() and write()
        // then add to.
        Site::SetUp();
        ids_ = people({{"JOHN", "John", "Smith"}, {"MARY", "Mary", "Jones"}});
        write("FS1/SYS/QB/GROUPS.DEF", "Sales Team = JOHN, MARY;\r\n");
    }
    // In the order of the list given to people(), so ids_[0] is JOHN.
    std::vector<netware::ObjectId> ids_;
};

TEST_F(Registration, ServiceManagerModeMakesMailboxesAndWritesEveryTable) {
    // A file that registration itself does not write, to show that the shareable flag goes to
    // whatever plain files lie in the data directory.
    write("FS1/SYS/QB/PLAIN.DAT", "x");
    const Ran r = run("", kF10);
    ASSERT_EQ(r.code, 0) << r.out;

    // The list in short-name order: JSMITH, MJONES, SALES.
    for (const char* name : {"JSMITH", "MJONES", "SALES"})
        for (const char* sub : {"", "/QB", "/IPARCEL"})
            EXPECT_TRUE(fs::is_directory(host(std::string("FS1/SYS/MHS/MAIL/USERS/") + name + sub)))
                << name << sub;
    // The group's name is split like a person's: "Sales Team" gives first name Sales and last name
    // Team, and its first word becomes the short name.
    EXPECT_EQ(read("FS1/SYS/QB/MHSUSERS.TXT"),
              "\"John\",\"Smith\",\"JSMITH @ HOST1\"\r\n"
              "\"Mary\",\"Jones\",\"MJONES @ HOST1\"\r\n"
              "\"Sales\",\"Team\",\"SALES @ HOST1\"\r\n");
    const auto table = user_table(read("FS1/SYS/QB/QBNETDIR.TAB"));
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].short_name, "JSMITH");
    // A user's directory is named after the bindery object's id; a group has no such directory, so
    // its field is empty further down.
    EXPECT_EQ(table[0].user_directory, "FS1\\SYS:MAIL\\" + netware::mail_directory_name(ids_[0]));
    EXPECT_EQ(table[0].mailbox_directory, "FS1\\SYS:MHS\\MAIL\\USERS\\JSMITH\\QB");
    EXPECT_EQ(table[0].full_name, "John Smith");
    EXPECT_TRUE(table[0].services);
    EXPECT_EQ(table[2].short_name, "SALES");
    EXPECT_EQ(table[2].user_directory, "");
    EXPECT_EQ(table[2].mailbox_directory, "FS1\\SYS:MHS\\MAIL\\USERS\\SALES\\QB");
    EXPECT_TRUE(table[2].services);  // no QBNETDIR.TAB before: every flag yes

    // NETDIR.TAB rebuilt for host HOST1: host setup, three users, gateway, application.
    const std::string netdir = read("FS1/SYS/MHS/MAIL/PUBLIC/NETDIR.TAB");
    ASSERT_EQ(netdir.size(), 6 * kNetdirRecordSize);
    // The s suffix keeps the zero inside the literal, so the end of the name is compared as well:
    // five letters and the zero make the 6 bytes.
    EXPECT_EQ(netdir.substr(2, 6), "HOST1\0"s);
    EXPECT_EQ(netdir.substr(kNetdirRecordSize + 1, 7), "JSMITH\0"s);
    EXPECT_EQ(read("FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC/QBPATH.TXT"), "FS1\\SYS:QB\r\n");

    // One progress line, rewritten in place, then the two steps.
    EXPECT_NE(r.out.find("\rCreating Service Manager Users: 1\rCreating Service Manager Users: "
                         "2\rCreating Service Manager Users: 3\r\nWriting QBNETDIR.TAB\r\n\r\n"
                         "\r\nEditing NETDIR.TAB\r\n\r\n"),
              std::string::npos)
        << r.out;
    // The data directory's plain files are shareable now.
    for (const char* f : {"QBUSERS.TXT", "PLAIN.DAT", "QBNETDIR.TAB", "MHSUSERS.TXT"}) {
        auto attr = dos::get_attributes(std::string("FS1\\SYS:QB\\") + f);
        ASSERT_TRUE(attr) << f;
        EXPECT_EQ(*attr & dos::kAttrShareable, dos::kAttrShareable) << f;
    }
    EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << r.out;
}

TEST_F(Registration, AFileThatCannotBeMadeShareableIsOnlyWarnedOf) {
    write("FS1/SYS/QB/PLAIN.DAT", "x");
    // The program inherits the fault through the environment. It is removed right after the run,
    // before the test reads any attributes itself.
    setenv("QB_FAULT", "attrib=1~PLAIN.DAT", 1);
    const Ran r = run("", kF10);
    unsetenv("QB_FAULT");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("\aWARNING:  Could not make file FS1\\SYS:QB\\PLAIN.DAT shareable.\r\n"),
              std::string::npos)
        << r.out;
    // Exactly one warning: the failure on one file must not spread to the others, and QBNETDIR.TAB
    // is checked below to have been made shareable all the same.
    EXPECT_EQ(count_of(r.out, "WARNING"), 1u);
    auto attr = dos::get_attributes("FS1\\SYS:QB\\PLAIN.DAT");
    ASSERT_TRUE(attr);
    EXPECT_EQ(*attr & dos::kAttrShareable, 0);
    attr = dos::get_attributes("FS1\\SYS:QB\\QBNETDIR.TAB");
    ASSERT_TRUE(attr);
    EXPECT_EQ(*attr & dos::kAttrShareable, dos::kAttrShareable);
}

// An existing QBPATH.TXT that names another server's data directory must survive, while the names
// are still registered in this one.
TEST_F(Registration, AQbPathOfAnotherServerIsLeftAsItIs) {
    write("FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC/QBPATH.TXT", "FS2\\SYS:QB\r\n");
    const Ran r = run("", kF10);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(read("FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC/QBPATH.TXT"), "FS2\\SYS:QB\r\n");
    EXPECT_EQ(user_table(read("FS1/SYS/QB/QBNETDIR.TAB")).size(), 3u);
}

TEST_F(Registration, AMailboxThatCannotBeMadeStopsTheRun) {
    // A plain file with the mailbox's name makes creating the directory fail.
    write("FS1/SYS/MHS/MAIL/USERS/MJONES", "a file in the way");
    // The answer is marked to be typed again because the stop throws away waiting keys before it
    // asks; a single key could be lost and leave the run hanging.
    const Ran r = run("", kF10, {{kPressAnyKey, u" ", true}});
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find("***** Unable to create directory FS1\\SYS:MHS\\MAIL\\USERS\\MJONES\r\n"),
              std::string::npos)
        << r.out;
    // Mailboxes are made before the tables are written, so a stop here leaves no QBNETDIR.TAB
    // behind.
    EXPECT_FALSE(fs::exists(host("FS1/SYS/QB/QBNETDIR.TAB")));
}

// MHS mode: a stand-in MHSUSER in MHS\EXE notes each command tail; NETDIR.TAB
// holds the host setup record and the administrator.
class MhsRegistration : public Registration {
  protected:
    void SetUp() override {
        Registration::SetUp();
        write("FS1/SYS/MHS/EXE/MHSVER.COM", "MZ MHS-Version: 1.50\r\n");
        log_ = dir / "mhsuser.log";
        const std::string exe = "FS1/SYS/MHS/EXE/MHSUSER.EXE";
        // The script appends its arguments as one line per call and ends with 3, a code that is
        // easy to recognise in the program's output.
        write(exe, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + log_ + "'\nexit 3\n");
        // write() creates an ordinary file, which could not be started without the execute bits.
        chmod(host(exe).c_str(), 0755);
        // The type byte of hostrec is left at zero, which is what marks a host setup record;
        // adminrec needs its type set.
        NetdirRecord hostrec{}, adminrec{};
        write_field(hostrec, kHostName, "MHSHOST");
        write_field(hostrec, kAdminUser, "ADMIN");
        adminrec[0] = kDirectoryUserRecord;
        write_field(adminrec, kUserName, "ADMIN");
        write_field(adminrec, kAdminSValue, "SV1");
        NetdirRecord john = user_record_of("JSMITH", "");
        // user_record_of() puts QB in the first slot. Emptying it, with the full name empty too,
        // leaves both for the run to fill in.
        john[kSlotsOffset] = 0;
        write("FS1/SYS/MHS/MAIL/PUBLIC/NETDIR.TAB",
              std::string(hostrec.begin(), hostrec.end()) +
                  std::string(adminrec.begin(), adminrec.end()) +
                  std::string(john.begin(), john.end()));
        write("FS1/SYS/QB/INDROP.EXE", "gateway driver");
        // DOS file times count in steps of two seconds, so an even number of seconds comes back
        // unchanged.
        dos::FileTime t = dos::pack_time(2024, 5, 6, 7, 8, 10);
        auto f = dos::open("FS1\\SYS:QB\\INDROP.EXE", dos::kReadWrite);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->set_time(t), dos::kOk);
        f->close();
    }
    // Hands over the command tails noted since the last call and removes the log, so each run's
    // calls can be checked on their own.
    std::vector<std::string> tails() {
        std::vector<std::string> out;
        std::istringstream in(dir.read("mhsuser.log"));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        fs::remove(log_);
        return out;
    }
    std::string log_;
};

TEST_F(MhsRegistration, MhsuserRunsForNewNamesOnlyAndTheClosingRunsEveryTime) {
    const std::string closing1 = "-X10 -AQB -SSV1 -EThe_Quillbay -C70 -V";
    const std::string closing2 = "-X31 -EThe_Quillbay -HQB -SSV1 -T4 -C70 -V";
    Ran r = run("/M", kF10);
    ASSERT_EQ(r.code, 0) << r.out;
    // The S value SV1 comes from the administrator's record in NETDIR.TAB. A user's tail carries
    // the login name after -O, the group's carries QUILLBAY.
    EXPECT_EQ(tails(),
              (std::vector<std::string>{
                  "-X01 -UJSMITH -AQB -SSV1 -OJOHN -V", "-X01 -UMJONES -AQB -SSV1 -OMARY -V",
                  "-X01 -USALES -AQB -SSV1 -OQUILLBAY -V", closing1, closing2}));
    // The first number tells whether the program could be started, the second is its own exit
    // code, here the script's 3.
    EXPECT_NE(
        r.out.find("Exec: MHSUSER -X01 -UJSMITH -AQB -SSV1 -OJOHN -V\r\nExit code 0/3\r\n\r\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Creating Service Manager Users"), std::string::npos);
    // The host name is taken from NETDIR.TAB in this mode: MHSHOST, not the HOST1 that the
    // installation's QBHOST.TXT holds.
    EXPECT_EQ(read("FS1/SYS/QB/MHSUSERS.TXT").substr(0, 35),
              "\"John\",\"Smith\",\"JSMITH @ MHSHOST\"\r\n");
    // The gateway's files copied, the driver with its date and time.
    EXPECT_EQ(read("FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC/INDROP.EXE"), "gateway driver");
    EXPECT_TRUE(fs::exists(host("FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC/TR.QBS")));
    auto f = dos::open("FS1\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\\INDROP.EXE", dos::kRead);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f->time(), dos::pack_time(2024, 5, 6, 7, 8, 10));
    f->close();
    // JSMITH's directory user record got its QB slot and its full name in place.
    const std::string netdir = read("FS1/SYS/MHS/MAIL/PUBLIC/NETDIR.TAB");
    // The script adds no records, so there are still three, and only JSMITH has one that can be
    // updated.
    ASSERT_EQ(netdir.size(), 3 * kNetdirRecordSize);
    EXPECT_EQ(netdir.substr(2 * kNetdirRecordSize + kSlotsOffset, 3), "QB\0"s);
    EXPECT_EQ(netdir.substr(2 * kNetdirRecordSize + kFullName.offset, 11), "John Smith\0"s);
    // The current directory is back where the run started.
    EXPECT_EQ(dos::current_drive(), 'F');
    // A path without a directory is found only if F: still points at the data directory.
    EXPECT_TRUE(dos::exists("F:QBUSERS.TXT"));

    // Again, unchanged: only the closing runs. With Shift+F10: every name again.
    r = run("/M", kF10);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(tails(), (std::vector<std::string>{closing1, closing2}));
    r = run("/M", kShiftF10);
    ASSERT_EQ(r.code, 0) << r.out;
    // Three names and the two closing runs.
    EXPECT_EQ(tails().size(), 5u);
    EXPECT_EQ(count_of(r.out, "Exec: MHSUSER "), 5u);
}

TEST_F(MhsRegistration, AMissingMhsuserIsShownAndTheRegistrationGoesOn) {
    fs::remove(host("FS1/SYS/MHS/EXE/MHSUSER.EXE"));
    const Ran r = run("/M", kF10);
    ASSERT_EQ(r.code, 0) << r.out;
    // DOS error 2, file not found, stands in the first place as nothing was started. All five runs
    // are still tried, and the run ends with code 0.
    EXPECT_EQ(count_of(r.out, "Exit code 2/0\r\n\r\n"), 5u) << r.out;
    EXPECT_EQ(user_table(read("FS1/SYS/QB/QBNETDIR.TAB")).size(), 3u);
}

}  // namespace
}  // namespace qb::mhscon
