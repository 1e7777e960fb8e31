#include "admin/config.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/fault.h"
#include "platform/dos/path.h"
#include "platform/dos/tests/temp_dir.h"

namespace qb::admin {
namespace {

using test::TempDir;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs pairs_of(const ConfigTable& t) {
    Pairs p;
    for (const auto& e : t.entries()) p.emplace_back(e.key, e.value);
    return p;
}

TEST(ConfigTable, FilesLoadByTheLineRules) {
    struct Case {
        std::string text;
        Pairs entries;
    } cases[] = {
        {"AP=DATA\r\n", {{"AP", "DATA"}}},
        {"ap=x\r\n", {{"AP", "x"}}},
        {"AP:DATA\nDL DE\n", {{"AP", "DATA"}, {"DL", "DE"}}},  // any separator
        {"AP=ONE\r\nXL=1\r\nAP=TWO\r\n", {{"AP", "TWO"}, {"XL", "1"}}},
        {"AP=ONE\r\nXL=1\r\nAP=\r\n", {{"XL", "1"}}},
        {"AP=ONE\r\nAP\r\nAP=TWO\r\n", {{"AP", "TWO"}}},
        {"A\r\n\r\nXL=1", {{"XL", "1"}}},
        {"AP=DATA\x1A"
         "XL=1\r\n",
         {{"AP", "DATA"}}},
        {"AP=" + std::string(70, 'v') + "\r\n", {{"AP", std::string(64, 'v')}}},
        {"AP=" + std::string(76, 'v') + "tail", {{"AP", std::string(64, 'v')}}},
        {std::string(3, '\0') + "v\r\n", {{std::string(2, '\0'), "v"}}},
    };
    for (const auto& c : cases) {
        TempDir t;
        t.write("SYS.QBC", c.text);
        ConfigTable table;
        EXPECT_EQ(load_config(dos::dos_path_of_host(t / "SYS.QBC"), table), dos::kOk);
        EXPECT_EQ(pairs_of(table), c.entries) << c.text;
        EXPECT_TRUE(table.whole());
    }
}

TEST(ConfigTable, SetReplacesInPlaceAndRemovalMovesTheLastEntry) {
    ConfigTable t;
    EXPECT_TRUE(t.set("AP", "A"));
    EXPECT_TRUE(t.set("DL", "D"));
    EXPECT_TRUE(t.set("XL", "X"));
    EXPECT_TRUE(t.set("DL", "E"));
    EXPECT_EQ(pairs_of(t), (Pairs{{"AP", "A"}, {"DL", "E"}, {"XL", "X"}}));
    EXPECT_TRUE(t.set("AP", ""));
    EXPECT_EQ(pairs_of(t), (Pairs{{"XL", "X"}, {"DL", "E"}}));
    EXPECT_TRUE(t.set("HL", ""));  // absent and empty: nothing
    EXPECT_EQ(t.get("DL"), "E");
    EXPECT_EQ(t.get("dl"), "");  // keys compare exactly
    EXPECT_EQ(t.get("AP"), "");
}

TEST(ConfigTable, NeverGrowsPastTwentyFiveKeys) {
    ConfigTable t;
    for (int i = 0; i < 25; ++i) EXPECT_TRUE(t.set(std::string{'K', char('A' + i)}, "v"));
    EXPECT_FALSE(t.set("ZZ", "v"));
    EXPECT_EQ(t.entries().size(), 25u);
    EXPECT_TRUE(t.set("KA", "new"));  // a key already there still changes
    EXPECT_EQ(t.get("KA"), "new");

    TempDir dir;
    std::string text;
    for (int i = 0; i < 26; ++i) text += std::string{'K', char('A' + i)} + "=v\r\n";
    dir.write("BIG.QBC", text);
    std::string path = dos::dos_path_of_host(dir / "BIG.QBC");
    ConfigTable big;
    EXPECT_EQ(load_config(path, big), dos::kOk);
    EXPECT_EQ(big.entries().size(), 25u);
    EXPECT_FALSE(big.whole());
    EXPECT_EQ(save_config(path, big), dos::kAccessDenied);
    EXPECT_EQ(dir.read("BIG.QBC"), text);
}

TEST(ConfigTable, SaveWritesTheTableAndDeletesAnEmptyFile) {
    TempDir dir;
    std::string path = dos::dos_path_of_host(dir / "SYS.QBC");
    ConfigTable t;
    ASSERT_NE(load_config(path, t), dos::kOk);  // missing: the open's error, empty table
    EXPECT_TRUE(t.empty());
    t.set("AP", "DATA");
    t.set("XL", "1");
    ASSERT_EQ(save_config(path, t), dos::kOk);
    EXPECT_EQ(dir.read("SYS.QBC"), "AP=DATA\r\nXL=1\r\n");
    t.set("AP", "");
    t.set("XL", "");
    ASSERT_EQ(save_config(path, t), dos::kOk);
    EXPECT_FALSE(std::filesystem::exists(dir / "SYS.QBC"));
    EXPECT_EQ(save_config(path, t), dos::kOk);  // nothing to delete
}

TEST(ConfigTable, AFileReadOnlyInPartIsNeverSavedOverTheWhole) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "AP=" + std::to_string(i) + "\r\n";
    dir.write("SYS.QBC", text);
    std::string path = dos::dos_path_of_host(dir / "SYS.QBC");
    setenv("QB_FAULT", "read=2", 1);
    dos::reset_faults();
    ConfigTable t;
    EXPECT_NE(load_config(path, t), dos::kOk);
    unsetenv("QB_FAULT");
    dos::reset_faults();
    EXPECT_FALSE(t.whole());
    EXPECT_EQ(save_config(path, t), dos::kAccessDenied);
    EXPECT_EQ(dir.read("SYS.QBC"), text);
}

}  // namespace
}  // namespace qb::admin
