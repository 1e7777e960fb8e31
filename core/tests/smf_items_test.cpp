/*
 * Checks how header values are split into items and numbers, and address lists into addresses. The
 * two splitters follow different rules: items respect quotes and angle brackets and lose
 * surrounding blanks, while addresses count nested brackets and raise an error when these do not
 * balance. Small helpers run each splitter to its end, so that a table row can compare the whole
 * result at once.
 */
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/smf_items.h"
#include "gtest/gtest.h"

namespace qb::core {
namespace {

using Texts = std::vector<std::string>;

// An empty string is a real item, so the end is told by an empty optional and not by empty text.
Texts items_of(std::string_view value) {
    Texts out;
    ItemCursor items(value);
    while (auto item = items.next()) out.emplace_back(*item);
    return out;
}

TEST(Items, CommasSeparateOutsidePairsAndQuotes) {
    struct Case {
        std::string_view value;
        Texts items;
    };
    // Quotes around an item are removed and text after the closing quote is dropped, but bracket
    // pairs and apostrophes stay in the item. A pair that is never closed runs to the end and
    // takes its commas along. An unclosed quote does the same and keeps its mark.
    for (const Case& c : {
             Case{R"(a, "b, c" , (d, e), <f,g>)", {"a", "b, c", "(d, e)", "<f,g>"}},
             Case{"a,,b", {"a", "", "b"}},
             Case{", a", {"", "a"}},
             Case{"a, \t", {"a"}},  // blank text after the last comma is no item
             Case{"", {}},
             Case{"  ", {}},
             Case{"[x,y],{z,w}", {"[x,y]", "{z,w}"}},
             Case{"(open, to, the end", {"(open, to, the end"}},
             Case{"Joe's, Ann", {"Joe's, Ann"}},  // an apostrophe opens a pair too
             Case{"'a,b', c", {"'a,b'", "c"}},
             Case{R"("quoted" tail, x)", {"quoted", "x"}},
             Case{R"("only one, x)", {R"("only one, x)"}},
             Case{R"(" , ")", {" , "}},
             Case{"\t 1 ,\t2\t", {"1", "2"}},
         }) {
        EXPECT_EQ(items_of(c.value), c.items) << c.value;
        // item_count has to agree with the cursor, including for empty items and a blank tail.
        EXPECT_EQ(item_count(c.value), c.items.size()) << c.value;
    }
}

TEST(Items, FirstAndIndexedItems) {
    EXPECT_EQ(first_item("  p, w, Form name"), "p");
    // Indexes start at 0, and an index past the last item gives no value instead of an empty
    // string.
    EXPECT_EQ(item_at("3, 14, extra", 1), "14");
    EXPECT_EQ(item_at("3, 14, extra", 2), "extra");
    EXPECT_FALSE(item_at("3, 14", 2).has_value());
    EXPECT_FALSE(first_item(" ").has_value());
}

TEST(Numbers, DecimalWithSignStoppingAtOtherCharacters) {
    struct Case {
        std::string_view text;
        long value;
    };
    // Blanks and tabs before the number are skipped and a minus must touch its digits. A plus sign
    // is not accepted, so "+3" gives 0, and a number too large stops at LONG_MAX.
    for (const Case& c : {Case{"12", 12}, Case{" \t-7x", -7}, Case{"", 0}, Case{"abc", 0},
                          Case{"- 5", 0}, Case{"007", 7}, Case{"1 2", 1}, Case{"+3", 0},
                          Case{"99999999999999999999999", LONG_MAX}}) {
        EXPECT_EQ(parse_number(c.text), c.value) << c.text;
    }
}

// next_address moves the view past each address it returns. The list is a by-value parameter, so
// the caller's view does not move.
Texts addresses_of(std::string_view list) {
    Texts out;
    std::string a;
    while (next_address(list, a)) out.push_back(a);
    return out;
}

// Gives the number of the error raised, or 0 when the whole list splits without one.
int address_error(std::string_view list) {
    try {
        addresses_of(list);
    } catch (const RunTimeError& e) {
        return e.number();
    }
    return 0;
}

TEST(Addresses, SplitAtTopLevelCommasWithNesting) {
    struct Case {
        std::string_view list;
        Texts addresses;
    };
    // Blanks before an address are dropped but those before a comma are kept, as in "a @ b ". In
    // the last case 0xD0 vanishes while 0xD1 and 0xD5 become blanks.
    for (const Case& c : {
             Case{"Joe (x, y), Ann", {"Joe (x, y)", "Ann"}},
             Case{"  a @ b ,c@d", {"a @ b ", "c@d"}},
             Case{"x ((a,b),c), y", {"x ((a,b),c)", "y"}},
             Case{"{g, h}, [i, j]", {"{g, h}", "[i, j]"}},
             Case{"<a, b>", {"<a", "b>"}},  // angle brackets do not protect a comma here
             Case{"a,, b", {"a", "", "b"}},
             Case{"a,  ", {"a"}},
             Case{"", {}},
             Case{"\xD0J\xD1o\xD5"
                  "e",
                  {"J o e"}},
         }) {
        EXPECT_EQ(addresses_of(c.list), c.addresses) << c.list;
    }
}

TEST(Addresses, UnbalancedBracketsRaise31AndLongAddressesRaise33) {
    // A closing bracket with no partner is found at once; one left open is known only when the
    // list ends.
    EXPECT_EQ(address_error("Joe )"), kErrAddressBrackets);
    EXPECT_EQ(address_error("Joe (x, y"), kErrAddressBrackets);
    EXPECT_EQ(address_error("a, b}"), kErrAddressBrackets);
    EXPECT_EQ(address_error(std::string(255, 'a')), 0);
    // 255 characters are the longest address allowed; the 256th raises the error.
    EXPECT_EQ(address_error(std::string(256, 'a')), kErrAddressTooLong);
    // Dropped bytes do not count towards the length.
    EXPECT_EQ(address_error(std::string(255, 'a') + std::string(10, '\xD0')), 0);
    // The fault met first, byte by byte, is the one raised.
    EXPECT_EQ(address_error("a)" + std::string(300, 'a')), kErrAddressBrackets);
    // The 256th letter is reached before the bracket, so the length error wins here.
    EXPECT_EQ(address_error(std::string(300, 'a') + ")"), kErrAddressTooLong);
}

}  // namespace
}  // namespace qb::core
