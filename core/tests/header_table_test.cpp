/*
 * Checks the table of known message headers and the lookups around it. find_header goes from a
 * name to an id and class, header_row from an id to the full row, and make_header joins both with
 * the code given in the message to build a ParsedHeader in the pool. A name that is not in the
 * table is no error: it gets id 0, which header_row refuses, so callers test for 0 between the
 * two. Month names, form letters and notice texts are checked for values outside their ranges as
 * well.
 */
#include <cstring>
#include <string>

#include "core/errors.h"
#include "core/header_table.h"
#include "core/message.h"
#include "core/pool.h"
#include "gtest/gtest.h"

namespace qb::core {
namespace {

TEST(HeaderTable, RowsAreInIdOrderWithTheirClassesAndCodes) {
    const HeaderRow* rows = header_rows();
    for (std::size_t i = 0; i < kHeaderRows; ++i) {
        // Ids run from 1 without gaps, which leaves 0 free to mean an unknown header.
        EXPECT_EQ(rows[i].id, i + 1);
        EXPECT_LT(rows[i].name.size(), 20u) << rows[i].name;
        EXPECT_EQ(rows[i].read_code.size(), 3u) << rows[i].name;
        EXPECT_TRUE(rows[i].write_code.empty() || rows[i].write_code.size() == 3u);
        // The carry bit must not be in the table: it is worked out for each header from its code
        // and set in the ParsedHeader.
        EXPECT_EQ(rows[i].cls & kClassCarry, 0);
    }
    struct Case {
        std::uint8_t id;
        std::string_view name;
        std::uint8_t cls;
        std::string_view read, write;
    };
    for (const Case& c : {Case{hid::kMcbType, "MCB-type", 0x02, "220", "220"},
                          Case{hid::kQbAddr, "o-qb-addr", 0x0C, "200", "200"},
                          Case{hid::kQbBody, "o-qb-body", 0x1C, "200", "200"},
                          Case{hid::kAttachment, "Attachment", 0x04, "200", ""},
                          Case{hid::kImportance, "Importance", 0x04, "000", "000"},
                          Case{hid::kTo, "To", 0x04, "040", ""},
                          Case{hid::kConversationId, "Conversation-id", 0x04, "201", ""},
                          Case{hid::kSmf71, "SMF-71", 0x01, "000", ""},
                          Case{hid::kSendTo, "Send-to", 0x04, "242", "242"},
                          Case{hid::kQbTag, "o-qb-tag", 0x04, "200", "200"}}) {
        const HeaderRow& row = header_row(c.id);
        EXPECT_EQ(row.name, c.name);
        EXPECT_EQ(row.cls, c.cls) << c.name;
        EXPECT_EQ(row.read_code, c.read) << c.name;
        EXPECT_EQ(row.write_code, c.write) << c.name;
    }
    // Positioned fields and cursor fields, by class bit.
    std::string positioned, cursor;
    for (std::size_t i = 0; i < kHeaderRows; ++i) {
        // The two class bits are independent: o-qb-addr with 0x0C is only positioned, o-qb-body
        // with 0x1C is in both lists, and To with 0x04 is in neither. Rows are visited in id
        // order, so the order of the names is checked too.
        if (rows[i].cls & kClassPositioned) positioned += std::string(rows[i].name) + " ";
        if (rows[i].cls & kClassCursorField) cursor += std::string(rows[i].name) + " ";
    }
    EXPECT_EQ(positioned,
              "o-qb-addr o-qb-nb o-qb-body o-qb-text o-qb-edit o-qb-prompt o-qb-choice ");
    EXPECT_EQ(cursor, "o-qb-body o-qb-edit o-qb-choice ");
}

TEST(HeaderTable, NameLookupIgnoresCaseAndWantsTheWholeName) {
    for (std::string_view n : {"to", "TO", "To"}) EXPECT_EQ(find_header(n).id, hid::kTo) << n;
    EXPECT_EQ(find_header("o-QB-Body").id, hid::kQbBody);
    const HeaderRow* rows = header_rows();
    for (std::size_t i = 0; i < kHeaderRows; ++i) {
        std::string upper(rows[i].name);
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(find_header(upper).id, rows[i].id) << upper;
    }
    // A longer word, a part of a name, the empty name and the common start "o-qb-" must all miss;
    // a lookup by prefix would find a header for some of them.
    for (std::string_view n : {"Toward", "T", "", "Keywords", "o-qb-"}) {
        HeaderKind k = find_header(n);
        EXPECT_EQ(k.id, 0) << n;
        EXPECT_EQ(k.cls, kClassMcbType) << n;
    }
}

TEST(HeaderTable, IdOutsideTheTableRaisesTranslationError81) {
    // 0 is what a failed name lookup gives, so passing that id on without a test ends in this
    // error.
    for (int id : {0, 38, 255}) {
        try {
            header_row(static_cast<std::uint8_t>(id));
            ADD_FAILURE() << id;
        } catch (const TranslationError& e) {
            EXPECT_EQ(e.number(), terr::kUnknownHeaderId);
        }
    }
}

TEST(HeaderTable, CarryByThirdDigitOfTheCodeOrOfTheReadCode) {
    Pool pool;
    struct Case {
        std::string_view code, name;
        bool carried;
    };
    // The third digit of the message's code decides when there is one: "2011" carries To, and
    // "000" stops Subject although its read code is 001. A shorter code such as "01" falls back on
    // the read code, which carries Subject. Without a row there is nothing to fall back on, so
    // Keywords is carried only by "001".
    for (const Case& c :
         {Case{"", "Keywords", false}, Case{"001", "Keywords", true}, Case{"01", "Keywords", false},
          Case{"01", "Subject", true}, Case{"", "Conversation-id", true},
          Case{"000", "Subject", false}, Case{"2011", "To", true}, Case{"", "To", false}}) {
        const HeaderRow* row = nullptr;
        // row stays null for an unknown name; calling header_row with id 0 would raise.
        if (HeaderKind k = find_header(c.name); k.id != 0) row = &header_row(k.id);
        EXPECT_EQ(carries(c.code, row), c.carried) << c.code << c.name;
        // make_header must reach the same answer as carries, here by way of the class bit.
        ParsedHeader* h = make_header(pool, c.code, c.name, ": ", "x");
        EXPECT_EQ((h->cls & kClassCarry) != 0, c.carried) << c.code << c.name;
    }
    ParsedHeader* unknown = make_header(pool, "001", "Keywords", ": ", "x");
    EXPECT_EQ(unknown->cls, kClassMcbType | kClassCarry);
    EXPECT_EQ(unknown->id, 0);
    // An unknown header has an empty read code, not a null pointer.
    EXPECT_STREQ(unknown->read_code, "");
    ParsedHeader* subject = make_header(pool, "", "subject", ":", "Hi");
    EXPECT_EQ(subject->id, hid::kSubject);
    EXPECT_STREQ(subject->read_code, "001");
}

TEST(Months, NamesAndNumbers) {
    EXPECT_EQ(month_number("dec"), 12);
    EXPECT_EQ(month_number("JAN"), 1);
    // Only the three-letter form counts, in either case; a longer or shorter spelling gives 0,
    // which is no month.
    EXPECT_EQ(month_number("Sept"), 0);
    EXPECT_EQ(month_number("De"), 0);
    EXPECT_EQ(month_name(3), "Mar");
    EXPECT_EQ(month_name(0), "");
    EXPECT_EQ(month_name(13), "");
}

TEST(FormClasses, LettersGiveTheirClass) {
    EXPECT_EQ(form_class('p'), 0x1000);
    EXPECT_EQ(form_class('x'), 0x2000);
    EXPECT_EQ(form_class('A'), 0);
    std::string a, b;
    // Goes through the whole alphabet, so a letter that gained a class by mistake would show up in
    // a or b.
    for (char c = 'A'; c <= 'Z'; ++c) {
        if (form_class(c) == 0x1000) a += c;
        if (form_class(c) == 0x2000) b += c;
    }
    EXPECT_EQ(a, "INPT");
    EXPECT_EQ(b, "SX");
    // '@' and '[' are the neighbours of 'A' and 'Z'. 0xE9 is negative where char is signed, and
    // must not be used as an index below the table.
    for (char c : {'@', '[', '1', '\0', static_cast<char>(0xE9)}) EXPECT_EQ(form_class(c), 0);
}

TEST(Notices, TextsByIndexAndCopies) {
    EXPECT_EQ(notice_text(notice::kIncomplete),
              "** Message may be incomplete in this note due to:");
    EXPECT_EQ(notice_text(notice::kAttachPath), "**   Attach Path:  ");
    EXPECT_EQ(notice_text(notice::kAddressee), "Addressee");
    // An index past the last notice or below zero gives an empty text instead of an error.
    EXPECT_EQ(notice_text(16), "");
    EXPECT_EQ(notice_text(-1), "");
    char buf[8];
    EXPECT_EQ(copy_notice(notice::kSystem, buf, sizeof buf), 6u);
    EXPECT_STREQ(buf, "SYSTEM");
    // Five bytes hold four characters and the terminator; the returned count leaves the terminator
    // out.
    EXPECT_EQ(copy_notice(notice::kDivider, buf, 5), 4u);  // cut to the buffer
    EXPECT_STREQ(buf, "====");
}

}  // namespace
}  // namespace qb::core
