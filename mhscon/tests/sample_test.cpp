// A whole installation of 300 users and 20 groups registered by QBMHSCON,
// with the Service Manager and with MHS, and then mail for every name in
// its mailbox, which the gateway driver hands to the real translators: a
// note for every user, a copy in the send queue for every group.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "admin/text.h"
#include "admin/user_table.h"
#include "mhscon/netdir.h"
#include "mhscon/tests/site.h"
#include "platform/programs/tests/run.h"

namespace qb::mhscon {
namespace {

using namespace testing;

constexpr int kUsers = 300;
// Group g has users g and g + 1 as members, so there must be at least two more users than groups.
constexpr int kGroups = 20;
constexpr const char* kPublic = "FS1/SYS/MHS/MAIL/GATES/QB/PUBLIC";
// Ends in a slash, since short names are appended directly; kPublic has none and its users add
// their own.
constexpr const char* kBoxes = "FS1/SYS/MHS/MAIL/USERS/";

// Three letters for n: distinct short names FNAMEAAA, FNAMEAAB, ...
std::string code_of(int n) {
    // 27 gives "Abb" and 299 gives "Aln". With F and NAME in front that makes exactly eight
    // characters, FNAMEALN, so the part that differs is not cut off. Letters run out at 26 * 26 *
    // 26 = 17576.
    return {static_cast<char>('A' + n / 676), static_cast<char>('a' + n / 26 % 26),
            static_cast<char>('a' + n % 26)};
}

// Counts regular files in the directory itself, not below it. The extension is given with its dot,
// and the directory has to exist.
std::size_t files_in(const std::string& dir, const std::string& ext = "") {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && (ext.empty() || e.path().extension() == ext)) ++n;
    return n;
}

class Sample : public Site {
  protected:
    void SetUp() override {
        Site::SetUp();
        std::vector<Person> list;
        for (int i = 0; i < kUsers; ++i)
            list.push_back({"U" + std::to_string(i), "First", "Name" + code_of(i)});
        ids_ = people(list);
        // The gateway's deliveries are looked for here later, one .QBI file for each user.
        for (netware::ObjectId id : ids_)
            fs::create_directories(host("FS1/SYS/MAIL/" + netware::mail_directory_name(id)));
        fs::create_directories(host("FS1/SYS/MAIL/RP"));
        // Joe Smith is the sender of every test message and also the only member of each group in
        // the book. His address is not on HOST1, so mail to a group has to go out through the send
        // queue.
        std::string groups, book = "person first=Joe last=Smith address=\"JOE @ SALES\"\n";
        for (int g = 1; g <= kGroups; ++g) {
            // Padded to two digits, Team01 to Team20, so all the names have the same length.
            const std::string name = "Team" + std::string(g < 10 ? "0" : "") + std::to_string(g);
            groups +=
                name + " Group = U" + std::to_string(g) + ", U" + std::to_string(g + 1) + ";\r\n";
            book += "group first=" + name + " last=Group address=\"" + name +
                    " @ HOST1\" "
                    "members=\"Joe Smith\"\n";
        }
        write("FS1/SYS/QB/GROUPS.DEF", groups);
        dir.write("book.txt", book);
        ASSERT_EQ(
            programs::run("qbbook", {"build", dir / "book.txt", host("FS1/SYS/QB/BOOK")}).code, 0);
        write("FS1/SYS/QB/MHSSRVRS.TXT", "FS1 = FS1\\SYS:QB\r\n");
        copy(kBin + "/../data/TEMPLATE.CAT", "FS1/SYS/QB/TEMPLATE.CAT");
        for (const char* p : {"indrop1", "indrop2", "indrop3", "indrop"})
            copy(kBin + "/" + p, "FS1/SYS/QB/" + admin::upper(p) + ".EXE");
        // The send queue, whose files are counted at the end.
        fs::create_directories(host("FS1/SYS/MHS/MAIL/SND"));
        fs::create_directories(host("FS1/SYS/MHS/MAIL/PARCEL"));
    }

    // Registration, then one message in every registered mailbox and one
    // run of the gateway driver as the router starts it.
    void register_and_deliver(const std::string& tail) {
        const Ran r = run(tail, std::u16string(1, char16_t{bios::kKeyF10}));
        ASSERT_EQ(r.code, 0) << r.out.substr(0, 2000);
        const std::string table = read("FS1/SYS/QB/QBNETDIR.TAB");
        // An exact size also guarantees that the loop below meets whole records only.
        ASSERT_EQ(table.size(), (kUsers + kGroups) * admin::kUserRecordSize);

        std::vector<admin::UserRecord> names;
        for (std::size_t at = 0; at < table.size(); at += admin::kUserRecordSize) {
            admin::UserRecordBytes b{};
            std::copy_n(table.begin() + static_cast<std::ptrdiff_t>(at), b.size(), b.begin());
            names.push_back(admin::decode_user_record(b));
        }
        int users = 0;
        for (const admin::UserRecord& n : names) {
            // Only users have a directory of their own, so an empty one marks a group.
            users += !n.user_directory.empty();
            // Does nothing where registration has already made the directory.
            fs::create_directories(host(kBoxes + n.short_name + "/QB"));
            write(kBoxes + n.short_name + "/QB/HB000001",
                  "SMF-70\r\nFrom: JOE @ SALES\r\nTo: " + n.short_name +
                      " @ HOST1\r\nSubject: For " + n.full_name +
                      "\r\nDate: 12-Jan-93 14:05\r\n\r\nLine one\r\n");
        }
        EXPECT_EQ(users, kUsers);

        dos::StartOptions out{dos::Output::kCreate, dos::dos_path_of_host(dir / "indrop.txt")};
        auto code = dos::exec_wait("FS1\\SYS:MHS\\MAIL\\GATES\\QB\\PUBLIC\\INDROP.EXE", "", out);
        dos::reload_workstation();
        ASSERT_TRUE(code.ok());
        EXPECT_EQ(*code, 0) << dir.read("indrop.txt").substr(0, 2000);
        // A message the driver has handled is gone from its mailbox, so a file left over means a
        // name that was not served.
        for (const admin::UserRecord& n : names)
            EXPECT_EQ(files_in(host(kBoxes + n.short_name + "/QB")), 0u) << n.short_name;
        for (netware::ObjectId id : ids_)
            EXPECT_EQ(files_in(host("FS1/SYS/MAIL/" + netware::mail_directory_name(id)), ".QBI"),
                      1u)
                << id;
        // One copy for each group, as each has a single member; the users' notes must add nothing
        // here.
        EXPECT_EQ(files_in(host("FS1/SYS/MHS/MAIL/SND")), static_cast<std::size_t>(kGroups));
    }

    std::vector<netware::ObjectId> ids_;
};

TEST_F(Sample, TheServiceManagerRegistersEveryNameAndTheGatewayDeliversToIt) {
    copy(kBin + "/indrop", std::string(kPublic) + "/INDROP.EXE");
    copy(kBin + "/../data/TR.QBS", std::string(kPublic) + "/TR.QBS");
    // The empty command tail selects the Service Manager, where NETDIR.TAB is written anew; for
    // 300 users and 20 groups that makes 323 records.
    register_and_deliver("");
    // NETDIR.TAB: host setup, every name, the gateway and the application.
    EXPECT_EQ(read("FS1/SYS/MHS/MAIL/PUBLIC/NETDIR.TAB").size(),
              (1 + kUsers + kGroups + 2) * kNetdirRecordSize);
}

TEST_F(Sample, MhsRegistersEveryNameAndTheGatewayDeliversToIt) {
    const std::string exe = "FS1/SYS/MHS/EXE/";
    copy(kBin + "/mhsuser", exe + "MHSUSER.EXE");
    copy(kBin + "/mhsver", exe + "MHSVER.COM");
    chmod(host(exe + "MHSUSER.EXE").c_str(), 0755);
    // Has to run before the registration, which looks up the host and the administrator in
    // NETDIR.TAB. HOST1 must agree with the addresses in the messages and the address book.
    auto set_up = dos::exec_wait("FS1\\SYS:MHS\\EXE\\MHSUSER.EXE", "-X00 -HHOST1 -UADMIN -SSV1",
                                 {dos::Output::kNul, ""});
    ASSERT_TRUE(set_up.ok() && *set_up == 0);
    register_and_deliver("/M");
    // MHSUSER registered every name, and QBMHSCON gave each QB as its
    // first application: the table holds them in short-name order.
    const std::string netdir = read("FS1/SYS/MHS/MAIL/PUBLIC/NETDIR.TAB");
    int with_qb = 0;
    // Compares three bytes, the zero included, so that a longer name starting with QB does not
    // count.
    for (std::size_t at = 0; at + kNetdirRecordSize <= netdir.size(); at += kNetdirRecordSize)
        with_qb += netdir[at] == kDirectoryUserRecord &&
                   netdir.compare(at + kSlotsOffset, 3, std::string("QB\0", 3)) == 0;
    EXPECT_EQ(with_qb, kUsers + kGroups);
}

}  // namespace
}  // namespace qb::mhscon
