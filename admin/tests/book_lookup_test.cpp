#include "admin/book_lookup.h"

#include <gtest/gtest.h>

#include "admin/tests/capture.h"
#include "core/tests/data_tools.h"

namespace qb::admin {
namespace {

using core::testing::ScratchDir;

constexpr std::string_view kBook = R"(
person first=Joe   last=Smith  address="JOE @ SALES"
person first=John  last=Smith  qualifier=SALES address="JSMITH @ SALES"
person first=Dan   last="Ray, Jr." address="DAN @ ADMIN"
person first=Nobody last=Home
group  first=Sales last=Team   qualifier=FS1 address="SALESTM @ SALES" members="Joe Smith"
list   first=Lunch last=Club   extra="Joe Smith, Dan Ray"
)";

TEST(BookLookup, FindsByAddressWhateverTheCaseBlanksAndPunctuation) {
    ScratchDir dir;
    ASSERT_TRUE(core::testing::build_book(dir, kBook));
    BookLookup book;
    book.open(dir.dos());
    struct Case {
        std::string address;
        std::string display, form;
    } cases[] = {
        {"JOE @ SALES", "Joe Smith", "JOE @ SALES (Joe Smith)"},
        {"joe@sales", "Joe Smith", "JOE @ SALES (Joe Smith)"},
        {"j.smith@(sales)", "John Smith / SALES", "JSMITH @ SALES (John Smith / SALES)"},
        {"Dan @ Admin", "(Dan Ray, Jr.)", "DAN @ ADMIN (Dan Ray, Jr.)"},
        {"salestm@sales", "Sales Team / FS1", "SALESTM @ SALES (Sales Team / FS1)"},
    };
    for (const auto& c : cases) {
        int record = book.find_by_address(c.address);
        ASSERT_GT(record, 0) << c.address;
        BookLookupEntry e = book.read(record);
        EXPECT_EQ(e.display_name, c.display) << c.address;
        EXPECT_EQ(e.address_form, c.form) << c.address;
    }
    EXPECT_EQ(book.find_by_address("NOBODY @ SALES"), 0);

    BookLookupEntry group = book.read(book.find_by_address("SALESTM@SALES"));
    EXPECT_FALSE(group.is_list);
    EXPECT_EQ(group.extra_text, "");
    EXPECT_EQ(book.search_name(book.find_by_address("SALESTM@SALES")), "SalesTeam/FS1");
    EXPECT_EQ(book.find_by_search_name("SALES TEAM / FS1"), book.find_by_address("SALESTM@SALES"));
    EXPECT_EQ(book.find_by_search_name("SALES TEAM"), 0);
    int lunch = book.find_by_search_name("lunch club");
    ASSERT_GT(lunch, 0);
    EXPECT_EQ(book.read(lunch).extra_text, "Joe Smith, Dan Ray");
    EXPECT_TRUE(book.read(lunch).is_list);
    EXPECT_EQ(book.read(lunch).address_form, "");
}

TEST(BookLookup, AnEmptyBookFindsNothingAndAMissingOneIsAProgramError) {
    ScratchDir dir;
    ASSERT_TRUE(core::testing::build_book(dir, ""));
    BookLookup book;
    book.open(dir.dos());
    EXPECT_EQ(book.entry_count(), 0);
    EXPECT_EQ(book.find_by_address("JOE @ SALES"), 0);
    ScratchDir none;
    EXPECT_EQ(testing::error_code([&] { BookLookup().open(none.dos()); }), 2);
}

}  // namespace
}  // namespace qb::admin
