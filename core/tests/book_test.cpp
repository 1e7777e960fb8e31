/*
 * Tests the address book, the converter that turns address lists into text and recipients, and the
 * helpers that normalise, compare and sort names. The BookTest fixture builds a small book from
 * source text in a scratch directory and opens it afresh for each test. Most converter tests check
 * two results of one list: the text returned, and the recipients then walked one by one. The last
 * tests work without the fixture, on plain strings or on books that are damaged, incomplete or
 * moved.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/address.h"
#include "core/address_text.h"
#include "core/book.h"
#include "core/errors.h"
#include "core/note.h"
#include "core/tests/data_tools.h"

namespace qb::core {
namespace {

using testing::ScratchDir;

// The entries differ in what the tests need: Carol has a qualifier, Dan's last name holds a comma,
// Nobody Home and two others have no address, and Lo Cal's address has nothing after the "@".
// Sales Team has the group Everyone among its members, which shows how deep groups expand.
constexpr std::string_view kBookSource = R"(
person first=Joe   last=Smith  address="JOE @ SALES"
person first=Ann   last=Zed    address="ANN@SALES"
person first=Bob   last=Able   address="BOB @ ADMIN"
person first=Carol last=Jones  qualifier=Paris address="CAROL @ PARIS"
person first=Dan   last="Ray, Jr." address="DAN @ ADMIN"
person first=Nobody last=Home
person first=Lo    last=Cal    address="LOCAL @"
group  first=Sales last=Team   address="SALESTM @ SALES" members="Joe Smith; Ann Zed; Everyone; Bob Able"
group  first=Everyone          address="ALL @ SALES" members="Carol Jones / Paris"
group  first=Empty
list   first=Lunch last=Club   extra="Joe Smith, Bob Able"
)";

class BookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // If building fails, the assertion leaves SetUp before the open, and the test body does
        // not run.
        ASSERT_TRUE(testing::build_book(dir_, kBookSource));
        book_.open(dir_.dos());
    }
    // Passes true so that groups and lists are found as well as persons.
    int by_name(std::string_view name) { return book_.find(name, true); }

    ScratchDir dir_;
    AddressBook book_;
    MessageStatus status_;
};

// Display name and address form differ on purpose: Carol's qualifier shows in the first but not in
// the second, and the name with a comma is displayed in parentheses. An entry without an address
// has an empty form.
TEST_F(BookTest, EntriesShowTheirDisplayNameAddressFormAndKind) {
    struct Case {
        const char* name;
        const char* display;
        const char* form;
        char kind;
    } cases[] = {
        {"Joe Smith", "Joe Smith", "JOE @ SALES (Joe Smith)", 'R'},
        {"Carol Jones / Paris", "Carol Jones / Paris", "CAROL @ PARIS (Carol Jones)", 'R'},
        {"Dan Ray, Jr.", "(Dan Ray, Jr.)", "DAN @ ADMIN (Dan Ray, Jr.)", 'R'},
        {"Nobody Home", "Nobody Home", "", 'R'},
        {"Sales Team", "Sales Team", "SALESTM @ SALES (Sales Team)", 'G'},
        {"Lunch Club", "Lunch Club", "", 'L'},
    };
    for (const Case& c : cases) {
        int r = by_name(c.name);
        // Stops here when a name is missing, so the calls below get a real record number.
        ASSERT_GT(r, 0) << c.name;
        EXPECT_EQ(book_.display_name(r), c.display);
        EXPECT_EQ(book_.address_form(r), c.form);
        EXPECT_EQ(book_.kind(r), c.kind);
    }
    // A number that stands for no entry is also answered, and counts as a person.
    EXPECT_EQ(book_.kind(kNotInBook), 'R');
}

TEST_F(BookTest, EveryEntryIsFoundByItsNameAndItsAddress) {
    // Fixes the number of entries first, as the loop below would pass without checking anything in
    // an empty book. Records count from 1.
    ASSERT_EQ(book_.entry_count(), 11);
    for (int r = 1; r <= book_.entry_count(); ++r) {
        // What the book displays must lead back to the same record, including names with a
        // qualifier or in parentheses.
        EXPECT_EQ(book_.find(book_.display_name(r), true), r) << r;
        std::string form = book_.address_form(r);
        if (!form.empty()) {
            EXPECT_EQ(book_.find(form, true), r) << form;
        }
    }
}

// Two different misses are told apart: an address that no entry has gives kNotInBook, a name that
// no entry has gives kNameNotFound. Text with an unclosed bracket counts as a name not found, even
// with an "@" before the bracket.
TEST_F(BookTest, FindTellsAddressesFromNames) {
    int joe = by_name("Joe Smith");
    int sales = by_name("Sales Team");
    struct Case {
        const char* text;
        bool any;
        int expected;
    } cases[] = {
        {"joe@sales", false, joe},
        {"JOE @ SALES (someone else)", false, joe},
        {"SALESTM @ SALES", false, kNotInBook},  // a group needs any kind
        {"SALESTM @ SALES", true, sales},
        {"FRED @ X", true, kNotInBook},
        {"Fred", true, kNameNotFound},
        {"joe smith", false, joe},
        {"Joe Smith (JOE @ SALES)", false, joe},  // "@" in parentheses: a name
        {"Joe Smith (x", true, kNameNotFound},    // unbalanced
        {"JOE @ SALES {x", true, kNameNotFound},
    };
    for (const Case& c : cases) EXPECT_EQ(book_.find(c.text, c.any), c.expected) << c.text;
}

// A known address gains its name, while a group's address becomes the group's name alone.
// Addresses differing just in case or spacing appear once. Order follows the given name: ANN@SALES
// comes after BOB @ ADMIN in the list but before it in the text. One converter runs every case, so
// names left over from an earlier list would show up as well.
TEST_F(BookTest, InboundListsBecomeDisplayFormsOnceInOrderOfGivenNames) {
    AddressConverter conv(book_);
    struct Case {
        const char* list;
        const char* text;
    } cases[] = {
        {"JOE@SALES", "JOE @ SALES (Joe Smith)"},
        {"fred@x", "fred @ x"},
        {"JOE @ SALES, joe@sales", "JOE @ SALES (Joe Smith)"},
        {"BOB @ ADMIN, ANN@SALES", "ANN @ SALES (Ann Zed), BOB @ ADMIN (Bob Able)"},
        {"SALESTM @ SALES", "Sales Team"},
        {"JOE (Joe)", "JOE @ (Joe)"},
        {"zed@x, Amy Lee @ y (Amy)", "Amy Lee @ y (Amy), zed @ x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(conv.convert_inbound(c.list, status_), c.text) << c.list;
        // The stage stays set after a conversion that succeeded, not just after an error.
        EXPECT_EQ(status_.status, stage::kAddressConversion);
    }
}

TEST_F(BookTest, InboundBracketErrorsComeFromTheAddressSplitter) {
    AddressConverter conv(book_);
    // Caught by hand because the error number and the stage are checked too; FAIL() reports a call
    // that returns normally.
    try {
        conv.convert_inbound("Joe )", status_);
        FAIL();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), kErrAddressBrackets);
        EXPECT_EQ(status_.status, stage::kAddressConversion);
    }
}

// Takes recipients until next_recipient returns false and keeps their order, so the tests can
// compare a whole walk at once.
std::vector<std::string> recipients(AddressConverter& conv) {
    std::vector<std::string> out;
    std::string a;
    while (conv.next_recipient(a)) out.push_back(a);
    return out;
}

TEST_F(BookTest, OutboundNamesBecomeAddressesAndGroupsExpandOneLevel) {
    AddressConverter conv(book_);
    // Text and walk treat the same name differently. Sales Team shows its own address in the text
    // but is walked as its members. X @ Y, in no entry, reads as unknown in the text yet is walked
    // as typed, and the group's address typed out is walked unexpanded.
    EXPECT_EQ(
        conv.convert_list("Joe Smith, Sales Team, Fred, X @ Y, Lunch Club, SALESTM @ SALES, Lo Cal",
                          status_),
        "JOE @ SALES (Joe Smith), SALESTM @ SALES (Sales Team), UNKNOWN @ SALES (Fred), "
        "UNKNOWN @UNKNOWN(X @ Y), UNKNOWN @ SALES (Lunch Club), UNKNOWN @UNKNOWN(SALESTM @ SALES), "
        "LOCAL   (Lo Cal)");
    // Joe once although the group names him too; Everyone (a group) and the
    // list are skipped; Fred, found by no search, is no delivery address but
    // is kept apart to be failed by the router.
    EXPECT_EQ(recipients(conv),
              (std::vector<std::string>{"JOE @ SALES (Joe Smith)", "ANN @ SALES (Ann Zed)",
                                        "BOB @ ADMIN (Bob Able)", "X @ Y", "SALESTM @ SALES",
                                        "LOCAL @ (Lo Cal)"}));
    // Lunch Club also reads as unknown in the text but is not listed here, since the book does
    // have an entry of that name.
    EXPECT_EQ(conv.unfound_recipients(), (std::vector<std::string>{"UNKNOWN @ SALES (Fred)"}));
}

TEST_F(BookTest, FurtherListWalksBothListsButConvertsOnlyItsOwn) {
    AddressConverter conv(book_);
    EXPECT_EQ(conv.convert_list("Joe Smith", status_), "JOE @ SALES (Joe Smith)");
    // The returned text holds the further list alone, without a second copy of what the first call
    // returned.
    EXPECT_EQ(conv.convert_further_list("Bob Able, Joe Smith", status_),
              "BOB @ ADMIN (Bob Able), JOE @ SALES (Joe Smith)");
    // Joe stands in both lists but is walked once, behind Bob as in the further list.
    EXPECT_EQ(recipients(conv),
              (std::vector<std::string>{"BOB @ ADMIN (Bob Able)", "JOE @ SALES (Joe Smith)"}));
    // Starts a new walk, so Bob and Joe are gone. Empty adds nobody, and Everyone adds its one
    // member, found through the name with the qualifier.
    conv.register_list("Empty, Everyone", status_);
    EXPECT_EQ(recipients(conv), (std::vector<std::string>{"CAROL @ PARIS (Carol Jones)"}));
}

// A list met again is added from what its first reading found: the same
// text, walk and names no search finds, also as a further list.
TEST_F(BookTest, AListMetAgainConvertsAsTheFirstTime) {
    AddressConverter conv(book_);
    const std::string list = "Joe Smith, Fred, Sales Team";
    const std::string text = conv.convert_list(list, status_);
    const std::vector<std::string> walked = recipients(conv);
    const std::vector<std::string> unfound = conv.unfound_recipients();
    // Makes sure the comparisons below are not between two empty lists.
    ASSERT_FALSE(unfound.empty());
    // Another list in between, so that the repeat is not simply the list converted last.
    conv.convert_list("Bob Able", status_);
    EXPECT_EQ(conv.convert_list(list, status_), text);
    EXPECT_EQ(recipients(conv), walked);
    EXPECT_EQ(conv.unfound_recipients(), unfound);
    conv.convert_list("Bob Able", status_);
    // The walk is not compared this time, because a further list is walked together with the list
    // before it.
    EXPECT_EQ(conv.convert_further_list(list, status_), text);
    EXPECT_EQ(conv.unfound_recipients(), unfound);
}

TEST_F(BookTest, ATextOnlyConversionLeavesTheWalkOfTheListBefore) {
    AddressConverter conv(book_);
    EXPECT_EQ(conv.convert_list("Joe Smith", status_), "JOE @ SALES (Joe Smith)");
    // Fred is unknown in this text but must not turn up among the unfound recipients, which still
    // belong to the list before.
    EXPECT_EQ(conv.convert_text("Bob Able, Fred", status_),
              "BOB @ ADMIN (Bob Able), UNKNOWN @ SALES (Fred)");
    EXPECT_EQ(recipients(conv), (std::vector<std::string>{"JOE @ SALES (Joe Smith)"}));
    EXPECT_TRUE(conv.unfound_recipients().empty());
}

// The table outlives each message: a name keeps the spelling it was first
// added with, also when the list that added it failed further on. A further
// list is walked with the list before it, and converted again the same way
// when it is the one before.
TEST_F(BookTest, TheTableKeepsWhatEarlierListsAddedEvenWhenTheyFailed) {
    AddressConverter conv(book_);
    // The error comes from the last name, after "fred @ x" has already gone into the table.
    EXPECT_THROW(conv.convert_list("fred @ x, Sales Team, Bad )", status_), RunTimeError);
    conv.register_list("FRED@X", status_);
    // The spelling comes from the failed list, but its Sales Team is not walked: the table keeps
    // names, while the walk follows the new list.
    EXPECT_EQ(recipients(conv), (std::vector<std::string>{"fred @ x"}));
    const std::vector<std::string> team = {"JOE @ SALES (Joe Smith)", "ANN @ SALES (Ann Zed)",
                                           "BOB @ ADMIN (Bob Able)"};
    std::vector<std::string> walk = team;
    walk.insert(walk.begin(), "fred @ x");
    // In the first round the list before is FRED@X, so fred is walked ahead of the team. In the
    // second round the list before is this same further list, so fred drops out and the team
    // remains.
    for (const auto& expected : {walk, team}) {
        EXPECT_EQ(conv.convert_further_list("Sales Team, Nobody Home", status_),
                  "SALESTM @ SALES (Sales Team), UNKNOWN @ SALES (Nobody Home)");
        EXPECT_EQ(recipients(conv), expected);
    }
}

TEST_F(BookTest, LongListsKeepEveryNameAndTheTableShrinksAfterwards) {
    AddressConverter conv(book_);
    std::string list;
    // Builds U1000 to U1149, all different, so that none can be merged with another.
    for (int i = 0; i < 150; ++i) list += (i ? ", U" : "U") + std::to_string(1000 + i) + " @ W";
    std::string text = conv.convert_inbound(list, status_);
    // Each name brings exactly one "@", so 150 of them show that no name was lost.
    EXPECT_EQ(std::count(text.begin(), text.end(), '@'), 150);
    EXPECT_EQ(text.substr(0, 18), "U1000 @ W, U1001 @");
    conv.convert_inbound("JOE @ SALES", status_);
    EXPECT_EQ(conv.table().size(), NameTable::kMaxNames);
}

// An "@" outside brackets gets one blank on each side, inside them it stays as written. Blanks
// before a comma, a period or a closing bracket go, runs of blanks shrink to one, and the case is
// kept.
TEST(AddressText, NormalisedNames) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"JOE@SALES", "JOE @ SALES"},     {"  joe   @  sales  ", "joe @ sales"},
        {"a@b(Joe )", "a @ b (Joe)"},     {"a@b {x@y }", "a @ b {x@y}"},
        {"Smith , Joe .", "Smith, Joe."}, {"( x )", "(x)"},
    };
    for (const Case& c : cases) EXPECT_EQ(normalise_name(c.in), c.out) << c.in;
}

TEST(AddressText, ComparisonFormDropsPunctuationAndFoldsCase) {
    // Brackets, comma, period, hyphen, quotes, blanks, tab and the byte 0xFF all vanish; the "@"
    // stays, so an address still differs from a name.
    EXPECT_EQ(comparison_form("Dan (Ray), Jr.-'x\" \t\xFF@a"), "DANRAYJRX@A");
}

// A name in parentheses is preferred to the address before it, whose part after "@" becomes the
// qualifier. The last word is the last name and the rest the given name, so a single word has no
// given name. An address without a name is its own given name. Text in braces is left out, and "/
// Paris" counts both in the last name and as qualifier.
TEST(AddressText, SortKeys) {
    struct Case {
        const char* text;
        const char* given;
        const char* last;
        const char* qualifier;
    } cases[] = {
        {"JOE @ SALES (Joe Smith)", "Joe", "Smith", "SALES"},
        {"Mary Ann Jones", "Mary Ann", "Jones", ""},
        {"Ann, Zed Q", "Ann, Zed", "Q", ""},
        {"zed @ x", "zed", "", "x"},
        {"Carol Jones / Paris", "Carol", "Jones / Paris", "Paris"},
        {"Al {big cheese} Bo", "Al", "Bo", ""},
        {"Solo", "", "Solo", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(name_key(c.text, NameKey::kGiven), c.given) << c.text;
        EXPECT_EQ(name_key(c.text, NameKey::kLast), c.last) << c.text;
        EXPECT_EQ(name_key(c.text, NameKey::kQualifier), c.qualifier) << c.text;
    }
}

// A damaged book fails with a run-time error, whatever part lies.
TEST(DamagedBook, EveryLieIsARunTimeError) {
    struct Case {
        const char* what;
        std::size_t offset;  // in QBBOOK.IDX
        // Held as std::string with an explicit length, because several of the values contain NUL
        // bytes, at which a plain C string would end.
        std::string bytes;
    } cases[] = {
        {"count past the file", 5, std::string("\xF4\x01", 2)},
        {"name order out of range", 38 + 16, std::string("\x00\x00", 2)},
        {"address order past the count", 38 + 18, std::string("\x0F\x27", 2)},
        {"address outside the text", 38 + 10, std::string("\xFF\xFF\x00\x00", 4)},
        {"base outside the text", 38, std::string("\x00\x00\x00\x40", 4)},
        {"member list outside the index", 2 * 38 + 5, std::string("\x00\x00\x00\xC0", 4)},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        // One person and one group that has the person as member: the smallest book in which
        // names, addresses and a member list can all be damaged.
        ASSERT_TRUE(testing::build_book(dir,
                                        "person first=A address=\"A @ W\"\n"
                                        "group first=G address=\"G @ W\" members=A\n"));
        std::string index = dir.read("QBBOOK.IDX");
        // Replaces as many bytes as it writes, so the file keeps its size and the wrong values
        // alone have to be noticed.
        index.replace(c.offset, c.bytes.size(), c.bytes);
        dir.put("QBBOOK.IDX", index);
        AddressBook book;
        // Stands outside EXPECT_THROW: the damaged book is expected to open, and the error to come
        // when its data is used.
        book.open(dir.dos());
        MessageStatus status;
        AddressConverter conv(book);
        // Goes through entries, members, both kinds of search and the expansion of a group, as
        // each damaged value is met on a different path. The first error ends it. Records count
        // from 1, members from 0.
        auto use_everything = [&] {
            for (int r = 1; r <= book.entry_count(); ++r) {
                book.address_form(r);
                book.display_name(r);
                for (std::uint16_t m = 0; m < book.member_count(r); ++m) book.member(r, m);
            }
            book.find("A", true);
            book.find("A @ W", true);
            conv.register_list("G", status);
            std::string a;
            while (conv.next_recipient(a)) {
            }
        };
        EXPECT_THROW(use_everything(), RunTimeError) << c.what;
    }
}

TEST(DamagedBook, MissingOrShortFilesFailAtOpen) {
    ScratchDir dir;
    AddressBook book;
    try {
        // The directory is still empty, so here the files are missing; further down they exist but
        // the index is too short.
        book.open(dir.dos());
        FAIL();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), kErrFileNotFound);
    }
    dir.put("QBBOOK.TXT", "");
    dir.put("QBBOOK.IDX", "short");
    EXPECT_THROW(book.open(dir.dos()), RunTimeError);
    std::filesystem::create_directory(dir.host() + "/SUB");
    ASSERT_TRUE(testing::build_book(dir, "person first=A address=\"A @ W\"\n"));
    // Moved and not copied, so that nothing is left in the main directory and the open below can
    // succeed only through SUB.
    std::filesystem::rename(dir.host() + "/QBBOOK.TXT", dir.host() + "/SUB/QBBOOK.TXT");
    std::filesystem::rename(dir.host() + "/QBBOOK.IDX", dir.host() + "/SUB/QBBOOK.IDX");
    // The same AddressBook is used after two failed opens, which must not keep it from opening a
    // good book.
    book.open(dir.dos(), "SUB\\");
    EXPECT_EQ(book.entry_count(), 1);
}

}  // namespace
}  // namespace qb::core
