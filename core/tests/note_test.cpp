/*
 * Covers the note file format from both sides, then the naming of notes and their move into place.
 * write_note builds a file with NoteWriter; scan reads it back through ReadCache and NoteReader,
 * with scan_note handing each part to a Loaded visitor. A file is a 6-byte header, the attachments
 * with 34 bytes of header each, a 12-byte note block, and records with 10-byte headers up to an
 * end word. Damaged copies must raise, and the status object then tells at which stage. The rename
 * tests replace the random names with a fixed list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "core/errors.h"
#include "core/files.h"
#include "core/note.h"
#include "core/note_name.h"
#include "core/read_cache.h"
#include "core/tests/scratch_dir.h"

namespace qb::core {
namespace {

using testing::ScratchDir;

TEST(NoteRecord, HeaderBytesSitAtTheirOffsets) {
    // The arguments go to bytes 2, 3 and 4 and the last one, the type, to byte 9. The length comes
    // first, low byte first: 0x1234 is stored as 34 12.
    RecordHeader h = make_record_header(0x83, 0x91, 12, 43);
    h.byte5 = 5;
    h.byte6 = 6;
    h.byte7 = 7;
    h.byte8 = 8;
    h.length = 0x1234;
    unsigned char b[RecordHeader::kSize];
    h.encode(b);
    const unsigned char expected[] = {0x34, 0x12, 0x83, 0x91, 12, 5, 6, 7, 8, 43};
    EXPECT_EQ(0, std::memcmp(b, expected, sizeof b));
    RecordHeader back = RecordHeader::decode(b);
    EXPECT_EQ(back.length, 0x1234u);
    EXPECT_EQ(back.type, 43);
    EXPECT_EQ(back.byte7, 7);
    // One more than 16 bits can hold: encode raises instead of writing a length of 0.
    h.length = 0x10000;
    EXPECT_THROW(h.encode(b), RunTimeError);
}

TEST(NoteRecord, TextReplacementAdjustsTheLength) {
    Record r;
    r.header = make_record_header(1, 0, 0, 6);
    // The length counts the header itself, so a record without data has length 10. "hello" adds
    // five characters and a terminator, which makes 16.
    EXPECT_EQ(r.header.length, 10u);
    r.set_text("hello");
    EXPECT_EQ(r.header.length, 16u);
    r.set_text("hi");
    EXPECT_EQ(r.header.length, 13u);
    EXPECT_EQ(r.text(), "hi");
    r.clear_text();
    // Cleared text still keeps its terminator, so the length is 11 and not 10.
    EXPECT_EQ(r.header.length, 11u);
    EXPECT_EQ(r.data, std::string(1, '\0'));
}

TEST(NoteBlockFields, KeepTheBytesTheyDoNotOwn) {
    NoteBlock b;
    // Each byte starts as 0xA0 plus its index, so a setter that touches a neighbouring byte is
    // noticed.
    for (unsigned i = 0; i < NoteBlock::kSize; ++i)
        b.bytes[i] = static_cast<unsigned char>(0xA0 + i);
    b.set_width_code(1);
    b.set_form_letter('P');
    b.set_cursor(0x0203);
    // Flags are read, changed and written back, since set_flags replaces all four bytes. The new
    // bit, 0x400, is clear in the 0xABAAA9A8 that was there.
    b.set_flags(b.flags() | NoteBlock::kFlagBlindCopies);
    EXPECT_EQ(b.bytes[0], 1);
    EXPECT_EQ(b.bytes[1], 'P');
    EXPECT_EQ(b.bytes[2], 0xA2);
    // The cursor is stored low byte first and starts at an odd offset: 0x0203 becomes 03 in byte 3
    // and 02 in byte 4.
    EXPECT_EQ(b.bytes[3], 0x03);
    EXPECT_EQ(b.bytes[4], 0x02);
    EXPECT_EQ(b.bytes[5], 0xA5);
    EXPECT_EQ(b.bytes[7], 0xA7);
    EXPECT_EQ(b.flags(), 0xABAAA9A8u | 0x400u);
}

// Keeps copies of everything scan_note reports, for the tests to compare. The entries of data_at
// belong to attachments and those of offsets to records, index by index.
struct Loaded : NoteVisitor {
    NoteFileHeader header;
    std::vector<AttachmentHeader> attachments;
    std::vector<std::uint64_t> data_at;
    std::vector<Record> records;
    std::vector<std::uint64_t> offsets;
    void file_header(const NoteFileHeader& h) override { header = h; }
    // Here the offset is the place in the file where the attachment's data begins.
    void attachment(const AttachmentHeader& a, std::uint64_t at) override {
        attachments.push_back(a);
        data_at.push_back(at);
    }
    // Here the offset is where the record's data begins, counted as if there were no attachments.
    void record(const Record& r, std::uint64_t at) override {
        records.push_back(r);
        offsets.push_back(at);
    }
};

// held: the note read into memory first, as the translators read inputs.
Loaded scan(const std::string& dos_path, MessageStatus& status, bool held = false) {
    // The status belongs to the caller, so the stage can still be read after the scan has raised.
    File f = open_read(dos_path);
    if (held) hold_input(f);
    ReadCache cache;
    NoteReader reader(cache, f, status);
    Loaded loaded;
    scan_note(reader, loaded);
    cache.forget(f);
    return loaded;
}

// A note with the given attachment contents and three records.
void write_note(const std::string& dos_path, const std::vector<std::string>& attachments) {
    // The order of the calls is the order of the parts in the file; only the file header is
    // written twice, since its values are known at the end.
    MessageStatus status;
    File f = create_file(dos_path);
    NoteWriter w(f, status);
    // Takes up the header's six bytes for now; the seek back to 0 at the end replaces them.
    w.write_file_header(NoteFileHeader{});
    NoteFileHeader header;
    for (std::size_t i = 0; i < attachments.size(); ++i) {
        AttachmentHeader a;
        a.length = static_cast<std::uint32_t>(attachments[i].size());
        a.name = "FILE" + std::to_string(i) + ".TXT";
        a.time = dos::pack_time(1993, 1, 12, 14, 5, 0);
        w.write_attachment_header(a, 62);
        w.write_bytes(attachments[i].data(), attachments[i].size(), 76, false);
        // body_offset starts at 6 and grows by header and data: one attachment of five bytes gives
        // 6 + 34 + 5 = 45.
        header.body_offset += static_cast<std::uint32_t>(AttachmentHeader::kSize + a.length);
    }
    w.write_note_block(NoteBlock{});
    // Starts the count at 18, the file header plus the note block, which leaves the attachments
    // out of the body size.
    w.set_counter(NoteFileHeader::kSize + NoteBlock::kSize);
    Record r;
    r.header = make_record_header(1, 0x51, 10, 1);
    r.set_text("Joe");
    w.write_record(r);
    r.header.type = 12;
    // The header still has the length that "Joe" gave it; the record reads back with length 10, so
    // write_record goes by the data.
    r.data.clear();
    w.write_record(r);
    RecordHeader streamed = make_record_header(2, 0x91, 2, 11);
    // When a record is written in pieces its length must be announced beforehand: the header plus
    // exactly the four bytes that follow.
    streamed.length = RecordHeader::kSize + 4;
    w.write_header_alone(streamed);
    w.write_bytes("abc\0", 4, 26, true);
    w.write_end_word();
    // Read after the end word, so that the body size takes it in.
    header.body_size = w.counter();
    w.seek_to(0, 51);
    w.write_file_header(header);
    close_file(f);
}

TEST(NoteFile, WithoutAttachmentsTheBodyStartsAtSix) {
    ScratchDir dir;
    write_note(dir.dos("A.QBI"), {});
    MessageStatus status;
    Loaded n = scan(dir.dos("A.QBI"), status);
    EXPECT_EQ(n.header.body_offset, 6u);
    EXPECT_EQ(n.header.body_size, dir.read("A.QBI").size());
    ASSERT_EQ(n.records.size(), 3u);
    // The first record starts at 18 and its data at 28. "Joe" with its terminator ends at 32, so
    // after the next header the second offset is 42, and after an empty record and another header
    // the third is 52.
    EXPECT_EQ(n.offsets, (std::vector<std::uint64_t>{28, 42, 52}));  // first record at 18
    EXPECT_EQ(n.records[0].text(), "Joe");
    EXPECT_EQ(n.records[1].header.length, 10u);
    EXPECT_EQ(n.records[2].data, std::string("abc\0", 4));
}

TEST(NoteFile, AttachmentsLieBetweenTheHeaderAndTheBody) {
    ScratchDir dir;
    write_note(dir.dos("A.QBI"), {"12345", ""});
    MessageStatus status;
    Loaded n = scan(dir.dos("A.QBI"), status);
    EXPECT_EQ(n.header.body_offset, 6u + 34 + 5 + 34);
    // The body size is the file size without the attachment area; the file header is still
    // counted.
    EXPECT_EQ(n.header.body_size, dir.read("A.QBI").size() - (34 + 5 + 34));
    ASSERT_EQ(n.attachments.size(), 2u);
    EXPECT_EQ(n.attachments[0].name, "FILE0.TXT");
    EXPECT_EQ(n.attachments[0].length, 5u);
    EXPECT_EQ(n.attachments[0].time, dos::pack_time(1993, 1, 12, 14, 5, 0));
    // The first data lies behind 6 + 34 bytes. The second attachment is empty, so its data offset
    // 79 is also where the body starts.
    EXPECT_EQ(n.data_at, (std::vector<std::uint64_t>{40, 79}));
    EXPECT_EQ(n.offsets.front(), 28u);  // cursor offsets ignore the attachments
    EXPECT_EQ(dir.read("A.QBI").substr(40, 5), "12345");
}

TEST(NoteFile, EveryTruncationIsARunTimeErrorOfAReadingStage) {
    ScratchDir dir;
    write_note(dir.dos("A.QBI"), {"12345"});
    std::string whole = dir.read("A.QBI");
    for (bool held : {false, true}) {
        std::set<int> stages;
        // Cuts the file at each possible length, down to nothing and up to one byte short, so half
        // an end word has to fail as well.
        for (std::size_t n = 0; n < whole.size(); ++n) {
            dir.put("T.QBI", whole.substr(0, n));
            MessageStatus status;
            EXPECT_THROW(scan(dir.dos("T.QBI"), status, held), RunTimeError) << n;
            stages.insert(status.status);
        }
        // The cuts must between them reach all of the reading stages, with the same set whether
        // the note is held in memory or read through the cache.
        EXPECT_EQ(stages, (std::set<int>{34, 35, 36, 37, 38, 39})) << held;
        MessageStatus status;
        // The uncut file must still be read in both ways, with equal results.
        Loaded read = scan(dir.dos("A.QBI"), status, held),
               streamed = scan(dir.dos("A.QBI"), status);
        ASSERT_EQ(read.records.size(), 3u);
        EXPECT_EQ(read.offsets, streamed.offsets);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read.records[i].data, streamed.records[i].data) << i;
            EXPECT_EQ(read.records[i].header.type, streamed.records[i].header.type) << i;
        }
    }
}

TEST(NoteFile, LyingLengthsFailTheirStage) {
    ScratchDir dir;
    write_note(dir.dos("A.QBI"), {"12345"});
    const std::string whole = dir.read("A.QBI");
    // Header, one attachment of 34 + 5 bytes and the note block put the first record at 57.
    const std::size_t first_record = 6 + 34 + 5 + 12;
    // Each case overwrites one length or offset. The true body offset is 45, or 0x2D: 0x2E points
    // one byte past the end of the attachment, 0x2B two bytes before it, 0x07 leaves a single byte
    // for the attachment's header, and 0x02 lies inside the file header. A record length of 5 is
    // less than its own header, and 0xFFF0 runs past the end of the file.
    struct Case {
        const char* what;
        std::size_t offset;
        std::string bytes;
        int stage;
    } cases[] = {
        {"record length under 10", first_record, std::string("\x05\x00", 2), 38},
        {"record length past the end", first_record, std::string("\xF0\xFF", 2), 39},
        {"attachment past the file", 6, std::string("\xFF\xFF\xFF\x7F", 4), 36},
        {"attachment area short of the body", 2, std::string("\x2E\x00\x00\x00", 4), 36},
        {"attachment area past the body", 2, std::string("\x2B\x00\x00\x00", 4), 36},
        {"attachment area too short for a header", 2, std::string("\x07\x00\x00\x00", 4), 36},
        {"body offset inside the file header", 2, std::string("\x02\x00\x00\x00", 4), 36},
    };
    for (const Case& c : cases) {
        std::string bad = whole;
        // Replaces as many bytes as it inserts, so the parts behind the changed field keep their
        // places.
        bad.replace(c.offset, c.bytes.size(), c.bytes);
        dir.put("B.QBI", bad);
        for (bool held : {false, true}) {
            MessageStatus status;
            EXPECT_THROW(scan(dir.dos("B.QBI"), status, held), RunTimeError) << c.what;
            EXPECT_EQ(status.status, c.stage) << c.what << (held ? " held" : "");
        }
    }
}

// A template is taken apart only when a reader would read it all.
TEST(NoteTemplate, TakenApartAsAReaderReadsItOrNotAtAll) {
    ScratchDir dir;
    write_note(dir.dos("A.QBI"), {});
    const std::string whole = dir.read("A.QBI");
    MessageStatus status;
    Loaded read = scan(dir.dos("A.QBI"), status);
    // Bytes after the end word are ignored, so a template may be followed by other data.
    std::optional<NoteTemplate> t = take_apart_template(whole + "after the end word");
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->header.body_size, read.header.body_size);
    ASSERT_EQ(t->records.size(), read.records.size());
    for (std::size_t i = 0; i < read.records.size(); ++i) {
        EXPECT_EQ(t->records[i].header.length, read.records[i].header.length) << i;
        EXPECT_EQ(t->records[i].header.type, read.records[i].header.type) << i;
        EXPECT_EQ(t->records[i].data, read.records[i].data) << i;
    }
    // An incomplete template gives an empty optional and no exception; a caller has to test the
    // result before using it.
    for (std::size_t n = 0; n < whole.size(); ++n)
        EXPECT_FALSE(take_apart_template(whole.substr(0, n)).has_value()) << n;
    const std::size_t first_record = 6 + 12;
    // The same two record lengths that make the reader raise: one below the header size, one far
    // past the end.
    for (const std::string& lie : {std::string("\x05\x00", 2), std::string("\xF0\xFF", 2)}) {
        std::string bad = whole;
        bad.replace(first_record, 2, lie);
        EXPECT_FALSE(take_apart_template(bad).has_value());
    }
}

TEST(NoteNames, FirstLetterCarriesTheKind) {
    struct Case {
        int kind;
        // The letters of a kind lie eight apart, and their place in the alphabet, counted from A
        // as 0, leaves the kind when divided by 8: D, L and T are 3, 11 and 19, which all leave 3.
        std::string letters;
    } cases[] = {{3, "DLT"}, {5, "FNV"}, {2, "CKS"}, {4, "EMU"}};
    RandomGenerator gen;
    // A fixed seed makes the 200 draws the same in each run, so whether all three letters turn up
    // does not depend on luck.
    gen.set_seed(4711);
    for (const Case& c : cases) {
        std::set<char> seen;
        for (int i = 0; i < 200; ++i) {
            std::string name = make_note_name(c.kind, gen);
            ASSERT_EQ(name.size(), 12u);
            EXPECT_EQ(name.substr(8), ".QBI");
            seen.insert(name[0]);
            EXPECT_EQ(kind_of_note_name(name), c.kind);
            // The second and third letters come only from even places, such as A, C and E; the
            // five after them may be any capital.
            EXPECT_EQ((name[1] - 'A') % 2, 0) << name;
            EXPECT_EQ((name[2] - 'A') % 2, 0) << name;
            for (int k = 3; k < 8; ++k) EXPECT_TRUE(name[k] >= 'A' && name[k] <= 'Z') << name;
        }
        EXPECT_EQ(seen, std::set<char>(c.letters.begin(), c.letters.end()));
    }
}

// A large mailbox needs far more distinct names in one run than a 16-bit
// generator state could give (about 5,000).
TEST(NoteNames, OneRunGivesManyDistinctNames) {
    RandomGenerator gen;
    std::set<std::string> notes, messages;
    for (int i = 0; i < 20000; ++i) {
        notes.insert(make_note_name(kKindOrdinary, gen));
        messages.insert(make_message_name(gen));
    }
    // Allows ten repeats in 20000 draws, as random names may collide now and then.
    EXPECT_GE(notes.size(), 19990u);
    EXPECT_GE(messages.size(), 19990u);
    // Generators with the same seed must give the same sequence.
    RandomGenerator a, b;
    a.set_seed(7);
    b.set_seed(7);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(a.next(1000), b.next(1000));
}

TEST(NoteNames, KindFromTheMessageClass) {
    // The tests are in order of rank. Bit 0x10 gives the high kind even with 0x40 set and the
    // letter P; without it 0x40 makes a report, again in spite of P; only then does the letter P
    // count. What is left is ordinary.
    EXPECT_EQ(note_kind(0x1011, 'N'), kKindHigh);
    EXPECT_EQ(note_kind(0x1051, 'P'), kKindHigh);
    EXPECT_EQ(note_kind(0x1041, 'P'), kKindReport);
    EXPECT_EQ(note_kind(0x1001, 'P'), kKindPhone);
    EXPECT_EQ(note_kind(0x2001, 'S'), kKindOrdinary);
}

class RenameInto : public ::testing::Test {
  protected:
    // TAKEN.QBI already exists in the target directory, so a rename to that name is refused.
    void SetUp() override {
        std::filesystem::create_directory(dir_.host() + "/OUT");
        dir_.put("OUT/TAKEN.QBI", "x");
        temp_ = create_file(dir_.dos("INCOMING.TMP"));
        write_exact(temp_, "note", 4);
    }
    // Hands out the names in turn and goes on repeating the last one when the list is used up.
    // draws_ counts how often rename_into asked.
    std::string draw(std::vector<std::string> names) {
        return rename_into(temp_, dir_.dos("INCOMING.TMP"), dir_.dos("OUT"),
                           [this, names] { return names[std::min(draws_++, names.size() - 1)]; });
    }
    ScratchDir dir_;
    File temp_;
    std::size_t draws_ = 0;
};

TEST_F(RenameInto, ATakenNameIsDrawnAgain) {
    // The result is the bare name that was finally taken, without its directory.
    EXPECT_EQ(draw({"TAKEN.QBI", "TAKEN.QBI", "FREE.QBI"}), "FREE.QBI");
    EXPECT_EQ(draws_, 3u);
    EXPECT_EQ(dir_.read("OUT/FREE.QBI"), "note");
    EXPECT_EQ(dir_.read("OUT/TAKEN.QBI"), "x");
    EXPECT_FALSE(dir_.has("INCOMING.TMP"));
}

TEST_F(RenameInto, TheSixthRefusalIsRaised) {
    try {
        // With one name in the list each attempt meets the same refusal, so only the limit of six
        // ends the loop.
        draw({"TAKEN.QBI"});
        FAIL();
    } catch (const RunTimeError& e) {
        EXPECT_EQ(e.number(), kErrRenameRefused);
    }
    EXPECT_EQ(draws_, 6u);
    // The temporary file is still there after giving up, so its contents are not lost.
    EXPECT_TRUE(dir_.has("INCOMING.TMP"));
}

TEST_F(RenameInto, OtherFailuresAreNotRetried) {
    // The target directory does not exist. Another name would not help, so the error must come out
    // after a single draw.
    EXPECT_THROW(rename_into(temp_, dir_.dos("INCOMING.TMP"), dir_.dos("MISSING"),
                             [this] {
                                 ++draws_;
                                 return std::string("A.QBI");
                             }),
                 RunTimeError);
    EXPECT_EQ(draws_, 1u);
}

}  // namespace
}  // namespace qb::core
