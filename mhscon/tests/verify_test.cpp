/*
 * Drives the name verification screen with queued keys and checks what it leaves in the name list,
 * the screen cells, the cursor and the tones. The fixture sets up the video mode, a tone recorder
 * and a small address book. The tests call open() to build and draw a screen over list_, then
 * keys() to push keys, step once for each and redraw, except for one that runs verify_names()
 * whole. The screen edits list_ itself, so a test reads the results there, while a list handed
 * over by a save is copied to registered_.
 */
#include "mhscon/verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin/program.h"
#include "admin/screen.h"
#include "core/tests/data_tools.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/screen.h"
#include "platform/bios/tests/station.h"

namespace qb::mhscon {
namespace {

using bios::Key;

// Pitch and length of each tone, in a global because listen() is a plain function with no fixture
// to reach.
std::vector<std::pair<unsigned, unsigned>> g_tones;
void listen(unsigned hz, unsigned ms) {
    if (hz != 0) g_tones.emplace_back(hz, ms);
}

// Jane Smith's FS2 address clashes with a JSMITH entered on FS1. Mary Jones is in the book too,
// yet a save with her own MJONES goes through, so a person's own address is no duplicate.
constexpr std::string_view kBook = R"(
person first=Jane last=Smith qualifier=FS2 address="JSMITH @ HOST1"
person first=Mary last=Jones address="MJONES @ HOST1"
)";

// A workstation with the administration screen, an address book, and a
// registration that keeps what it was given.
class Screen : public ::testing::Test {
  protected:
    Screen() {
        bios::set_video_mode(bios::kModeColour);
        admin::screen_setup();
        admin::set_tone_sink(listen);
        admin::set_fatal_pause(501);
        g_tones.clear();
        // Kept for open() to check, since a fatal googletest assertion cannot be used in a
        // constructor.
        book_ok_ = core::testing::build_book(book_, kBook);
    }
    ~Screen() override {
        // The sink and the pause outlive the fixture and would otherwise reach the next test.
        admin::set_tone_sink(nullptr);
        admin::set_fatal_pause(0);
    }

    // A second call replaces the screen, so the loops over cases can call it again, but a
    // reference from an earlier call is then no longer valid. It leaves g_tones and registered_
    // alone; a test that counts them per case clears them itself.
    VerifyScreen& open(NameList list, Mode mode = Mode::kServiceManager) {
        EXPECT_TRUE(book_ok_);
        list_ = std::move(list);
        // With FS1 given here, the book's FS2 entry stands for another server.
        screen_.emplace(list_, VerifySettings{mode, "HOST1", "FS1", book_.dos()},
                        [this](NameList& l) { registered_.push_back(l); });
        screen_->draw_frame();
        screen_->draw();
        return *screen_;
    }
    // Keys through the key queue, one screen loop step each.
    void keys(const std::vector<Key>& ks) {
        for (Key k : ks) ASSERT_TRUE(bios::push_key(k));
        for (std::size_t i = 0; i < ks.size(); ++i) screen_->step();
        // row() and attr() read the cells, so these must show the state after the last key.
        screen_->draw();
    }
    static Key ch(char c) { return bios::key_of_char(static_cast<unsigned char>(c)); }
    static std::vector<Key> text(std::string_view s) {
        std::vector<Key> out;
        for (char c : s) out.push_back(ch(c));
        return out;
    }
    // Rows and columns count from 1 and the last column is included: row(6, 42, 49) reads 8 cells
    // from row 5, column 41 of the zero-based screen.
    static std::string row(int r, int from = 1, int to = 80) {
        return bios::test::Station::text(r - 1, from - 1, to - from + 1);
    }
    // Column first, then row: the reverse of row() and of the position read_cell() takes.
    static std::uint8_t attr(int column, int r) {
        return bios::read_cell({r - 1, column - 1}).attr;
    }
    static int beeps(unsigned hz) {
        int n = 0;
        for (auto [h, ms] : g_tones) n += h == hz;
        return n;
    }

    bios::test::Station station_;
    core::testing::ScratchDir book_;
    bool book_ok_ = false;
    NameList list_;
    // Declared after list_ and book_, so that it is destroyed before the data it works on.
    std::optional<VerifyScreen> screen_;
    std::vector<NameList> registered_;
};

NameEntry user(std::string first, std::string last, std::string short_name, bool services = true) {
    // The short name goes in twice, as the present and the previous one, so an entry reads as
    // unchanged until it is edited.
    return {first, last, short_name, short_name, 0x1A0003, services};
}
NameEntry group(std::string first, std::string last, std::string short_name) {
    return {first, last, short_name, {}, 0, false};
}

NameList numbered(int n) {
    NameList l;
    for (int i = 1; i <= n; ++i) {
        char s[16];
        // Three digits keep the names distinct, in order and four characters long, the width the
        // movement test reads.
        std::snprintf(s, sizeof s, "U%03d", i);
        l.push_back(user("User", s, s));
    }
    return l;
}

// An 80-column line with texts placed at their columns.
std::string line(std::initializer_list<std::pair<int, std::string>> parts, char fill = ' ') {
    // A text replaces as many characters as it has, so the line keeps its 80 characters provided
    // no part runs past column 80.
    std::string l(80, fill);
    for (const auto& [column, t] : parts)
        l.replace(static_cast<std::size_t>(column - 1), t.size(), t);
    return l;
}

TEST_F(Screen, LayoutOfBothModes) {
    struct Case {
        Mode mode;
        std::string title_row, headings, help1, help2, help3;
    };
    const Case cases[] = {
        {Mode::kServiceManager,
         line({{1, "\xB3"},
               {4, " Quillbay Service Manager Configuration "},
               {63, "3 Users/Groups"},
               {80, "\xB3"}}),
         line({{1, "\xB3"},
               {5, "First Name     Last Name            Short Name       Services Allowed"},
               {80, "\xB3"}}),
         line({{1, "\xB3"}, {21, " Verify Short Names, edit as necessary"}, {80, "\xB3"}}),
         line({{1, "\xB3"},
               {4, " Spacebar   Enable/disable Services"},
               {46, " F10   SAVE and Continue "},
               {80, "\xB3"}}),
         line({{1, "\xB3"}, {80, "\xB3"}})},
        {Mode::kMhs,
         line({{1, "\xB3"},
               {25, " Quillbay MHS Configuration "},
               {63, "3 Users/Groups"},
               {80, "\xB3"}}),
         line({{1, "\xB3"},
               {5, "First Name     Last Name           MHS Short Name       MHS Access"},
               {80, "\xB3"}}),
         line({{1, "\xB3"}, {21, " Verify MHS names, edit as necessary"}, {80, "\xB3"}}),
         line({{1, "\xB3"},
               {4, " Spacebar   Enable/disable MHS Access"},
               {46, " F10   SAVE and Continue "},
               {80, "\xB3"}}),
         line({{1, "\xB3"}, {14, " (ability to send MHS notes)"}, {80, "\xB3"}})},
    };
    for (const Case& c : cases) {
        open({user("Christopher-James", "Montgomery-Worthington", "CMONTGOM"),
              user("Mary", "Jones", "MJONES", false), group("Sales", "Team", "SALES")},
             c.mode);
        EXPECT_EQ(row(1), "\xDA" + std::string(78, '\xC4') + "\xBF");
        EXPECT_EQ(row(2), c.title_row);
        EXPECT_EQ(row(3), line({{1, "\xB3"}, {80, "\xB3"}}));
        EXPECT_EQ(row(4), c.headings);
        EXPECT_EQ(row(5), "\xC3" + std::string(78, '\xC4') + "\xB4");
        EXPECT_EQ(row(6), line({{1, "\xB3"},
                                {5, "Christopher-Ja"},
                                {20, "Montgomery-Worthingt"},
                                {42, "CMONTGOM"},
                                {62, "Yes"},
                                {80, "\xB3"}}));
        EXPECT_EQ(row(7), line({{1, "\xB3"},
                                {5, "Mary"},
                                {20, "Jones"},
                                {42, "MJONES"},
                                {62, "No"},
                                {80, "\xB3"}}));
        EXPECT_EQ(row(8), line({{1, "\xB3"},
                                {5, "Sales"},
                                {20, "Team"},
                                {42, "SALES"},
                                {80, "\xB3"}}));  // a group shows no flag
        for (int r = 9; r <= 19; ++r) EXPECT_EQ(row(r), line({{1, "\xB3"}, {80, "\xB3"}})) << r;
        EXPECT_EQ(row(20), "\xC3" + std::string(78, '\xC4') + "\xB4");
        EXPECT_EQ(row(21), c.help1);
        EXPECT_EQ(row(22), c.help2);
        EXPECT_EQ(row(23), c.help3);
        EXPECT_EQ(row(24), "\xC0" + std::string(78, '\xC4') + "\xD9");
        EXPECT_EQ(row(25), std::string(80, ' '));

        // Attributes: lines highlighted, names normal, short names highlighted,
        // the key names inverse.
        EXPECT_EQ(attr(1, 1), 0x1F);
        EXPECT_EQ(attr(40, 20), 0x1F);
        EXPECT_EQ(attr(c.mode == Mode::kMhs ? 25 : 4, 2), 0x17);
        EXPECT_EQ(attr(5, 6), 0x17);
        // The highlighted field is the 8 columns 42 to 49; column 50 is normal again.
        EXPECT_EQ(attr(42, 6), 0x1F);
        EXPECT_EQ(attr(49, 6), 0x1F);
        EXPECT_EQ(attr(50, 6), 0x17);
        EXPECT_EQ(attr(62, 6), 0x17);
        EXPECT_EQ(attr(4, 22), 0x70);
        EXPECT_EQ(attr(13, 22), 0x70);
        EXPECT_EQ(attr(14, 22), 0x17);
        EXPECT_EQ(attr(46, 22), 0x70);
        EXPECT_EQ(attr(51, 22), 0x17);
        EXPECT_EQ(attr(2, 25), 0x17) << "the whole screen was cleared";
        // The text cursor after the short name of the first line.
        EXPECT_EQ(bios::cursor(), (bios::Position{5, 49}));
    }
}

TEST_F(Screen, MovementKeys) {
    using K = std::vector<Key>;
    struct Case {
        int entries;
        K keys;
        std::size_t entry;
        int row;
    };
    const Key D = bios::kKeyDown;
    const K down3{D, D, D};
    // PgUp and PgDn move by up to 14 entries. With 30 entries, PgDn goes from 1 to 15, two Downs
    // reach 17 on row 3, and PgUp returns to 3 on row 3. From 20 on row 14, PgUp gives 6, which
    // has too few entries above it for row 14 and goes to row 1.
    const Case cases[] = {
        {5, {bios::kKeyEnd}, 5, 5},
        {20, {bios::kKeyEnd}, 20, 14},
        {20, {bios::kKeyEnd, bios::kKeyPgUp}, 6, 1},
        {20, {bios::kKeyEnd, bios::kKeyHome}, 1, 1},
        {20, {bios::kKeyPgDn}, 15, 1},
        {20, {bios::kKeyPgDn, bios::kKeyPgDn}, 20, 14},
        {3, {bios::kKeyPgDn}, 3, 3},
        {20, down3, 4, 4},
        {20, {bios::kKeyDown, bios::kKeyDown, bios::kKeyDown, bios::kKeyUp}, 3, 3},
        {20, {bios::kKeyUp}, 1, 1},
        {2, {bios::kKeyDown, bios::kKeyDown, bios::kKeyDown}, 2, 2},
        {20, {bios::kKeyEnd, bios::kKeyUp}, 19, 13},
        {30, {bios::kKeyPgDn, bios::kKeyDown, bios::kKeyDown, bios::kKeyPgUp}, 3, 3},
        {30, {D, D, D, D, D, D, D, D, D, bios::kKeyPgUp}, 1, 1},
        {30, {bios::kKeyDown, bios::kKeyPgDn, bios::kKeyPgUp}, 2, 2},
    };
    for (const Case& c : cases) {
        VerifyScreen& s = open(numbered(c.entries));
        keys(c.keys);
        EXPECT_EQ(s.current_entry(), c.entry) << c.entries << " " << c.keys.size();
        EXPECT_EQ(s.cursor_row(), c.row) << c.entries << " " << c.keys.size();
        // Every name has four characters, so the edit column is the one after the fourth wherever
        // the cursor lands.
        EXPECT_EQ(s.edit_column(), 5);
        // The cursor row shows the current entry.
        EXPECT_EQ(row(5 + c.row, 42, 45), list_[c.entry - 1].short_name);
    }
    // Moving against either end of the list is silent, not an error.
    EXPECT_TRUE(g_tones.empty());
}

TEST_F(Screen, EditingShortNamesAndFlags) {
    VerifyScreen& s = open({user("John", "Smith", "JS"), group("Sales", "Team", "SALES")});
    keys(text("mith#1.!"));  // "." and "!" are no short-name characters
    EXPECT_EQ(list_[0].short_name, "JSMITH#1");
    EXPECT_EQ(s.edit_column(), 9);
    keys(text("x"));  // a ninth character
    EXPECT_EQ(list_[0].short_name, "JSMITH#1");
    // The one tone belongs to the x. The name was already full when "." and "!" came, so these are
    // dropped without a beep, while a valid ninth character gets one.
    EXPECT_EQ(g_tones, (std::vector<std::pair<unsigned, unsigned>>{{800, 30}}));
    EXPECT_EQ(row(6, 42, 50), "JSMITH#1 ");
    EXPECT_EQ(bios::cursor(), (bios::Position{5, 49}));

    keys({bios::kKeyBackspace, bios::kKeyBackspace});
    EXPECT_EQ(list_[0].short_name, "JSMITH");
    EXPECT_EQ(s.edit_column(), 7);
    keys(text(" "));
    EXPECT_FALSE(list_[0].services);
    // Read three wide, to show that the s of Yes is wiped.
    EXPECT_EQ(row(6, 62, 64), "No ");
    keys(text(" "));
    EXPECT_TRUE(list_[0].services);
    keys({bios::kKeyDown, ch(' '), bios::kKeyTab, Key{0x3B00}});
    EXPECT_FALSE(list_[1].services) << "a group has no flag to toggle";
    EXPECT_EQ(list_[1].short_name, "SALES");
    EXPECT_EQ(s.edit_column(), 6);
}

TEST_F(Screen, AnEmptyShortNameHoldsTheCursorAndTheSave) {
    VerifyScreen& s = open({user("John", "Smith", "J"), user("Mary", "Jones", "MJONES")});
    // The second Backspace finds nothing to delete and leaves the edit column at 1.
    keys({bios::kKeyBackspace, bios::kKeyBackspace});
    EXPECT_EQ(list_[0].short_name, "");
    EXPECT_EQ(s.edit_column(), 1);
    for (Key k : {bios::kKeyDown, bios::kKeyUp, bios::kKeyHome, bios::kKeyEnd, bios::kKeyPgUp,
                  bios::kKeyPgDn, bios::kKeyF10, bios::kKeyShiftF10}) {
        g_tones.clear();
        keys({k});
        EXPECT_EQ(s.current_entry(), 1u) << k;
        EXPECT_EQ(bios::cursor(), (bios::Position{5, 41})) << k;
        // The error beep, long with the fatal pause of 501 ms.
        EXPECT_EQ(g_tones,
                  (std::vector<std::pair<unsigned, unsigned>>{{500, 100}, {500, 100}, {500, 750}}))
            << k;
    }
    EXPECT_TRUE(registered_.empty());
    keys(text("js "));  // typing and the flag still work
    EXPECT_EQ(list_[0].short_name, "JS");
    EXPECT_FALSE(list_[0].services);
    keys({bios::kKeyDown});
    EXPECT_EQ(s.current_entry(), 2u);
}

TEST_F(Screen, SaveRefusedForAnEmptyShortNameElsewhere) {
    // A one-word group starts with no short name; the save moves to it.
    VerifyScreen& s = open({user("Joe", "Bloggs", "JBLOGGS"), group("", "Everyone", "")});
    // The save sorts before it checks. Both entries are number 1 in turn, Joe before the sort and
    // Everyone after, so the name is checked as well as the position.
    keys({bios::kKeyF10});
    EXPECT_TRUE(registered_.empty());
    EXPECT_FALSE(s.done());
    EXPECT_EQ(list_[0].last_name, "Everyone") << "sorted: the empty name first";
    EXPECT_EQ(s.current_entry(), 1u);
    EXPECT_EQ(s.cursor_row(), 1);
    EXPECT_EQ(beeps(500), 3);
    keys(text("everyone"));
    keys({bios::kKeyF10});
    ASSERT_EQ(registered_.size(), 1u);
    EXPECT_EQ(registered_[0][0].short_name, "EVERYONE");
}

TEST_F(Screen, DuplicatesShowTheirErrorOnceWithTheCursorOnThem) {
    struct Case {
        NameList list;
        std::string error;
        std::size_t entry;
    };
    // Sorted, the first list is ABEE, MJONES, MJONES, ZZ, so the cursor goes from the last entry
    // back to 2, the first of the pair. In the second, JSMITH follows B.
    const Case cases[] = {
        {{user("A", "A", "ZZ"), user("Al", "Bee", "ABEE"), user("Mary", "Jones", "MJONES"),
          user("Jim", "Smith", "MJONES")},
         "  ERROR: Duplicate MHS Names Found, Please Resolve Conflict  ",
         2},
        // JSMITH @ HOST1 is Jane Smith of FS2 in the address book.
        {{user("B", "B", "B"), user("John", "Smith", "JSMITH")},
         "  ERROR: MHS Name Duplicated on another Server, Please Modify  ",
         2},
    };
    for (const Case& c : cases) {
        VerifyScreen& s = open(c.list);
        keys({bios::kKeyEnd, bios::kKeyF10});
        EXPECT_FALSE(s.done());
        EXPECT_TRUE(registered_.empty());
        EXPECT_EQ(s.current_entry(), c.entry);
        // The list scrolls so that the clash stands on the first line, even where everything would
        // fit.
        EXPECT_EQ(s.cursor_row(), 1);
        EXPECT_EQ(s.edit_column(), static_cast<int>(list_[c.entry - 1].short_name.size()) + 1);
        EXPECT_EQ(row(21), line({{1, "\xB3"}, {3, std::string(76, ' ')}, {80, "\xB3"}}));
        EXPECT_EQ(row(22), line({{1, "\xB3"}, {10, c.error}, {80, "\xB3"}}));
        // The error takes the three help lines: an inverse band over columns 3 to 78 with the
        // message highlighted on the middle line, and the frame left standing.
        EXPECT_EQ(attr(3, 21), 0x70);
        EXPECT_EQ(attr(78, 23), 0x70);
        EXPECT_EQ(attr(2, 22), 0x17);
        EXPECT_EQ(attr(10, 22), 0x1F);
        EXPECT_EQ(row(6, 42, 49), list_[c.entry - 1].short_name +
                                      std::string(8 - list_[c.entry - 1].short_name.size(), ' '));
        EXPECT_EQ(beeps(500), 3);
        keys({bios::kKeyHome});  // the next redraw shows the help again
        EXPECT_EQ(row(22, 4, 13), " Spacebar ");
        EXPECT_EQ(attr(3, 21), 0x17);
        // open() does not reset the tones, and the next case counts its own three.
        g_tones.clear();
    }
}

TEST_F(Screen, F10RegistersTheSortedListAndShiftF10EveryName) {
    for (Key save : {bios::kKeyF10, bios::kKeyShiftF10}) {
        registered_.clear();
        VerifyScreen& s = open({user("Mary", "Jones", "MJONES"), user("Zed", "Zulu", "ZZ"),
                                user("Al", "Bee", "ABEE"), group("Sales", "", "SALES")});
        keys({bios::kKeyDown, bios::kKeyBackspace, ch('x'), save});
        EXPECT_TRUE(s.done());
        ASSERT_EQ(registered_.size(), 1u);
        std::string got;
        for (const auto& e : registered_[0])
            got += e.short_name + "(" + e.previous_short_name.value_or("-") + ") ";
        // F10 passes the previous names along, so ZX(ZZ) shows a change from ZZ. Shift+F10 drops
        // them all, so each entry reads like one that was never registered.
        EXPECT_EQ(got, save == bios::kKeyF10 ? "ABEE(ABEE) MJONES(MJONES) SALES(-) ZX(ZZ) "
                                             : "ABEE(-) MJONES(-) SALES(-) ZX(-) ");
        // The sort and the dropped names are applied to the caller's list, not to a copy.
        EXPECT_EQ(list_, registered_[0]);
    }
}

TEST_F(Screen, RunFromTheKeyQueueToAClearedScreen) {
    NameList list{user("Mary", "Jones", "MJONES")};
    // Queued before the call, because verify_names() returns only once a save has gone through.
    for (Key k : {ch(' '), bios::kKeyF10}) ASSERT_TRUE(bios::push_key(k));
    int calls = 0;
    verify_names(list, {Mode::kMhs, "HOST1", "FS1", book_.dos()}, [&](NameList& l) {
        ++calls;
        EXPECT_EQ(row(2, 25, 52), " Quillbay MHS Configuration ") << "still on the screen";
        EXPECT_FALSE(l[0].services);
    });
    EXPECT_EQ(calls, 1);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(admin::text_window(), admin::TextWindow{});
    EXPECT_EQ(bios::cursor(), (bios::Position{0, 0}));
}

TEST_F(Screen, AnEmptyListSavesAtOnce) {
    VerifyScreen& s = open({});
    EXPECT_EQ(row(2, 63, 76), "0 Users/Groups");
    // With no current entry the moving, typing and deleting keys do nothing, and F10 has no empty
    // name to refuse.
    keys({bios::kKeyDown, ch('a'), ch(' '), bios::kKeyBackspace, bios::kKeyF10});
    EXPECT_TRUE(s.done());
    ASSERT_EQ(registered_.size(), 1u);
    EXPECT_TRUE(registered_[0].empty());
}

}  // namespace
}  // namespace qb::mhscon
