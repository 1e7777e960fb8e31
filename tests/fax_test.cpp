// The fax add-on on the sample installation, as its supervisor installs it
// at the Service Manager's workstation: HUBSETUP and QFSETUP with the real
// HUBCHECK, HUBTREE, QFTREE, QBFXPARM and SETQBC, answers typed into the
// key queue; then the loop of QBSERVIC.BAT under COMMAND, with TWAIT
// resident: FAXLINK ends on the DOWN TWAIT types, the router's cycle puts
// a fax message into the FACSYS outbox, and FAXLINK's next start has it
// tidied.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/bios/keyboard.h"
#include "tests/sample.h"

namespace qb::test {
namespace {

namespace fs = std::filesystem;

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The one file in a host directory whose name has no extension, or "".
std::string message_in(const std::string& dir) {
    std::string found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().extension().empty()) found = e.path().string();
    return found;
}

// The host path of a path under a host root, found without regard to case.
std::string host_dir(std::string at, const std::string& rel) {
    std::size_t from = 0;
    while (from < rel.size()) {
        const std::size_t end = std::min(rel.find('/', from), rel.size());
        const std::string name = rel.substr(from, end - from);
        std::string next = at + "/" + name;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(at, ec))
            if (strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) next = e.path();
        at = next;
        from = end + 1;
    }
    return at;
}

TEST(Fax, InstalledOnTheSampleTheLoopRunsFaxlinkAndTidiesTheOutbox) {
    Sample s;
    const std::string bin = QB_BIN;
    const std::string qb = s.host("FS1/SYS/QB");
    const std::string faxlink = s.host("FS1/SYS/FAXLINK");
    // The supervisor's session, in the Quillbay directory, with the mail
    // tree the installers make there.
    const std::string session =
        "unset MAIL; export MV='F:\\QB' PATH=\"$B:$PATH\" COMSPEC=\"C:$B/command\" "
        "QB_TIMESCALE=0.05; ";
    ASSERT_EQ(s.sh("hub", "$B/qbnet " + Sample::quote(s.root + "/net") +
                              " equals FS1 MAILER SUPERVISOR && $B/command /C CD '\\QB'")
                  .code,
              0);
    // What the Quillbay client's installation and the fax server leave.
    for (const char* p : {"hubcheck", "qbfxparm", "setqbc"}) {
        std::string dos = p;
        for (char& c : dos) c = static_cast<char>(std::toupper(c));
        fs::create_symlink(bin + "/" + p, qb + "/" + dos + ".EXE");
    }
    // The archives read themselves, and TWAIT is copied: no links there.
    for (const char* p : {"hubtree", "qftree", "twait"}) {
        std::string dos = p;
        for (char& c : dos) c = static_cast<char>(std::toupper(c));
        fs::copy_file(bin + "/" + p, qb + "/" + dos + ".EXE");
    }
    fs::copy_file(bin + "/../data/QBFXPARM.DAT", qb + "/QBFXPARM.DAT");
    s.dir.write("s/net/FS1/SYS/QB/book.txt", "");
    s.dir.write("s/net/FS1/SYS/FILER.EXE", "");
    fs::create_directories(faxlink);
    fs::create_symlink(bin + "/faxlink", faxlink + "/FAXLINK.EXE");
    const std::string ini = "[Gateway]\r\nName=OLD\r\nMHSHost=\r\n[Modem]\r\nSpeed=9600\r\n";
    s.dir.write("s/net/FS1/SYS/FAXLINK/FAXLINK.INI", ini);

    setenv("QBSTATION", (s.root + "/ws/hub").c_str(), 1);
    ASSERT_TRUE(bios::push_keys(u"Acme\r"));
    Ran r = s.sh("hub", session + "$B/hubsetup");
    ASSERT_EQ(r.code, 0) << r.out;
    ASSERT_NE(r.out.find("Quillbay Service Manager installation complete."), std::string::npos)
        << r.out;
    // QBFXPARM finds no FAXLINK by itself: the operator names it.
    ASSERT_TRUE(bios::push_keys(u"FS1\\SYS:\\FAXLINK\r"));
    r = s.sh("hub", session + "$B/qfsetup");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("Adding/updating Quillbay/Facsys..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Adding fax commands to Service Manager..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Quillbay/Facsys installation complete."), std::string::npos) << r.out;
    EXPECT_EQ(read(qb + "/FAXPATH.TXT"), "FS1\\SYS:FAXLINK\r\n");
    EXPECT_EQ(read(faxlink + "/FAXLINK.INI"),
              "[Gateway]\r\nName=FACSYS\r\nApplication=QUILLBAY\r\nStartUp=SMFTIDY\r\n"
              "MHSHost=ACME\r\n[Modem]\r\nSpeed=9600\r\n[Messages]\r\nFormat=SMF\r\n"
              "HeaderLineEnd=LF\r\nParcels=ATTACH\r\n");
    EXPECT_EQ(read(faxlink + "/FAXLINK.BK$"), ini);
    const std::string batch = read(qb + "/qbservic.bat");
    EXPECT_EQ(batch.find(":START     \r\nCD SYS:FAXLINK  \r\nFAXLINK /RUN:120 \r\nCD SYS:QB \r\n"),
              0u)
        << batch;
    EXPECT_TRUE(fs::exists(host_dir(s.host("FS1/SYS"), "TWAIT.EXE")));
    EXPECT_NE(read(qb + "/SYS.QBC").find("XL=1\r\n"), std::string::npos);
    const std::string gate = host_dir(qb, "MHS/MAIL/GATES/FACSYS");
    for (const char* d : {"IN", "IPARCEL", "OUT", "OPARCEL", "PUBLIC"})
        EXPECT_TRUE(fs::is_directory(host_dir(gate, d))) << d;

    // A fax waiting in the send queue; the gateway driver of the new tree
    // serves the sample's servers.
    fs::copy_file(host_dir(s.host("FS1/SYS"), "MHS/MAIL/GATES/QB/PUBLIC") + "/QBPATH.TXT",
                  host_dir(qb, "MHS/MAIL/GATES/QB/PUBLIC") + "/QBPATH.TXT",
                  fs::copy_options::overwrite_existing);
    const std::string body = "Dear Fax,\r\nthe body keeps its line ends.\r\n";
    s.dir.write(
        fs::path(host_dir(qb, "MHS/MAIL/SND") + "/FAXMSG01")
            .lexically_relative(s.dir.path())
            .string(),
        "SMF-70\r\nFrom: ANN @ SALES\r\nTo: FAXUSER @ FACSYS\r\nSubject: a fax\r\n\r\n" + body);

    // TWAIT every 2 seconds (40 at this time scale); the loop stops at the
    // key typed while its second DELAY waits.
    r = s.sh("hub", session + "\"$B/command\" /C '\\TWAIT /T40'");
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string log = s.dir / "loop.txt";
    const pid_t loop =
        s.start("hub", session + "{ \"$B/command\" /C QBSERVIC.BAT >" + Sample::quote(log) +
                           " 2>&1; echo $? >" + Sample::quote(log + ".rc") + "; }");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool stopped = false;
    int status = 0;
    while (waitpid(loop, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(-loop, SIGKILL);
            waitpid(loop, &status, 0);
            break;
        }
        if (!stopped && count_of(read(log), "DELAY 5") >= 2) stopped = bios::push_key(' ');
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    s.sh("hub", session + "\"$B/command\" /C '\\TWAIT /U'");
    unsetenv("QBSTATION");
    const std::string out = read(log);
    EXPECT_EQ(read(log + ".rc"), "1\n") << out;
    EXPECT_EQ(count_of(out, "FAXLINK /RUN:120"), 2u) << out;
    const std::string fax_log = read(faxlink + "/FAXLINK.LOG");
    EXPECT_EQ(count_of(fax_log, "StartUp SMFTIDY: exit code 0\r\n"), 2u) << fax_log;
    EXPECT_EQ(count_of(fax_log, "Command: DOWN\r\nShutting down.\r\n"), 2u) << fax_log;
    EXPECT_EQ(message_in(host_dir(qb, "MHS/MAIL/SND")), "");
    const std::string copy = read(message_in(host_dir(gate, "OUT")));
    const std::size_t split = copy.find("\n\n");
    ASSERT_NE(split, std::string::npos) << copy;
    EXPECT_EQ(copy.substr(0, split).find('\r'), std::string::npos) << copy;
    EXPECT_NE(copy.find("Subject: a fax\n"), std::string::npos) << copy;
    EXPECT_EQ(copy.substr(split + 2), body);
}

}  // namespace
}  // namespace qb::test
