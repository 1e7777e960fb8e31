/*
 * Turns small scratch files into records, group names and whole name lists, and compares the
 * outcome with fixed text. The first tests feed raw bytes to the two readers and pin what comes
 * out and how the record reader stops. Those after them fix how short names, group names and
 * object ids are derived and how entries are sorted. The list tests go through build_name_list,
 * which joins users, groups, registered names and the earlier user table, and the last test sets
 * finished entries against an address book. Results are flattened to strings, so a failure shows
 * the whole outcome.
 */
#include "mhscon/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "admin/paths.h"
#include "admin/tests/capture.h"
#include "admin/user_table.h"
#include "core/tests/data_tools.h"

namespace qb::mhscon {
namespace {

using core::testing::ScratchDir;

// Every record of a file as "[a|b|c]", then the stop that ended it.
std::string read_records(std::string_view bytes) {
    ScratchDir dir;
    RecordReader reader;
    EXPECT_EQ(reader.open(dir.put("R.TXT", bytes)), dos::kOk);
    std::string out;
    RecordFields f;
    // Any result but kRecord ends the loop. Records before a fault are still returned, and the
    // result that ended the file is dropped here, so stop_of has to read the bytes again for it.
    for (RecordResult r; (r = reader.next(f)) == RecordResult::kRecord;) {
        out += "[" + f[0] + "|" + f[1] + "|" + f[2] + "]";
        // A record adds at least the four characters [||], so a reader that never reached its end
        // would leave here after at most 25001 records and fail the comparison instead of hanging.
        if (out.size() > 100000) return out;
    }
    return out;
}

// Skips the records and names the result that ended the file: "end" for kEnd, otherwise the text a
// user would see for that fault.
std::string stop_of(std::string_view bytes) {
    ScratchDir dir;
    RecordReader reader;
    EXPECT_EQ(reader.open(dir.put("R.TXT", bytes)), dos::kOk);
    RecordFields f;
    RecordResult r;
    while ((r = reader.next(f)) == RecordResult::kRecord) {
    }
    return r == RecordResult::kEnd ? "end" : std::string(record_stop_text(r));
}

TEST(RecordReader, FieldsLineEndsAndStops) {
    struct Case {
        std::string bytes, records, stop;
    };
    // Blanks and tabs after a separator are skipped when a quote follows, but a lone blank between
    // two separators is the field itself. After a closing quote a tab is accepted and a blank is
    // not: before a separator it gives Missing fields, after the third field Too many fields. The
    // byte 1A ends the file outside quotes; inside them it leaves the quote open, as a line end
    // does, and the stop is Unbalanced quotes.
    const Case cases[] = {
        {"\"John\",\"Smith\",\"SYS:MAIL\\1A000003\"\r\n", "[John|Smith|SYS:MAIL\\1A000003]", "end"},
        {"\"Joe\",\"Smith, Jr.\",\"x\"", "[Joe|Smith, Jr.|x]", "end"},  // no line end at the end
        {"\"a\",\t \"b\",  \"c\"\t\t\n\n\r\"d\",\"e\",\"f\"\r", "[a|b|c][d|e|f]", "end"},
        {"\"a\"\t,\"b\"\t,\"c\"\n", "[a|b|c]", "end"},
        {"\"a\tb\",\"\",\"c\"\n", "[a\tb||c]", "end"},
        {",,\n\"a\", ,\"c\"\n", "[||][a| |c]", "end"},  // blanks between separators are text
        {"\"a\",\"b\",\"c\"\x1A\"d\",\"e\",\"f\"\n", "[a|b|c]", "end"},
        {"\x1A\"a\",\"b\",\"c\"\n", "", "end"},
        {"", "", "end"},
        {"\"a\" ,\"b\",\"c\"\n", "", "Missing fields"},  // a blank before the separator
        {" \"a\",\"b\",\"c\"\n", "", "Missing fields"},  // a leading blank
        {"\"a\",\"b\"\r\n", "", "Missing fields"},
        {"\"a\",\"b\",\"c\"\n\"a\"", "[a|b|c]", "Missing fields"},
        {"\"a,\"b\",\"c\"\n", "", "Missing fields"},
        {"\"a\",\"b\",\"c\",\"d\"\n", "", "Too many fields"},
        {"\"a\",\"b\",\"c\" \n", "", "Too many fields"},
        {"\"a\",\"b\",\"c\"\"\n", "", "Too many fields"},
        {"\"a\",\"b\nc\",\"d\"\n", "", "Unbalanced quotes"},
        {"\"a\",\"b\",\"c", "", "Unbalanced quotes"},
        {"\"a\",\"b\x1A\",\"c\"", "", "Unbalanced quotes"},
    };
    // Both checks matter for a faulty file: "a","b","c" followed by a line with only "a" must give
    // [a|b|c] first and Missing fields after it.
    for (const Case& c : cases) {
        EXPECT_EQ(read_records(c.bytes), c.records) << c.bytes;
        EXPECT_EQ(stop_of(c.bytes), c.stop) << c.bytes;
    }
}

TEST(RecordReader, LongFieldsAreCutAndRecordsAreCountedPerFile) {
    // A field over the 1024-byte buffer keeps its first 255 characters and
    // the record after it is read whole.
    std::string longer(2000, 'x');
    EXPECT_EQ(read_records("\"" + longer + "\",\"b\",\"c\"\n\"d\",\"e\",\"f\"\n"),
              "[" + longer.substr(0, 255) + "|b|c][d|e|f]");

    // The limit is inclusive: a file of exactly kMaxRecords records ends normally and one record
    // more is a stop.
    std::string full;
    for (int i = 0; i < kMaxRecords; ++i) full += "\"a\",\"b\",\"c\"\r\n";
    EXPECT_EQ(stop_of(full), "end");
    EXPECT_EQ(stop_of(full + "\"a\",\"b\",\"c\"\r\n"), "Too many records");
    EXPECT_EQ(stop_of(full + "\r\n\r\n\x1A"), "end") << "empty lines are no records";
}

// The reader only says whether another name came, so a file without groups and one that ends
// inside an open parenthesis look alike here: both give an empty string.
std::string groups_of(std::string_view bytes) {
    ScratchDir dir;
    GroupReader reader;
    EXPECT_EQ(reader.open(dir.put("GROUPS.DEF", bytes)), dos::kOk);
    std::string out;
    for (std::string name; reader.next(name);) out += "[" + name + "]";
    return out;
}

// A token is a group name only when an equals sign ends it. In "  Sales  Team =a;b=c|d\e=f" the
// semicolon, the bar and the backslash end a, c and d, which are dropped, while Sales  Team, b and
// e meet an equals sign. Blanks around a token go, those inside it stay.
TEST(GroupReader, TokensEndedByAnEqualsSignAreGroupNames) {
    struct Case {
        std::string bytes, groups;
    };
    // Delimiters inside parentheses are plain text, so a(b=c)d=e is the one group a(b=c)d, and
    // (a=b) at the end of a file names none because its equals sign is enclosed.
    const Case cases[] = {
        {"Sales = John Smith, Mary Jones;\r\nEveryone = Sales;\r\n", "[Sales][Everyone]"},
        // Without a delimiter at its end a line's last token runs on into the next.
        {"Sales = John Smith, Mary Jones\r\nEveryone = Sales\r\n", "[Sales][Mary JonesEveryone]"},
        {"  Sales  Team =a;b=c|d\\e=f", "[Sales  Team][b][e]"},
        {"Sal\r\nes=x", "[Sales]"},  // a token runs on over the line end
        {"\tEast=x", "[East]"},
        {"(Sales, East; West)=x", "[Sales, East; West]"},
        {"(Sales) Team=x,(a=b)", "[(Sales) Team]"},  // only whole parentheses go
        {"a(b=c)d=e", "[a(b=c)d]"},
        {"x=y\x1A"
         "z=w",
         "[x]"},
        {"(open=x\r\nb=y", ""},  // an open parenthesis runs to the end
        {"no group here, none;", ""},
        {"last=", "[last]"},
    };
    for (const Case& c : cases) EXPECT_EQ(groups_of(c.bytes), c.groups) << c.bytes;
    // The name is cut to 255 characters, here the opening parenthesis and 254 letters. The closing
    // one is lost with the rest, so the pair is no longer whole and the opening one stays in the
    // name.
    EXPECT_EQ(groups_of("(" + std::string(300, 'g') + ")="), "[(" + std::string(254, 'g') + "]");
}

TEST(ShortNames, DefaultsGroupsAndObjectIds) {
    struct Default {
        std::string first, last, short_name;
    };
    // The first letter of the first name goes before the last name; with one of them empty the
    // other is used whole. The cut to eight characters comes before unusable ones are dropped:
    // MO'Neill-Brown is cut to MO'Neill and gives MONEILL, seven characters, where dropping first
    // would have given MONEILL with a hyphen. In the same way "jde la m" gives JDELAM.
    const Default defaults[] = {
        {"John", "Smith", "JSMITH"},        {"Mary-Ann", "O'Neill-Brown", "MONEILL"},
        {"", "Reception Desk", "RECEPTIO"}, {"Reception Desk", "", "RECEPTIO"},
        {"jo", "de la mer", "JDELAM"},      {"\xC9mile", "Zola", "ZOLA"},
        {"a$b#c-d9", "", "A$B#C-D9"},       {"", "", ""},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(default_short_name(d.first, d.last), d.short_name) << d.first << " " << d.last;

    // For a group the order is the other way round: Very.Long_Name first loses its dot and
    // underscore and is then cut, which gives the full eight characters VERYLONG. The name
    // Everyone, in any case, is replaced by the server's group name, which goes through the same
    // cleaning.
    EXPECT_EQ(group_short_name("Sales", "FS1"), "SALES");
    EXPECT_EQ(group_short_name("everyone", "FS1-Grp"), "FS1-GRP");
    EXPECT_EQ(group_short_name("", "FS1"), "");
    EXPECT_EQ(group_short_name("Very.Long_Name", "FS1"), "VERYLONG");
    EXPECT_EQ(group_short_name("Everyone", "..\\x.y"), "XY") << "only the alphabet reaches paths";
    EXPECT_EQ(clean_short_name("..\\..\\etc"), "ETC");

    using Split = std::pair<std::string, std::string>;
    // The first word becomes the first name and the rest the last name, with runs of blanks made
    // single. One word alone goes to the last name, so such a group has no first name to take a
    // short name from.
    EXPECT_EQ(split_group_name("  Everyone   Local  "), (Split{"Everyone", "Local"}));
    EXPECT_EQ(split_group_name("Everyone"), (Split{"", "Everyone"}));
    EXPECT_EQ(split_group_name("North  Sales   Team"), (Split{"North", "Sales Team"}));

    struct Id {
        std::string field;
        std::uint32_t id;
    };
    // The id is the hexadecimal text after the last backslash, with blanks around it ignored and
    // digits past the eighth dropped: 123456789 gives 12345678. A character that is no hex digit,
    // or nothing after the last backslash, gives 0 and not a partial number.
    const Id ids[] = {
        {"SYS:MAIL\\1A000003", 0x1A000003},
        {"SYS:MAIL\\1a0003 ", 0x001A0003},
        {"FS1\\SYS:MAIL\\ 3", 3},
        {"SYS:MAIL\\123456789", 0x12345678},
        {"SYS:MAIL\\12G4", 0},
        {"SYS:MAIL\\", 0},
        {"", 0},
        {"SYS:MAIL\\1A000003\\", 0},
    };
    for (const auto& i : ids) EXPECT_EQ(object_id_of(i.field), i.id) << i.field;
}

TEST(ShortNames, SortIsStableByteOrderWithPrefixesFirst) {
    NameList list;
    // The first name carries the place of insertion, so the expected A(1) A(5) shows that equal
    // short names keep their order. The dollar sign comes before the letters and capitals before
    // small letters, as their byte values do.
    for (std::string s : {"JSMITH", "A", "jsmith", "AB", "", "A", "$X", "JSMIT"})
        list.push_back({"first" + std::to_string(list.size()), "", s, {}, 0, false});
    sort_by_short_name(list);
    std::string order;
    for (const auto& e : list) order += e.short_name + "(" + e.first_name.substr(5) + ") ";
    EXPECT_EQ(order, "(4) $X(6) A(1) A(5) AB(3) JSMIT(7) JSMITH(0) jsmith(2) ");

    // Many ties: the same order as a stable sort.
    std::mt19937 random(7);
    // Only six short names are possible, A, B and C with or without an X, so 600 entries are full
    // of ties. Each first name is different, so comparing whole entries shows a tie that changed
    // places.
    NameList many;
    for (int i = 0; i < 600; ++i)
        many.push_back({std::to_string(i),
                        "",
                        std::string(1, "ABC"[random() % 3]) + std::string(random() % 2, 'X'),
                        {},
                        0,
                        false});
    NameList expected = many;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.short_name < b.short_name; });
    sort_by_short_name(many);
    EXPECT_EQ(many, expected);
}

// An installation's name files in a scratch directory.
struct Sources {
    // Has to stand before paths, whose initializer calls dir.dos(): members are set up in the
    // order they are declared. No file exists until a test puts one there, so a test chooses which
    // sources are missing.
    ScratchDir dir;
    NameSources paths{dir.dos("QBUSERS.TXT"), dir.dos("GROUPS.DEF"), dir.dos("GROUPS.TXT"),
                      dir.dos("MHSUSERS.TXT"), dir.dos("QBNETDIR.TAB")};
};

// One line for each entry, such as John/Smith=JSMITH(JSMITH) 1A000003 yes. The parentheses hold
// the registered short name and are left out when there is none, which differs from a registered
// but empty one.
std::string listing(const NameList& list) {
    std::string out;
    for (const auto& e : list) {
        char id[16];
        std::snprintf(id, sizeof id, "%X", e.object_id);
        out += e.first_name + "/" + e.last_name + "=" + e.short_name +
               (e.previous_short_name ? "(" + *e.previous_short_name + ")" : "") + " " + id +
               (e.services ? " yes" : " no") + "\n";
    }
    return out;
}

TEST(NameList, UsersGroupsRegisteredNamesAndFlags) {
    Sources s;
    s.dir.put("QBUSERS.TXT",
              "\"John\",\"Smith\",\"SYS:MAIL\\1A000003\"\r\n"
              "\"Mary-Ann\",\"O'Neill-Brown\",\"SYS:MAIL\\1A000004\"\r\n"
              "\"\",\"Reception Desk\",\"SYS:MAIL\\5\"\r\n"
              "\"Zed\",\"Zulu\",\"SYS:MAIL\\6\"\r\n");
    // Groups are matched with users and with earlier groups without regard to case, so five lines
    // add only three entries.
    s.dir.put("GROUPS.DEF",
              "Everyone = John Smith, Mary-Ann O'Neill-Brown;\r\n"
              "Everyone   Local = Zed Zulu;\r\n"
              "john smith = Zed Zulu;\r\n"  // a user's name: no group
              "(Sales Team) = Zed Zulu;\r\n"
              "sales team = John Smith;\r\n");  // the same group again
    // The text before the @ becomes the short name in capitals and is also kept as the previous
    // one: salesX gives SALESX(SALESX). Nobody Here matches no user or group and must add nothing.
    s.dir.put("MHSUSERS.TXT",
              "\"John\",\"Smith\",\"JSMITH @ HOST1\"\r\n"
              "\"Sales\",\"Team\",\"salesX @ HOST1\"\r\n"
              "\"Nobody\",\"Here\",\"NOBODY @ HOST1\"\r\n");
    // The earlier table: Zed ZZULU had services taken away.
    admin::write_user_table(s.paths.user_table, {{"ZZULU", "", "", false, ""},
                                                 {"SALESX", "", "", true, ""},
                                                 {"NOBODY", "", "", false, ""}});
    // A name found in the earlier table takes its flag from there: ZZULU no, SALESX yes. For a
    // name that is not in it the kind decides: the user MONEILL gets yes, the group FS1 gets no.
    // The second half shows that groups get yes too when there is no table at all.
    NameList list = build_name_list(s.paths, "FS1");
    EXPECT_EQ(listing(list),
              "/Everyone= 0 no\n"  // a one-word group: empty first name, empty short name
              "Everyone/Local=FS1 0 no\n"
              "John/Smith=JSMITH(JSMITH) 1A000003 yes\n"
              "Mary-Ann/O'Neill-Brown=MONEILL 1A000004 yes\n"
              "/Reception Desk=RECEPTIO 5 yes\n"
              "Sales/Team=SALESX(SALESX) 0 yes\n"
              "Zed/Zulu=ZZULU 6 no\n");

    // Without the other files: default short names, every flag yes.
    Sources bare;
    // GROUPS.DEF is absent here and the group comes from GROUPS.TXT, which shows that the second
    // file serves when the first is missing.
    bare.dir.put("QBUSERS.TXT", s.dir.read("QBUSERS.TXT"));
    bare.dir.put("GROUPS.TXT", "Sales=x\r\n");
    EXPECT_EQ(listing(build_name_list(bare.paths, "FS1")),
              "/Sales= 0 yes\n"  // one word: no first name to take a short name from
              "John/Smith=JSMITH 1A000003 yes\n"
              "Mary-Ann/O'Neill-Brown=MONEILL 1A000004 yes\n"
              "/Reception Desk=RECEPTIO 5 yes\n"
              "Zed/Zulu=ZZULU 6 yes\n");
}

// QBUSERS.TXT comes from the data directory, the other files from the
// current directory.
TEST(NameList, ReadFromTheDataAndTheCurrentDirectory) {
    ScratchDir data, current;
    data.put("QBUSERS.TXT", "\"John\",\"Smith\",\"SYS:MAIL\\3\"\r\n");
    // A decoy: if the current directory were searched for users, Not This would turn up in the
    // list in place of John Smith.
    current.put("QBUSERS.TXT", "\"Not\",\"This\",\"SYS:MAIL\\4\"\r\n");
    current.put("GROUPS.TXT", "Sales Team=x;");
    current.put("MHSUSERS.TXT", "\"John\",\"Smith\",\"JS @ HOST1\"\r\n");
    admin::write_user_table(current.dos("QBNETDIR.TAB"), {{"JS", "", "", false, ""}});
    const std::string data_before = admin::data_directory();
    const auto cwd = std::filesystem::current_path();
    admin::set_data_directory(data.dos());
    std::filesystem::current_path(current.host());
    NameList list = build_name_list("FS1");
    // Both directories belong to the whole process, so they are put back before the check; later
    // tests would otherwise start inside a scratch directory that is gone.
    std::filesystem::current_path(cwd);
    admin::set_data_directory(data_before);
    EXPECT_EQ(listing(list), "John/Smith=JS(JS) 3 no\nSales/Team=SALES 0 no\n");
}

TEST(NameList, FaultyFilesStopBeforeAnythingIsWritten) {
    struct Case {
        std::string file, bytes, stop;
    };
    // An empty file name stands for an installation with no files at all. The faults in
    // MHSUSERS.TXT need a good QBUSERS.TXT beside them, or the stop would come from the users
    // first.
    const Case cases[] = {
        {"", "", "No QBUSERS.TXT file found, program aborted"},
        {"QBUSERS.TXT", "\"a\" ,\"b\",\"c\"\r\n", "Missing fields"},
        {"MHSUSERS.TXT", "\"John\",\"Smith\r\n", "Unbalanced quotes"},
        {"MHSUSERS.TXT", "\"a\",\"b\",\"c\",\"d\"\r\n", "Too many fields"},
    };
    for (const Case& c : cases) {
        Sources s;
        if (c.file != "QBUSERS.TXT" && !c.file.empty())
            s.dir.put("QBUSERS.TXT", "\"John\",\"Smith\",\"SYS:MAIL\\3\"\r\n");
        if (!c.file.empty()) s.dir.put(c.file, c.bytes);
        admin::testing::CaptureConsole console;
        EXPECT_EQ(admin::testing::halt_code([&] { build_name_list(s.paths, "FS1"); }), 1);
        EXPECT_EQ(console.out, "<keyed>" + c.stop);
        // The earlier table is an input of the list, so a stop must not leave one behind that was
        // not there before.
        EXPECT_FALSE(s.dir.has("QBNETDIR.TAB"));
    }

    // 1200 users and one group more than the list holds.
    Sources s;
    std::string users;
    // The last names differ, so the entries are distinct although they share one object id. The
    // list is then exactly full, and the single group added below is the one too many.
    for (std::size_t i = 0; i < kMaxNames; ++i)
        users += "\"U\",\"" + std::to_string(i) + "\",\"SYS:MAIL\\1\"\r\n";
    s.dir.put("QBUSERS.TXT", users);
    EXPECT_EQ(build_name_list(s.paths, "FS1").size(), kMaxNames);
    s.dir.put("GROUPS.DEF", "Sales=x");
    admin::testing::CaptureConsole console;
    EXPECT_EQ(admin::testing::halt_code([&] { build_name_list(s.paths, "FS1"); }), 1);
    EXPECT_EQ(console.out, "<keyed>Too many records");
}

TEST(NameList, ThreeHundredUsersAndTwentyGroupsBuildQuickly) {
    Sources s;
    std::string users, groups;
    // The numbers run from 999 down to 700, always three digits, so the short names UN999 to UN700
    // are distinct and in exactly descending order.
    for (int i = 0; i < 300; ++i)  // reversed order: the sort has the most to do
        users += "\"User\",\"N" + std::to_string(999 - i) + "\",\"SYS:MAIL\\" +
                 std::to_string(i + 1) + "\"\r\n";
    for (int i = 0; i < 20; ++i) groups += "Group" + std::to_string(20 - i) + " Team = x;\r\n";
    s.dir.put("QBUSERS.TXT", users);
    s.dir.put("GROUPS.DEF", groups);
    // The best of three runs, so a busy machine does not decide.
    NameList list;
    // Starts at the largest duration so that the first run always replaces it.
    auto took = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        list = build_name_list(s.paths, "FS1");
        took = std::min(took, std::chrono::steady_clock::now() - start);
    }
    ASSERT_EQ(list.size(), 320u);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.short_name < b.short_name;
    }));
    EXPECT_LT(took, std::chrono::milliseconds(250));
    RecordProperty("best_ms",
                   std::to_string(std::chrono::duration<double, std::milli>(took).count()));
}

// John has no qualifier, Mary's is FS1, the server the test asks with, and Joe's is OTHER. List
// entries for John and Mary therefore meet themselves in the book, while Joe Smith of the list
// counts as somebody else.
constexpr std::string_view kBook = R"(
person first=John  last=Smith  address="JSMITH @ HOST1"
person first=Joe   last=Smith  qualifier=OTHER address="JOES @ HOST1"
person first=Mary  last=Jones  qualifier=FS1 address="MJONES @ HOST1"
)";

TEST(DuplicateTest, SameShortNamesAndNamesOfOtherPeople) {
    ScratchDir book;
    ASSERT_TRUE(core::testing::build_book(book, kBook));
    auto entry = [](std::string first, std::string last, std::string short_name) {
        return NameEntry{first, last, short_name, {}, 1, true};
    };
    struct Case {
        NameList list;
        DuplicateKind kind;
        std::size_t entry;
    };
    // Short names clash without regard to case, and the earlier entry of the pair is reported:
    // JSMITH at 1, not jsmith at 2. A clash inside the list goes before one with the book: in the
    // last case X Y also holds Mary's address, yet the result is kSameShortName at 0.
    const Case cases[] = {
        {{entry("John", "Smith", "JSMITH"), entry("Mary", "Jones", "MJONES")},
         DuplicateKind::kNone,
         0},
        {{entry("A", "B", "AB"), entry("John", "Smith", "JSMITH"), entry("Jim", "Smith", "jsmith")},
         DuplicateKind::kSameShortName,
         1},
        {{entry("Joe", "Smith", "JOES")}, DuplicateKind::kOtherPerson, 0},  // OTHER, not FS1
        {{entry("A", "B", "AB"), entry("Jane", "Smith", "JSMITH")}, DuplicateKind::kOtherPerson, 1},
        {{entry("Mary", "Jones", "MJONES"), entry("X", "Y", "MJONES")},
         DuplicateKind::kSameShortName,
         0},
    };
    for (const Case& c : cases) {
        Duplicate d = find_duplicate(c.list, book.dos(), "HOST1", "FS1");
        EXPECT_EQ(d.kind, c.kind) << c.list[0].short_name;
        // With kNone there is no entry to point at, so its index is not compared.
        if (c.kind != DuplicateKind::kNone) {
            EXPECT_EQ(d.entry, c.entry) << c.list[0].short_name;
        }
    }
    // The address book is on another host for names of host HOST2.
    EXPECT_EQ(find_duplicate(cases[2].list, book.dos(), "HOST2", "FS1").kind, DuplicateKind::kNone);

    // A directory without an address book must raise a program error, not pass as a list without
    // duplicates.
    ScratchDir empty;
    EXPECT_GT(admin::testing::error_code([&] { find_duplicate({}, empty.dos(), "HOST1", "FS1"); }),
              0);
}

}  // namespace
}  // namespace qb::mhscon
