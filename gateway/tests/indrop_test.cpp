// INDROP over a two-server installation on the simulated network, with
// stand-ins for the three programs it starts that note their command tails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "admin/password.h"
#include "admin/screen.h"
#include "admin/user_table.h"
#include "gateway/indrop.h"
#include "gateway/tests/installation.h"
#include "gateway/window.h"
#include "platform/bios/screen.h"
#include "platform/dos/path.h"
#include "platform/dos/process.h"
#include "platform/netware/shell.h"

namespace qb::gateway {
namespace {

using testing::Installation;
using namespace testing::paths;

TEST(IndropRules, CuttingAPathBack) {
    struct Case {
        std::string path;
        int levels;
        const char* suffix;
        std::string want;
    };
    const Case cases[] = {
        {"FS1\\SYS:MAIL\\1A2B", 1, "RP", "FS1\\SYS:MAIL\\RP"},
        {"FS1\\SYS:MHS\\MAIL\\USERS\\JOHN\\QB", 3, "SND", "FS1\\SYS:MHS\\MAIL\\SND"},
        {"FS1\\SYS:MAIL\\1A2B\\", 1, "RP", "FS1\\SYS:MAIL\\RP"},  // a trailing "\" is no level
        {"FS1\\SYS:MAIL", 3, "SND", "FSND"},                      // too few levels: first character
        {"", 1, "RP", "RP"},
        {"FS1\\SYS:" + std::string(60, 'A') + "\\X", 1, "RP",
         ("FS1\\SYS:" + std::string(60, 'A') + "\\RP").substr(0, 64)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cut_back(c.path, c.levels, c.suffix), c.want) << c.path;
    }
}

TEST(IndropRules, StartFailureTexts) {
    // Five of these codes have a text and the others give an empty one. Code 6 lies between 5 and
    // 8, so a lookup by range instead of by exact code would fail here.
    const std::pair<int, std::string> cases[] = {
        {2, "File not found"},
        {3, "Invalid directory"},
        {4, "Out of file handles"},
        {5, "Access denied"},
        {8, "Insufficient memory"},
        {1, ""},
        {6, ""},
        {18, ""},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(start_failure_text(code), text) << code;
}

TEST(IndropRules, CommandTails) {
    admin::UserRecord alice{"ALICE", "FS1\\SYS:MAIL\\1A", "FS1\\SYS:MHS\\MAIL\\USERS\\ALICE\\QB",
                            false, "Alice Abel"};
    // The parts are joined as they come: sw brings its own blank, and /U runs straight into the
    // table's path, since a blank between them would make two arguments of one switch.
    EXPECT_EQ(indrop1_tail("/E ", "FS1\\SYS:QB\\QBNETDIR.TAB", "FS1\\SYS:MAIL\\RP",
                           "FS1\\SYS:MHS\\MAIL\\SND", "BOOK\\"),
              "/E /UFS1\\SYS:QB\\QBNETDIR.TAB FS1\\SYS:MAIL\\RP FS1\\SYS:MHS\\MAIL\\SND BOOK\\");
    // Without an address book subdirectory the tail ends with its blank.
    EXPECT_EQ(indrop2_tail("", alice, ""),
              "FS1\\SYS:MHS\\MAIL\\USERS\\ALICE\\QB FS1\\SYS:MAIL\\1A ");
    // The full name goes last because it may hold blanks, as Alice Abel does; with the server name
    // behind it, the two could not be told apart. This tail takes no sw, so /E cannot appear in
    // it.
    EXPECT_EQ(indrop3_tail(alice, "FS1\\SYS:MHS\\MAIL\\SND", "FS1"),
              "FS1\\SYS:MHS\\MAIL\\USERS\\ALICE\\QB FS1\\SYS:MHS\\MAIL\\SND FS1 Alice Abel");
    EXPECT_EQ(own_directory_of("c:/srv/qb/public/indrop.exe"), "C:\\SRV\\QB\\PUBLIC");

    struct Bad {
        std::string mailbox, user, full;
        bool fits;
    };
    // An empty user directory is allowed, since that is how a group is recorded. An empty mailbox
    // directory is not: the tail would lose an argument and the next one would move into its
    // place. Blanks are refused in the directories but not in the full name, which ends its tail.
    const Bad records[] = {
        {"FS1\\SYS:MHS\\MAIL\\USERS\\A\\QB", "", "Staff Group", true},
        {"FS1\\SYS:X /N", "", "", false},  // a blank would add an argument
        {"/N", "", "", false},             // a switch
        {"FS1\\SYS:X", "FS1\\SYS:MAIL\\1 C:\\", "", false},
        {"FS1\\SYS:X", "", "Line\r\nbreak", false},
        {"", "", "", false},
    };
    for (const Bad& b : records) {
        // UserRecord takes the user directory before the mailbox directory, the other way round
        // from Bad, so the two change places here.
        EXPECT_EQ(record_fits_tail({"N", b.user, b.mailbox, false, b.full}), b.fits) << b.mailbox;
    }
}

TEST(GatewayWindowScreen, DrawnOverTheScreenAndPutBack) {
    qb::test::TempDir station;
    setenv("QBSTATION", station.path().c_str(), 1);
    // The attribute changes with every row and the letters repeat only after 26 columns, so a cell
    // put back one row or a few columns off does not pass for the right one.
    for (int r = 0; r < bios::kRows; ++r)
        for (int c = 0; c < bios::kColumns; ++c)
            bios::write_cell({r, c}, {static_cast<std::uint8_t>('a' + (r + c) % 26),
                                      static_cast<std::uint8_t>(0x10 + r)});
    std::vector<bios::Cell> before;
    for (int r = 0; r < bios::kRows; ++r)
        for (int c = 0; c < bios::kColumns; ++c) before.push_back(bios::read_cell({r, c}));
    // The cursor and the attribute get values that open() does not leave behind (0x1E against its
    // 0x70), so the checks after restore() cannot pass by chance.
    bios::set_cursor({20, 5});
    admin::set_text_attribute(0x1E);

    GatewayWindow w;
    w.open();
    // Takes column and row counted from 1, as the text window does, while the cells are addressed
    // by row and column from 0: at(48, 3) reads cell {2, 47}.
    auto at = [](int col, int row) { return bios::read_cell({row - 1, col - 1}); };
    // The frame runs from column 48 to 77 and from row 3 to 11, drawn with the double-line
    // characters of code page 437. That leaves 28 columns by 7 rows inside, which must be blanked
    // in the window's own attribute.
    EXPECT_EQ(at(48, 3), (bios::Cell{0xC9, 0x70}));
    EXPECT_EQ(at(77, 3), (bios::Cell{0xBB, 0x70}));
    EXPECT_EQ(at(48, 11), (bios::Cell{0xC8, 0x70}));
    EXPECT_EQ(at(77, 11), (bios::Cell{0xBC, 0x70}));
    for (int c = 49; c <= 76; ++c) EXPECT_EQ(at(c, 11).ch, 0xCD) << c;
    for (int r = 4; r <= 10; ++r) {
        EXPECT_EQ(at(48, r).ch, 0xBA);
        EXPECT_EQ(at(77, r).ch, 0xBA);
        for (int c = 49; c <= 76; ++c)
            EXPECT_EQ(at(c, r), (bios::Cell{' ', 0x70})) << c << "," << r;
    }
    std::string title;
    // The title has 18 characters with its two outer blanks. Set into the 28 columns between the
    // corners it leaves five line characters on each side, so it starts at column 54.
    for (int c = 54; c < 54 + 18; ++c) title += static_cast<char>(at(c, 3).ch);
    EXPECT_EQ(title, " QUILLBAY GATEWAY ");
    EXPECT_EQ(at(53, 3).ch, 0xCD);
    // The saved cells lie row after row, 80 to a row, so column 47 of row 3 is at 2 * 80 + 46.
    // This cell and the next one checked touch the box at its left and lower edges.
    EXPECT_EQ(at(47, 3), before[2 * 80 + 46]);  // nothing outside the box
    EXPECT_EQ(at(48, 12), before[11 * 80 + 47]);
    // Text goes to the inside of the frame only, so that lines written or scrolled there leave the
    // border alone.
    EXPECT_EQ(admin::text_window(), (admin::TextWindow{49, 4, 76, 10}));
    EXPECT_EQ(admin::text_attribute(), 0x70);
    // Shows that output starts at the window's upper left corner, not at the old cursor position.
    // It also moves the cursor, which gives restore() something to put back.
    admin::write_text("line\r\n");
    EXPECT_EQ(at(49, 4), (bios::Cell{'l', 0x70}));

    // The cells alone are not enough: without the cursor, the attribute and the full-screen text
    // window, whatever writes next would still go into the closed box.
    w.restore();
    for (int r = 0; r < bios::kRows; ++r)
        for (int c = 0; c < bios::kColumns; ++c)
            ASSERT_EQ(bios::read_cell({r, c}), before[r * 80 + c]) << c + 1 << "," << r + 1;
    EXPECT_EQ(bios::cursor(), (bios::Position{20, 5}));
    EXPECT_EQ(admin::text_attribute(), 0x1E);
    EXPECT_EQ(admin::text_window(), admin::TextWindow{});
    unsetenv("QBSTATION");
}

TEST_F(Installation, OnePassOverBothServers) {
    tables();
    // What the screen showed before, with the cursor somewhere in it.
    for (int r = 0; r < bios::kRows; ++r)
        for (int c = 0; c < bios::kColumns; ++c)
            bios::write_cell({r, c}, {static_cast<std::uint8_t>('0' + c % 10), 0x1F});
    bios::set_cursor({16, 3});
    std::vector<bios::Cell> before;
    for (int r = 0; r < bios::kRows; ++r)
        for (int c = 0; c < bios::kColumns; ++c) before.push_back(bios::read_cell({r, c}));

    // run() takes over the workstation's state after the program has ended, so the cells and the
    // cursor read below are those that INDROP left.
    Run r = run();
    EXPECT_EQ(r.code, 0) << r.out;
    // FS1 is finished before FS2 begins, and on each server the outgoing notes come before the
    // names in table order. CAROL's mailbox holds only a file that is no message, so nothing
    // starts for her. STAFF has no user directory and gets INDROP3. FS2 has no outgoing notes, so
    // there is no second INDROP1.
    const std::vector<std::string> children = {child1(), child2(fs1_[0]), child3(fs1_[2], "FS1"),
                                               child2(fs2_[0])};
    EXPECT_EQ(r.children, children);
    // The outgoing count is shown even when it is 0, but a name without waiting mail gets no count
    // line, as CAROL shows. The word stays "messages" for a count of 1.
    EXPECT_EQ(r.out,
              "\r\nOUTGOING on FS1:\r\n  2 messages\r\n"
              "\r\nINCOMING to FS1:\r\n  ALICE\r\n    2 messages\r\n  CAROL\r\n  STAFF\r\n"
              "    1 messages\r\n"
              "\r\nOUTGOING on FS2:\r\n  0 messages\r\n"
              "\r\nINCOMING to FS2:\r\n  BOB\r\n    1 messages\r\n");
    for (int i = 0; i < bios::kRows * bios::kColumns; ++i)
        ASSERT_EQ(bios::read_cell({i / 80, i % 80}), before[i]) << i % 80 + 1 << "," << i / 80 + 1;
    EXPECT_EQ(bios::cursor(), (bios::Position{16, 3}));
    EXPECT_EQ(netware::shell().slot_of("FS2"), 0);  // the service user's access ended
}

// INDROP3's work files from a run cut short start it though no message
// waits; they mean nothing in a user's mailbox.
TEST_F(Installation, WorkLeftInAGroupMailboxStartsGroupDistribution) {
    // An .IN or .END file is enough to start the program, an .OUT file alone is not; the pair in
    // the second case counts because of its .END.
    struct Case {
        std::vector<std::string> files;
        bool started;
    } cases[] = {
        {{"HB001003.IN"}, true},  {{"HB001003.END", "HB001003.OUT"}, true},
        {{"HB001003.END"}, true}, {{"HB001003.OUT"}, false},
        {{"NOTES.TXT"}, false},   {{}, false},
    };
    const std::string staff = "FS1/SYS/MHS/MAIL/USERS/STAFF/QB";
    tables();
    // No real message may be left for STAFF or ALICE, or it would start a program by itself. ALICE
    // keeps one file under an .IN name, which must not start INDROP2 in any of the cases.
    fs::remove(host(staff + "/HB001003"));
    fs::remove(host("FS1/SYS/MHS/MAIL/USERS/ALICE/QB/HB001002"));
    fs::rename(host("FS1/SYS/MHS/MAIL/USERS/ALICE/QB/HB001001"),
               host("FS1/SYS/MHS/MAIL/USERS/ALICE/QB/HB001001.IN"));
    for (const Case& c : cases) {
        for (const std::string& f : c.files) write(staff + "/" + f, "msg");
        Run r = run();
        EXPECT_EQ(r.code, 0) << r.out;
        std::vector<std::string> want = {child1(), child2(fs2_[0])};
        // The group program belongs to FS1's names, so it comes after FS1's INDROP1 and before
        // BOB's translator on FS2.
        if (c.started) want.insert(want.begin() + 1, child3(fs1_[2], "FS1"));
        EXPECT_EQ(r.children, want) << (c.files.empty() ? "" : c.files[0]);
        // The blank line follows the name directly: leftover work starts the program but is not
        // counted as a message.
        EXPECT_NE(r.out.find("  STAFF\r\n\r\nOUTGOING"), std::string::npos) << r.out;
        // The next case must find the mailbox empty, or this case's files would decide its result
        // too.
        for (const std::string& f : c.files) fs::remove(host(staff + "/" + f));
    }
}

// What an INDROP2 run cut short left in a user's mailbox (its journal, a
// delivered message under its ".DEL" name) starts it though no message
// waits, so that it is finished; INDROP3's work files mean nothing there.
TEST_F(Installation, WorkLeftInAUserMailboxStartsTheInboundTranslator) {
    struct Case {
        const char* file;
        bool started;
    } cases[] = {{"BATCH.JNL", true}, {"HB001001.DEL", true}, {"HB001001.IN", false}};
    const std::string alice = "FS1/SYS/MHS/MAIL/USERS/ALICE/QB";
    tables();
    // With ALICE's two messages and the one for STAFF gone, only the file of the case can add a
    // program to the two expected anyway.
    for (const char* m : {"/HB001001", "/HB001002"}) fs::remove(host(alice + m));
    fs::remove(host("FS1/SYS/MHS/MAIL/USERS/STAFF/QB/HB001003"));
    for (const Case& c : cases) {
        write(alice + "/" + c.file, "left");
        Run r = run();
        EXPECT_EQ(r.code, 0) << r.out;
        std::vector<std::string> want = {child1(), child2(fs2_[0])};
        if (c.started) want.insert(want.begin() + 1, child2(fs1_[0]));
        EXPECT_EQ(r.children, want) << c.file;
        // CAROL follows ALICE at once, so no count is shown for the leftover file.
        EXPECT_NE(r.out.find("  ALICE\r\n  CAROL"), std::string::npos) << r.out;
        fs::remove(host(alice + "/" + c.file));
    }
}

TEST_F(Installation, StartUpSettingsInTheTails) {
    struct Case {
        const char* config;  // SYS.QBC, nullptr for none
        bool table;          // TR.QBS in the gateway's directory
        const char* book;    // where QBBOOK.TXT is
        // This is the tail as the script logged it. The shell joins its arguments with single
        // blanks, so a blank at the end of a tail without a book subdirectory does not show here.
        std::string first;   // INDROP1's tail
    };
    const std::string dirs =
        "/UFS1\\SYS:QB\\QBNETDIR.TAB FS1\\SYS:MAIL\\RP FS1\\SYS:MHS\\MAIL\\SND";
    // DL=EUROPE turns /E on, while another value or no DL line leaves it off. AP names the
    // subdirectory of the address book: of its 16 letters in the last case 11 are kept, which
    // makes 12 with the backslash, and the book is therefore put into ABCDEFGHIJK.
    const Case cases[] = {
        {"AP=BOOK\r\nDL=EUROPE\r\n", true, "BOOK/", "INDROP1 /E " + dirs + " BOOK\\"},
        {"AP=BOOK\r\nDL=USA\r\n", true, "BOOK/", "INDROP1 " + dirs + " BOOK\\"},
        // Without the table string 41 is its fallback text: no switch.
        {"AP=BOOK\r\nDL=EUROPE\r\n", false, "BOOK/", "INDROP1 " + dirs + " BOOK\\"},
        {"DL=EUROPE\r\n", true, "", "INDROP1 /E " + dirs},
        {nullptr, true, "", "INDROP1 " + dirs},
        // Cut to 12 with its "\\".
        {"AP=ABCDEFGHIJKLMNOP\r\n", true, "ABCDEFGHIJK/", "INDROP1 " + dirs + " ABCDEFGHIJK\\"},
    };
    tables();
    for (const Case& c : cases) {
        // Each case starts without the settings, the book and the string table, so a file left by
        // the case before cannot stand in for one that this case leaves out.
        fs::remove(host("FS1/SYS/QB/SYS.QBC"));
        if (c.config) write("FS1/SYS/QB/SYS.QBC", c.config);
        fs::remove_all(host("FS1/SYS/QB/BOOK"));
        fs::remove(host("FS1/SYS/QB/QBBOOK.TXT"));
        write(std::string("FS1/SYS/QB/") + c.book + "QBBOOK.TXT", "book\r\n");
        fs::remove(host(std::string(kPublic) + "/TR.QBS"));
        if (c.table) fs::copy_file(kShippedTable, host(std::string(kPublic) + "/TR.QBS"));
        Run r = run();
        EXPECT_EQ(r.code, 0) << r.out;
        // Stops the test here if nothing was started, since the next check reads the first entry.
        ASSERT_FALSE(r.children.empty()) << r.out;
        EXPECT_EQ(r.children[0], c.first) << (c.config ? c.config : "none");
        for (const std::string& child : r.children) {
            // INDROP3's tail has no place for the switch, so it must stay without /E even in the
            // cases where INDROP1 gets it.
            if (child.rfind("INDROP3", 0) == 0) {
                EXPECT_EQ(child.find("/E"), std::string::npos);
            }
        }
        fs::remove_all(host("FS1/SYS/QB/ABCDEFGHIJK"));
    }
}

TEST_F(Installation, FatalStartUpErrors) {
    struct Case {
        // The damage is a function on the fixture and not a list of files, because it has to be
        // done after the files were restored for its own case.
        std::function<void(Installation&)> damage;
        std::string text;  // "" for an end without a report of its own
        int code;
    };
    const Case cases[] = {
        {[](Installation& t) { fs::remove(t.host(std::string(kPublic) + "/QBPATH.TXT")); },
         "Could not get QBPATH.TXT", 1},
        {[](Installation& t) {
             // The file can be read but names a directory that does not exist, which is reported
             // differently from a missing file.
             t.write(std::string(kPublic) + "/QBPATH.TXT", "FS1\\SYS:GONE\r\n");
         },
         "Invalid dir in QBPATH.TXT", 1},
        {[](Installation& t) { fs::remove(t.host("FS1/SYS/QB/BOOK/QBBOOK.TXT")); },
         "Quillbay not installed.", 1},
        {[](Installation& t) { t.write("FS1/SYS/QB/MHSSRVRS.TXT", "FS1\\SYS:QB BOGUS\r\n"); }, "",
         100},
    };
    tables();
    for (const Case& c : cases) {
        restore_files();
        c.damage(*this);
        Run r = run();
        EXPECT_EQ(r.code, c.code) << c.text << r.out;
        if (!c.text.empty()) {
            // Compares the whole output, so the report must also be the only thing written: no
            // server heading may come before it.
            EXPECT_EQ(r.out, "ERROR:\r\n  " + c.text + "\r\n");
        }
        EXPECT_TRUE(r.children.empty());
        // The window stays on the screen to show why.
        EXPECT_EQ(bios::read_cell({2, 47}).ch, 0xC9);
    }
    // A user table that cannot be read to its end stops at once with the I/O error.
    restore_files();
    // Programs started from here inherit the variable, so it is set for this one run and removed
    // before anything else is started.
    setenv("QB_FAULT", "read=1~QBNETDIR.TAB", 1);
    Run r = run();
    unsetenv("QB_FAULT");
    EXPECT_EQ(r.code, 161) << r.out;
    EXPECT_TRUE(r.children.empty());
}

// Each fault of one server is reported and the rest of the pass goes on.
TEST_F(Installation, ServerFaultsReportedAndThePassGoesOn) {
    struct Case {
        std::function<void(Installation&)> damage;
        std::vector<std::string> errors;
        std::vector<int> children;  // of: 0 INDROP1, 1 ALICE, 2 STAFF, 3 BOB
    };
    // The children listed are those that must still start. Losing FS2 or its table costs only BOB,
    // while a program that cannot be started is missing for each name that needs it: without
    // INDROP2 both ALICE and BOB drop out and STAFF stays.
    const Case cases[] = {
        {[](Installation& t) { t.net.grant("FS2", "QUILLBAY", netware::kTypeUser, "SYS:QB", 0); },
         {"Can't access server\r\nFS2"},
         {0, 1, 2}},
        {[](Installation& t) { fs::remove(t.host("FS2/SYS/QB/QBNETDIR.TAB")); },
         {"Can't open user file on\r\n  FS2"},
         {0, 1, 2}},
        {[](Installation& t) {
             // Without a user directory BOB becomes a group, and a table that holds only groups
             // counts as having no users. The tables were written before the damage, so they must
             // be written again.
             t.fs2_[0].user_directory = "";
             t.fs2_[0].full_name = "Bob Group";
             t.tables();
         },
         {"No users installed on\r\n  FS2"},
         {0, 1, 2}},
        {[](Installation& t) {
             // Closes only the outgoing notes of FS2. Its incoming side does not depend on them,
             // so BOB's translator still starts.
             t.net.grant("FS2", "QUILLBAY", netware::kTypeUser, "SYS:MAIL\\RP", 0x01);
         },
         {"Can't access outbounds on\r\nFS2"},
         {0, 1, 2, 3}},
        {[](Installation& t) {
             // 0x45 has no bit in common with the 0x8A asked for on a mailbox, so BOB's mail
             // directory can be read but not written.
             t.net.grant("FS2", "QUILLBAY", netware::kTypeUser,
                         "SYS:MAIL\\" + netware::mail_directory_name(t.bob_), 0x45);
         },
         {"Can't access mailboxes on\r\nFS2"},
         {0, 1, 2}},
        {[](Installation& t) { fs::remove(t.host("FS1/SYS/QB/INDROP2.EXE")); },
         {"INDROP2 failed:\r\n  File not found"},
         {0, 2}},
        {[](Installation& t) { chmod(t.host("FS1/SYS/QB/INDROP1.EXE").c_str(), 0644); },
         {"INDROP1 failed:\r\n  Access denied"},
         {1, 2, 3}},
        // Damaged tables: a record whose texts would change the tail, and
        // stray bytes after the last record.
        {[](Installation& t) {
             // EVE's record names ALICE's mailbox, where messages do wait, so only the check of
             // the record's texts keeps a program from being started for her.
             t.fs1_.insert(t.fs1_.begin() + 1, {"EVE", "FS1\\SYS:MAIL\\X /N",
                                                t.fs1_[0].mailbox_directory, false, "Eve"});
             t.tables();
             // Appended after tables(), which would overwrite it. BOB's record before the stray
             // bytes is still served.
             std::ofstream(t.host("FS2/SYS/QB/QBNETDIR.TAB"), std::ios::binary | std::ios::app)
                 << std::string(100, '\xFF');
         },
         {"Bad user record on\r\n  FS1"},
         {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        // The damage may change the records in memory, so copies are kept to put back and to build
        // the expected tails from: with EVE inserted, fs1_[2] would be CAROL and not STAFF.
        auto saved1 = fs1_;
        auto saved2 = fs2_;
        tables();
        c.damage(*this);
        Run r = run();
        EXPECT_EQ(r.code, 0) << r.out;
        const std::vector<std::string> all = {child1(), child2(saved1[0]), child3(saved1[2], "FS1"),
                                              child2(saved2[0])};
        std::vector<std::string> want;
        for (int i : c.children) want.push_back(all[i]);
        EXPECT_EQ(r.children, want) << c.errors[0];
        for (const std::string& e : c.errors) {
            EXPECT_NE(r.out.find("ERROR:\r\n  " + e + "\r\n"), std::string::npos) << r.out;
        }
        // Nothing was moved: every message still waits.
        EXPECT_TRUE(fs::exists(host("FS1/SYS/MHS/MAIL/USERS/BOB/QB/HB001004")));
        EXPECT_TRUE(fs::exists(host("FS1/SYS/MAIL/RP/AAAAAAAA.QBI")));
        fs1_ = saved1;
        fs2_ = saved2;
        // Rights outlast a case, unlike the tables, which are written afresh for each one.
        for (const char* d : {"SYS:QB", "SYS:MAIL"})
            net.grant("FS2", "QUILLBAY", netware::kTypeUser, d, 0xDF);
        // A grant of 0 takes the narrower right away, so that the one on SYS:MAIL reaches down
        // again; later cases count on BOB's directory being open.
        net.grant("FS2", "QUILLBAY", netware::kTypeUser, "SYS:MAIL\\RP", 0);
        net.grant("FS2", "QUILLBAY", netware::kTypeUser,
                  "SYS:MAIL\\" + netware::mail_directory_name(bob_), 0);
        // Brings back the program file and its execute permission, whichever of the two the case
        // took away.
        stand_in("INDROP1");
        stand_in("INDROP2");
    }
}

}  // namespace
}  // namespace qb::gateway
