// qbq over a small tree holding a message of every status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "router/tests/tree.h"

namespace qb::queue::test {
namespace {

namespace fs = std::filesystem;
using router::test::crlf;
using router::test::MailTree;
using router::test::Outcome;

// The program gets this moment through QB_CLOCK, and age() builds the same moment from separate
// numbers. Change both together, or every expected age in the listings shifts.
const std::string kNow = "2026-12-30 12:00:00";

std::string qbq() {
    return std::string(QB_BIN) + "/qbq";
}

// Sets a file's time to kNow minus some minutes (local time, as DOS keeps it).
void age(const MailTree& t, const std::string& rel, long minutes) {
    // The fields of std::tm have their own bases: years count from 1900, so 2026 is 126, and
    // months from 0, so 11 is December. A tm_isdst of -1 leaves it to mktime to find out whether
    // daylight saving time applies.
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 11;
    tm.tm_mday = 30;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    // mktime reads the fields as local time and gives seconds. For 90 minutes 5400 seconds are
    // taken off, which makes 10:30:00, the "written" time the show test expects.
    const std::time_t when = std::mktime(&tm) - minutes * 60;
    const utimbuf times{when, when};
    // ASSERT_EQ leaves only this function when it fails; the fixture goes on filling the tree, and
    // the test is reported as failed.
    ASSERT_EQ(::utime((t.root() / rel).c_str(), &times), 0) << rel;
}

// Replaces every occurrence of from. The search resumes behind the inserted text, so a replacement
// that contains from is not replaced again. from must not be empty, because an empty string is
// found at every position and the loop would not end.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Each test gets a new tree, filled by the constructor, and runs the built qbq program on it as a
// user would. The tests see only its exit code and its output, so the sizes, ages and names set
// here appear again word for word in the expected texts.
class Qbq : public ::testing::Test {
  protected:
    Qbq() {
        t.add_user("ann");
        t.add_user("joe");
        t.add_gateway("fax");
        // The sizes expected later count CRLF line ends: 8 + 16 + 35 + 27 bytes of header lines
        // and 2 for the blank line make the header block of 88, and "hello" with its line end
        // brings the file to 95. The escape character in the third address must come out as ^[ and
        // not reach the terminal raw.
        put("snd/waiting",
            "SMF-70\nFrom: JOE @ WG\nTo: ANN @ WG, BOB @ WG, \x1b[2J @ WG\n"
            "Attachment: PARCEL1, GONE\n\nhello\n",
            90);
        // Written without put(), so it has exactly 5 bytes and no set age; the listing gives only
        // the size of an attachment. GONE is named by the message but not written, which makes it
        // the missing one.
        t.write("parcel/PARCEL1", "12345");
        put("parcel/ORPHAN", "left", 30);
        put("parcel/12345678.TMP", "half", 30);
        // 3 * 24 * 60 is 4320 minutes, shown as "3d". Without a From line the message still counts
        // as waiting, since its name alone decides that, but it carries the problem the router
        // would find.
        put("snd/nosender", "SMF-70\nTo: ANN @ WG\n\nx\n", 3 * 24 * 60);
        put("snd/old.bad", "SMF-70\nFrom: JOE @ WG\nTo: no address\n\nx\n", 60);
        put("snd/done.del", "SMF-70\nFrom: JOE @ WG\nTo: ANN @ WG\n\nx\n", 1);
        put("snd/OUTGOING.TMP", "partial", 1);
        put("snd/notes.txt", "left by hand", 1);
        // The text breaks off inside the From line, like a file caught while it is being written.
        // Its ending makes it temporary, so no sender or recipient is listed for it.
        put("users/ann/qb/hb123456.out", "\x03\nFrom: JOE", 1);
        // A symlink is reported by its kind, with "-" in place of size and age, so no time is set
        // for it.
        fs::create_symlink(t.base() / "outside", t.root() / "snd" / "link");
        put("users/ann/qb/hb000001", "\x03\nFrom: JOE @ WG\n242Send-to: ANN @ WG\n\nhi\n", 5);
        // The capital ending here and the small one of done.del above must both be taken as
        // delivered, which checks that suffixes are compared without regard to case.
        put("users/ann/qb/noted.DEL", "\x03\nFrom: JOE @ WG\n242Send-to: ANN @ WG\n\nhi\n", 5);
        put("users/ann/qb/failed.B4A", "\x03\nFrom: JOE @ WG\n242Send-to: ANN @ WG\n\nhi\n", 5);
        put("gates/fax/in/fromfax", "From: FAXUSER @ FAX\nTo: JOE @ WG\n\nfax\n", 2);
        put("gates/fax/out/tofax", "\x03\nFrom: JOE @ WG\n242Send-to: FAXUSER @ FAX\n\nto fax\n",
            2);
        t.write("hubrelay.jnl", "");
        // A record holds a full path and three numbers divided by tabs, after an empty first line.
        // No file snd/stuck is put into the tree, so it can appear in the listing only by way of
        // this record.
        t.write("hubrelay.skp", "\n" + t.dos_root() + "\\snd\\stuck\t10\t1\t2\n");
        // Outgoing notes beside the user directories, outside the mail tree.
        put("../SYS/MAIL/RP/ABCDEFGH.QBI", "note bytes", 10);
        put("../SYS/MAIL/RP/IJKLMNOP.B62", "note bytes", 20);
        put("../SYS/MAIL/RP/INCOMING.TMP", "", 1);
        put("../SYS/MAIL/RP/BATCH.JNL", "", 1);
        // Writing this file also creates the directory SQ inside RP. The expected listing does not
        // mention it, because entries() leaves that one directory out for RP.
        put("../SYS/MAIL/RP/SQ/1A2B", "signal file..", 1);
    }

    // The time is set after the write, since writing would give the file the current time again.
    void put(const std::string& rel, const std::string& text, long minutes) {
        t.write(rel, crlf(text));
        age(t, rel, minutes);
    }

    Outcome run(const std::vector<std::string>& args,
                const std::map<std::string, std::string>& env = {}) {
        // The clock goes in first and the caller's variables after it, so a test can replace any
        // of them, QB_CLOCK included.
        std::map<std::string, std::string> with_clock = {{"QB_CLOCK", kNow}};
        for (const auto& [k, v] : env) with_clock[k] = v;
        Outcome r = t.run_program(qbq(), args, with_clock);
        // The root lies below the base directory, so it must be replaced first; the other way
        // round its beginning would already read BASE and ROOT would never appear.
        r.out = replaced(r.out, t.dos_root(), "ROOT");
        r.out = replaced(r.out, "C:" + replaced(t.base().string(), "/", "\\"), "BASE");
        return r;
    }

    MailTree t;
};

// Sender, recipients (in the router's order) and attachments of each
// message; what the router would refuse; every kind of file left beside them.
TEST_F(Qbq, ListsEveryPlaceAndWhatWasSetAside) {
    const Outcome r = run({"-r", "C:" + (t.base() / "SYS/MAIL/RP").string(), "list"});
    EXPECT_EQ(r.exit_code, 0);
    // The whole output is compared, so order, column widths and blank lines count too. The totals
    // can be checked by hand: 27 + 95 + 47 + 42 + 56 + 10 is 277 bytes in 6 waiting files. The 4
    // set aside are old.bad, failed.B4A, IJKLMNOP.B62 and the record of snd\stuck; hubrelay.jnl is
    // one of the 11 others.
    EXPECT_EQ(
        r.out,
        "Mail root ROOT\n"
        "\n"
        "== send queue snd: waiting for the router\n"
        "nosender           27    3d  from (no sender)\n"
        "                             to   ANN @ WG\n"
        "                             problem: no sender (the router sets it aside)\n"
        "waiting            95   90m  from JOE @ WG\n"
        "                             to   ^[[2J @ WG  (no mailbox or gateway: failure notice)\n"
        "                             to   BOB @ WG  (no mailbox or gateway: failure notice)\n"
        "                             to   ANN @ WG\n"
        "                             att  PARCEL1 (5 bytes)\n"
        "                             att  GONE (missing)\n"
        "\n"
        "== set aside and other files in snd\n"
        "OUTGOING.TMP        7   60s  temporary: being written, or left by a stopped run\n"
        "done.del           43   60s  delivered; the next router run deletes it and its "
        "attachments (.del)\n"
        "                             from JOE @ WG\n"
        "                             to   ANN @ WG\n"
        "link                -     -  not a regular file (symlink): every program passes over it\n"
        "notes.txt          12   60s  not a mail name: no program takes it\n"
        "old.bad            45   60m  set aside by the router (.bad)\n"
        "                             from JOE @ WG\n"
        "                             to   no address  (unparsable: failure notice)\n"
        "                             problem: no recipients it can parse\n"
        "\n"
        "== other files in parcel\n"
        "12345678.TMP        4   30m  temporary: being written, or left by a stopped run\n"
        "ORPHAN              4   30m  no message here names it\n"
        "\n"
        "== mailbox of ann users\\ann\\qb: waiting for INDROP2\n"
        "hb000001           47    5m  from JOE @ WG\n"
        "                             to   ANN @ WG\n"
        "\n"
        "== set aside and other files in users\\ann\\qb\n"
        "failed.B4A         47    5m  INDROP2 failed, B4A (74): opening an attachment file in "
        "IPARCEL (missing?)\n"
        "                             from JOE @ WG\n"
        "                             to   ANN @ WG\n"
        "hb123456.out       12   60s  temporary: being written, or left by a stopped run\n"
        "noted.DEL          47    5m  delivered; the next INDROP2 run deletes it and its "
        "attachments (.del)\n"
        "                             from JOE @ WG\n"
        "                             to   ANN @ WG\n"
        "\n"
        "== from gateway fax gates\\fax\\in: waiting for the router\n"
        "fromfax            42    2m  from FAXUSER @ FAX\n"
        "                             to   JOE @ WG\n"
        "\n"
        "== to gateway fax gates\\fax\\out: waiting for the gateway's program\n"
        "tofax              56    2m  from JOE @ WG\n"
        "                             to   FAXUSER @ FAX\n"
        "\n"
        "== outgoing notes BASE\\SYS\\MAIL\\RP: waiting for INDROP1\n"
        "ABCDEFGH.QBI       10   10m  note\n"
        "\n"
        "== set aside and other files in BASE\\SYS\\MAIL\\RP\n"
        "BATCH.JNL           0   60s  journal of INDROP1's batch: a run is working, or was cut "
        "short; the next run takes it up\n"
        "IJKLMNOP.B62       10   20m  INDROP1 failed, B62 (98): no recipient at all for the "
        "envelope (Send-to)\n"
        "INCOMING.TMP        0   60s  temporary: being written, or left by a stopped run\n"
        "\n"
        "== kept apart by the router (hubrelay.skp): could not be renamed to .bad\n"
        "snd\\stuck\n"
        "\n"
        "== hubrelay.jnl: the router is routing, or was cut short; its next run takes it up\n"
        "\n"
        "6 waiting (277 bytes), 4 set aside, 11 other\n");
}

// An Internet gateway's spool and held directories: what waits for its
// program, what it set aside, and its journal.
TEST_F(Qbq, ListsAnInternetGatewaysSpoolAndWhatItHeld) {
    t.add_gateway("inet");
    put("gates/inet/spool/ABCD1234", "Quillbay-Spool: 1\nSender: a@b.c\n\nmail", 4);
    put("gates/inet/spool/INETIN.JNL", "", 1);
    // A directory inside the spool must not disturb the listing of the files beside it.
    std::filesystem::create_directories(t.root() / "gates/inet/spool/tmp");
    put("gates/inet/held/DEADBEEF", "Quillbay-Spool: 1\nSender: \n\nhuge", 20);
    put("gates/inet/held/HELD.LOG", "2026-12-30 11:40:00 DEADBEEF larger than 10 bytes\n", 20);
    const Outcome r = run({"list"});
    EXPECT_EQ(r.exit_code, 0);
    // Only the parts that this gateway adds are looked for, as the rest of the tree is covered by
    // the full comparison above. Most of these pieces join a heading to its first entry, so they
    // also check that the file is listed under the right place.
    for (const char* line :
         {"\n== from the mail server to gateway inet gates\\inet\\spool: waiting for the "
          "gateway's program\nABCD1234           40    4m  Internet message\n",
          "\n== set aside and other files in gates\\inet\\spool\nINETIN.JNL          0   60s  "
          "journal of the gateway's program's batch",
          "\n== set aside and other files in gates\\inet\\held\nDEADBEEF           35   20m  set "
          "aside whole, as received: why in HELD.LOG\nHELD.LOG           51   20m  not a mail name",
          "\n6 waiting ("}) {
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    // Without -r the failed note in RP is not counted, and DEADBEEF takes its place, so the number
    // is 4 again.
    EXPECT_NE(r.out.find(", 4 set aside, "), std::string::npos) << r.out;
}

TEST_F(Qbq, ShowsOneMessageWithItsHeadersAndAttachments) {
    // A path without a drive is taken from the mail root, and forward slashes are accepted though
    // the output shows backslashes.
    const Outcome r = run({"show", "snd/waiting"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out,
              "file      ROOT\\snd\\waiting\n"
              "status    send queue snd: waiting for the router\n"
              "size      95 bytes (header block 88)\n"
              "written   2026-12-30 10:30:00, 90m ago\n"
              "sender    JOE @ WG\n"
              "recipient ^[[2J @ WG  (no mailbox or gateway)\n"
              "recipient BOB @ WG  (no mailbox or gateway)\n"
              "recipient ANN @ WG\n"
              "attached  PARCEL1  5 bytes  ROOT\\parcel\\PARCEL1\n"
              "attached  GONE  MISSING  ROOT\\parcel\\GONE\n"
              "headers\n"
              "  SMF-70\n"
              "  From: JOE @ WG\n"
              "  To: ANN @ WG, BOB @ WG, ^[[2J @ WG\n"
              "  Attachment: PARCEL1, GONE\n");
    // A B-code says what failed; the same file by its full name.
    const Outcome b = run({"show", t.mail_variable() + "/users/ann/qb/failed.b4a"});
    EXPECT_EQ(b.exit_code, 0);
    EXPECT_NE(b.out.find("status    INDROP2 failed, B4A (74): opening an attachment file in "
                         "IPARCEL (missing?)\n"),
              std::string::npos)
        << b.out;
}

TEST_F(Qbq, ExitCodes) {
    // Each row gives the arguments, the variables to override and the exit code, with the
    // beginning of the output. An empty MAIL together with an empty MV counts as not set. The
    // codes command succeeds even with MAIL empty, and -m takes the place of the variable.
    const struct {
        std::vector<std::string> args;
        std::map<std::string, std::string> env;
        int code;
        std::string first_line;
    } cases[] = {
        {{"show"}, {}, 1, "usage: qbq [-m MAILROOT] [-r RPDIR]... [list] | qbq [-m MAILROOT] show"},
        {{"-r", "C:/no/such/RP"}, {}, 3, "qbq: C:/no/such/RP: no such directory"},
        {{"-x", "y"}, {}, 1, "usage:"},
        {{"list", "more"}, {}, 1, "usage:"},
        {{"-m"}, {}, 1, "usage:"},
        {{},
         {{"MAIL", ""}, {"MV", ""}},
         2,
         "** Neither the MAIL or MV environment variable is set."},
        {{},
         {{"MAIL", "nocolon"}},
         2,
         "** Either the MAIL or MV environment variable is set incorrectly."},
        {{"-m", "C:/no/such/root"}, {}, 2, "** Either the MAIL or MV"},
        {{"-m", "C:" + t.root().string()}, {{"MAIL", ""}}, 0, "Mail root ROOT"},
        {{"show", "snd/none"}, {}, 3, "qbq: snd/none: no message file (nothing)"},
        {{"show", "snd/link"}, {}, 3, "qbq: snd/link: no message file (symlink)"},
        {{"show", "C:" + (t.base() / "SYS/MAIL/RP/ABCDEFGH.QBI").string()},
         {},
         3,
         "qbq: BASE\\SYS\\MAIL\\RP\\ABCDEFGH.QBI: a note, which qbnote show shows"},
        {{"codes"}, {{"MAIL", ""}}, 0, "| code | INDROP2"},
    };
    for (const auto& c : cases) {
        const Outcome r = run(c.args, c.env);
        EXPECT_EQ(r.exit_code, c.code) << r.out;
        // Only as many characters as the row holds are compared, so a row may give just the start
        // of a line, such as "usage:".
        EXPECT_EQ(r.out.substr(0, c.first_line.size()), c.first_line);
    }
}

// The operator's reference must not fall behind the codes the tool knows.
TEST_F(Qbq, ReadmeHoldsTheResultCodeTable) {
    // The complete output of codes must stand in the README as one unbroken piece, so a changed
    // code text or column width means pasting the table in again.
    const Outcome r = run({"codes"});
    std::ifstream in(std::string(QB_SOURCE) + "/README.md");
    // The two stream iterators read the file to its end, line breaks included. A README that
    // cannot be opened gives an empty string, in which the table is not found.
    const std::string readme{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(readme.find(r.out), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qb::queue::test
