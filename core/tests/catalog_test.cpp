#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/catalog.h"
#include "core/errors.h"
#include "core/note.h"
#include "core/tests/data_tools.h"
#include "platform/dos/path.h"

namespace qb::core {
namespace {

using testing::ScratchDir;

// The record types of the template a class selects, in order.
std::vector<int> template_types(ReadCache& cache, File& cat, std::uint16_t cls) {
    MessageStatus status;
    select_template(cache, cat, status, cls);
    NoteReader reader(cache, cat, status);
    struct Types : NoteVisitor {
        std::vector<int> types;
        void record(const Record& r, std::uint64_t) override { types.push_back(r.header.type); }
    } v;
    scan_note(reader, v);
    return v.types;
}

// Every class either translator can compute, with the bits it may carry.
std::set<std::uint16_t> computable_classes() {
    std::set<std::uint16_t> out;
    for (unsigned form : {0x1000u, 0x2000u}) {
        for (unsigned bits = 0; bits < 32; ++bits) {  // outbound: 0x04 0x08 0x10 0x20 0x40 freely
            std::uint16_t c = static_cast<std::uint16_t>(form | 1);
            if (bits & 1) c |= 0x04;
            if (bits & 2) c |= 0x08;
            if (bits & 4) c |= 0x10;
            if (bits & 8) c |= 0x20;
            if (bits & 16) c |= 0x40;
            out.insert(c);  // the inbound classes (0x04 without 0x40) are among them
        }
    }
    return out;
}

bool has(const std::vector<int>& types, int t) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

TEST(ShippedCatalog, EveryComputableClassHasATemplateWithWhatItsFillersUse) {
    File cat = open_read(dos::dos_path_of_host(testing::shipped_catalog()));
    ReadCache cache;
    for (std::uint16_t cls : computable_classes()) {
        std::vector<int> types = template_types(cache, cat, cls);
        for (int t : {1, 3, 6, 8, 9, 11, 12, 20, 30, 31, 32, 33, 37, 49, 50, 52, 53})
            EXPECT_TRUE(has(types, t)) << std::hex << cls << " lacks " << std::dec << t;
        // Without attachments a names record would fail every message.
        EXPECT_EQ(has(types, 19), (cls & 0x0008) != 0) << std::hex << cls;
        auto history = std::find(types.begin(), types.end(), 28);
        EXPECT_EQ(history != types.end(), (cls & 0x0020) != 0) << std::hex << cls;
        if (history != types.end()) {
            ASSERT_GE(types.end() - history, 12);
            EXPECT_EQ(history[11], 11) << "slot 10 holds the delivery's text";
            EXPECT_GT(history - std::find(types.begin(), types.end(), 11), 0)
                << "text area before history";
        }
        // The outbound walk begins after the form name: nothing there but the
        // date, the text area, the history pattern and the end.
        auto form = std::find(types.begin(), types.end(), 8);
        for (auto it = form + 1; it != types.end() && it != history; ++it)
            EXPECT_TRUE(*it == 9 || *it == 11 || *it == 12)
                << std::hex << cls << " has " << std::dec << *it;
    }
    cache.forget(cat);
}

class SelectTemplate : public ::testing::Test {
  protected:
    // A small catalog: class 0x11 has template 3, 0x12 one past the file, 0x13 none.
    void SetUp() override {
        std::string bytes(3 * kTemplateSlot, '\0');
        bytes[0x11] = 3;
        bytes[0x12] = 9;  // past the file
        std::string image(NoteFileHeader::kSize + NoteBlock::kSize + 2, '\0');
        image[2] = 6;
        image[6] = 2;
        bytes += image;
        path_ = dir_.put("TEMPLATE.CAT", bytes);
        cat_ = open_read(path_);
    }
    void TearDown() override { cache_.forget(cat_); }

    ScratchDir dir_;
    std::string path_;
    File cat_;
    ReadCache cache_;
    MessageStatus status_;
};

TEST_F(SelectTemplate, IndexByteThreeIsTheTemplateAt3072) {
    EXPECT_EQ(select_template(cache_, cat_, status_, 0x11), 3072u);
    EXPECT_EQ(cache_.position(cat_), 3072u);
    EXPECT_EQ(status_.status, stage::kTemplateSeek);
    NoteReader reader(cache_, cat_, status_);
    EXPECT_EQ(reader.read_file_header().body_offset, 6u);
    EXPECT_EQ(reader.read_note_block().width_code(), 2);
}

TEST_F(SelectTemplate, NoTemplateIsTranslationError54) {
    try {
        select_template(cache_, cat_, status_, 0x13);
        FAIL();
    } catch (const TranslationError& e) {
        EXPECT_EQ(e.number(), terr::kNoTemplate);
        EXPECT_EQ(status_.status, 54);
    }
}

TEST_F(SelectTemplate, IndexOrTemplatePastTheFileIsARunTimeError) {
    try {
        select_template(cache_, cat_, status_, 0xF000);
        FAIL();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), kErrDosCall);
        EXPECT_EQ(status_.status, stage::kTemplateReadIndex);
    }
    try {
        select_template(cache_, cat_, status_, 0x12);
        FAIL();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(status_.status, stage::kTemplateSeek);
    }
}

TEST(CatalogTool, RejectsBrokenSources) {
    ScratchDir dir;
    const char* sources[] = {
        "template a\n classes 0x1001\n record 1 text=\"x\n end\n",               // open quote
        "template a\n classes 0x1001\nend\ntemplate b\n classes 0x1001\nend\n",  // class twice
        "template a\n record 1\nend\n",                                          // no classes
        "template a\n classes 0x1001\n use nothing\nend\n",                      // unknown group
        "template a\n classes 0x1001\n record 300\nend\n",  // type out of range
    };
    for (const char* src : sources) {
        dir.put("cat.txt", src);
        EXPECT_NE(testing::run_command(testing::tool("qbcat") + " build " + dir.host() +
                                       "/cat.txt " + dir.host() + "/OUT.CAT 2>/dev/null"),
                  0)
            << src;
    }
}

}  // namespace
}  // namespace qb::core
