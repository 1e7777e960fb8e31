// Message status, translation error numbers and the parsed header record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/errors.h"

namespace qb::core {

// Translation errors (the status byte after a broken rule; also the B-code).
namespace terr {
inline constexpr int kTagValue = 7;             // o-qb-tag value missing or outside 0..255
inline constexpr int kNoteFormClass = 17;       // note's form letter has no form class
inline constexpr int kFormTypeItems = 18;       // o-qb-formtype without first or second item
inline constexpr int kNotVersionLine = 20;      // first line is not an SMF version line
inline constexpr int kBadHeader = 21;           // header without name or colon, or empty value
inline constexpr int kEndOfFile = 22;           // the file ended while a line was expected
inline constexpr int kFieldRowOrder = 28;       // next field on an earlier row
inline constexpr int kFieldColumnOrder = 29;    // next field earlier on the same row
inline constexpr int kBadFormLetter = 31;       // bad form letter or width letter
inline constexpr int kImportanceItem = 32;      // Importance without a value item
inline constexpr int kCursorLast = 33;          // o-qb-cursor is the last header
inline constexpr int kBodyTooLarge = 41;        // body text passes 8192 bytes (outbound)
inline constexpr int kNoTo = 43;                // no To header
inline constexpr int kNoFrom = 44;              // no From, Sender or (forwarded) Re-sent-by
inline constexpr int kBadMonth = 46;            // month outside 1..12 (outbound)
inline constexpr int kAttachments = 47;         // attachment headers inconsistent
inline constexpr int kResentNoSemicolon = 49;   // Re-sent-by without ";"
inline constexpr int kNoTemplate = 54;          // no template for the class
inline constexpr int kTooManyAttachments = 55;  // more than 65 attachments (outbound)
inline constexpr int kAttachmentCounts = 56;    // attachment list lengths differ
inline constexpr int kNoteName = 57;            // note file name not 8 letters + extension
inline constexpr int kAttachmentNameEmpty = 59;
inline constexpr int kAttachmentNameEmpty2 = 60;
inline constexpr int kDividerName = 63;      // divider name not recognised
inline constexpr int kEditTooLong = 64;      // edit text longer than declared
inline constexpr int kChoiceCount = 65;      // fewer than two choices
inline constexpr int kChoiceText = 66;       // text not among the choices
inline constexpr int kHiddenTooLong = 69;    // hidden value too long
inline constexpr int kPositionItems = 70;    // position with fewer than two items
inline constexpr int kPositionZero = 71;     // zero row or column
inline constexpr int kNoRecipientsTo = 78;   // no To record (outbound)
inline constexpr int kForwardBuffer = 79;    // forwarded-parts buffer full (outbound)
inline constexpr int kMessageId = 80;        // Message-id unusable as conversation id
inline constexpr int kUnknownHeaderId = 81;  // header id not in the table
inline constexpr int kNoFromRecord = 84;     // no From (or Sender) record (outbound)
inline constexpr int kNoFormName = 86;       // no form-name record (outbound)
inline constexpr int kDelivery = 87;         // earlier delivery incomplete (outbound)
inline constexpr int kFieldWidth = 93;       // field beyond the note width
inline constexpr int kTagLast = 94;          // o-qb-tag is the last header
inline constexpr int kTagTarget = 95;        // o-qb-tag followed by an untaggable header
inline constexpr int kNoSendTo = 98;         // no recipient for Send-to (outbound)
inline constexpr int kOwnerUnknown = 99;  // note's owner has no entry in the user table (outbound)
}  // namespace terr

// Result code of a message whose translation ran out of pool.
inline constexpr int kResultPoolExhausted = 8;

// The status byte and status line byte of one translation. Every step that
// can fail first records its stage; a translation error overwrites it.
struct MessageStatus {
    std::uint8_t status = 0;
    std::uint8_t line = 0;  // low byte of the line number

    void stage(int number) { status = static_cast<std::uint8_t>(number); }
    // Records the error and its line, then raises it.
    [[noreturn]] void fail(int number, int line_number = 0);
    // Records what a caught raise says: a translation error's number and
    // line; a run-time error leaves the stage in place.
    void record(const Raised& raised);
    // Result code of a failed message: 8 for pool exhaustion, otherwise
    // the status byte after recording the raise.
    int result_code(const Raised& raised);
};

// Flags of a parsed header.
inline constexpr std::uint8_t kHdrCursor = 0x01;       // cursor target
inline constexpr std::uint8_t kHdrLastInBlock = 0x02;  // the blank line follows it
inline constexpr std::uint8_t kHdrResent = 0x04;       // belongs to an earlier delivery
inline constexpr std::uint8_t kHdrTagged = 0x08;       // tag holds a tag number
inline constexpr std::uint8_t kHdrCut = 0x10;          // value was cut at 2048 bytes

// Longest header kept (sum of the lengths of its lines).
inline constexpr std::size_t kMaxHeaderBytes = 2048;

// One header of a message, in a doubly linked list in file order. Lives in
// the work pool with its texts; both go when the pool is released.
struct ParsedHeader {
    ParsedHeader* next = nullptr;
    ParsedHeader* previous = nullptr;
    std::uint8_t line_count = 0;   // physical lines (first + continuations)
    std::uint8_t cls = 0;          // class bits of the row (0x02 unknown), + 0x40 carry
    std::uint8_t flags = 0;        // kHdr* bits
    std::uint8_t id = 0;           // header id, 0 when unknown
    std::uint8_t tag = 0;          // valid with kHdrTagged
    std::uint16_t first_line = 0;  // line number of the first line (version line = 1)
    std::string_view code;         // leading digits, possibly empty
    std::string_view name;         // as written
    std::string_view separator;    // white space, ":" and white space as written
    std::string_view value;        // first line's rest + continuations (no line ends)
    char read_code[4] = {};        // the row's read code ("" for unknown names)

    bool has_colon() const { return separator.find(':') != std::string_view::npos; }
};

class Pool;

// Builds a header record in the pool from its texts (for headers made up by
// a translator, such as a default body field). Class, read code and carry
// come from the header table as for a parsed line.
ParsedHeader* make_header(Pool& pool, std::string_view code, std::string_view name,
                          std::string_view separator, std::string_view value);

// The list of a message's headers.
struct HeaderList {
    ParsedHeader* first = nullptr;
    ParsedHeader* last = nullptr;
    std::size_t count = 0;

    void append(ParsedHeader* header);
};

}  // namespace qb::core
