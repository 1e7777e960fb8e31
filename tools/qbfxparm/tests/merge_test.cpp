// The merge of QBFXPARM.DAT into FAXLINK.INI over texts: each case is
// merged once and then again over its own result, which must not change.
#include "tools/qbfxparm/merge.h"

#include <gtest/gtest.h>

#include <string>

namespace qb::qbfxparm {
namespace {

// Lines joined with CR LF after each.
std::string lines(std::initializer_list<const char*> ls) {
    std::string s;
    for (const char* l : ls) s += std::string(l) + "\r\n";
    return s;
}

TEST(Merge, FollowsEveryRule) {
    struct Case {
        const char* what;
        std::string ini, dat, host, merged;
    } cases[] = {
        {"an empty MHSHost= takes the host; keys of the section come first, with their values",
         lines({"[Gateway]", "Name=OLD", "Port=1", "MHSHost=", "[Other]", "x=1"}),
         lines({"[Gateway]", "Name=FACSYS", "MHSHost=KEPT"}), "HUB",
         lines({"[Gateway]", "Name=FACSYS", "Port=1", "MHSHost=HUB", "[Other]", "x=1"})},
        {"an MHSHost= with a value stays whatever the parameters say",
         lines({"[Gateway]", "MHSHost=ACME"}), lines({"[Gateway]", "MHSHost=", "Name=F"}), "HUB",
         lines({"[Gateway]", "Name=F", "MHSHost=ACME"})},
        {"a wanted MHSHost= the old section lacks is added at its end",
         lines({"[Gateway]", "Port=1", "[Other]"}), lines({"[Gateway]", "MHSHost="}), " ",
         lines({"[Gateway]", "Port=1", "MHSHost= ", "[Other]"})},
        {"keys compare exactly, letter case included", lines({"[Gateway]", "name=low", "mhshost="}),
         lines({"[Gateway]", "Name=Up"}), "HUB",
         lines({"[Gateway]", "Name=Up", "name=low", "mhshost="})},
        {"sections the parameters do not name come through with their headers",
         lines({"; comment", "[A]", "a=1", "[B]", "b=1", "[C]", "c=1"}), lines({"[B]", "b=2"}), "H",
         lines({"; comment", "[A]", "a=1", "[B]", "b=2", "[C]", "c=1"})},
        {"sections merged in the old file's order, the held-back header written on the way",
         lines({"[A]", "a=1", "[B]", "b=1", "[C]", "c=1"}), lines({"[A]", "a=2", "[C]", "c=2"}),
         "H", lines({"[A]", "a=2", "[B]", "b=1", "[C]", "c=2"})},
        {"a section the old file lacks is appended, and the sections after it are not",
         lines({"[A]", "a=1", "[B]", "b=1"}), lines({"[Z]", "z=1", "[B]", "b=2"}), "H",
         lines({"[A]", "a=1", "[B]", "b=1", "[Z]", "z=1"})},
        {"the old file ends with its section: later sections are not added", lines({"[A]", "a=1"}),
         lines({"[A]", "x=1", "[B]", "b=1"}), "H", lines({"[A]", "x=1", "a=1"})},
        {"a header left as the old file's last line is written unchanged",
         lines({"[A]", "a=1", "[B]"}), lines({"[A]", "x=1", "[B]", "b=1"}), "H",
         lines({"[A]", "x=1", "a=1", "[B]"})},
        {"a header directly followed by another contributes nothing",
         lines({"[A]", "a=1", "[B]", "b=1"}), lines({"[A]", "[B]", "b=2"}), "H",
         lines({"[A]", "a=1", "[B]", "b=2"})},
        {"lines in front of the first header make a section headed by the empty line",
         lines({"top=1", "", "top=2", "[A]", "x=0"}), lines({"top=9", "[A]", "a=1"}), "H",
         lines({"top=1", "", "top=9", "[A]", "a=1", "x=0"})},
        {"a line without = has the empty key", lines({"[A]", "; note", "a=1"}),
         lines({"[A]", "; ours"}), "H", lines({"[A]", "; ours", "a=1"})},
        {"no parameters: the old file as it was, line ends made CR LF", "[A]\na=1\rb=2", "", "H",
         lines({"[A]", "a=1", "b=2"})},
        {"an empty old file gets the first section", "",
         lines({"[A]", "a=1", "MHSHost=", "[B]", "b=1"}), "HUB",
         lines({"[A]", "a=1", "MHSHost=HUB"})},
        {"a Ctrl-Z ends a file, as DOS text files end", "[A]\r\na=1\r\n\x1a[junk]\r\n",
         lines({"[A]", "a=2"}), "H", lines({"[A]", "a=2"})},
        {"a host holding a control character ends before it, so no line or file ends early",
         lines({"[A]", "MHSHost=", "[B]", "b=1"}), lines({"[A]", "a=1"}),
         std::string("HU\x1a" "B\r", 5), lines({"[A]", "a=1", "MHSHost=HU", "[B]", "b=1"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string once = merge_bytes(c.ini, c.dat, c.host);
        EXPECT_EQ(once, c.merged);
        EXPECT_EQ(merge_bytes(once, c.dat, c.host), once);
    }
}

TEST(Merge, KeepsLongLinesWhole) {
    const std::string value(5000, 'v');
    const std::string ini = lines({"[A]", ("long=" + value).c_str(), "a=1"});
    EXPECT_EQ(merge_bytes(ini, lines({"[A]", "a=2"}), "H"),
              lines({"[A]", "a=2", ("long=" + value).c_str()}));
}

TEST(Merge, KeyIsTheTextUpToTheFirstEquals) {
    EXPECT_EQ(key_of("MHSHost=a=b"), "MHSHost=");
    EXPECT_EQ(key_of("=x"), "=");
    EXPECT_EQ(key_of("plain"), "");
}

}  // namespace
}  // namespace qb::qbfxparm
