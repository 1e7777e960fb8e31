// The header table and the fixed text tables of the translators.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qb::core {

// Class bits of a header.
inline constexpr std::uint8_t kClassVersion = 0x01;      // version names (first line only)
inline constexpr std::uint8_t kClassMcbType = 0x02;      // MCB-type, and any unknown name
inline constexpr std::uint8_t kClassKnown = 0x04;        // every other known header
inline constexpr std::uint8_t kClassPositioned = 0x08;   // form fields with row and column
inline constexpr std::uint8_t kClassCursorField = 0x10;  // form fields that can hold the cursor
inline constexpr std::uint8_t kClassCarry = 0x40;        // carried into the note (run time only)

// Header ids (1 to 37, table order).
namespace hid {
inline constexpr std::uint8_t kMcbType = 1;
inline constexpr std::uint8_t kQbHidden = 2;
inline constexpr std::uint8_t kQbAddr = 3;
inline constexpr std::uint8_t kQbNb = 4;
inline constexpr std::uint8_t kQbFormType = 5;
inline constexpr std::uint8_t kQbCursor = 6;
inline constexpr std::uint8_t kQbButtons = 7;
inline constexpr std::uint8_t kQbBody = 8;
inline constexpr std::uint8_t kQbText = 9;
inline constexpr std::uint8_t kQbEdit = 10;
inline constexpr std::uint8_t kQbPrompt = 11;
inline constexpr std::uint8_t kQbChoice = 12;
inline constexpr std::uint8_t kQbHeadDiv = 13;
inline constexpr std::uint8_t kQbFootDiv = 14;
inline constexpr std::uint8_t kQbAttachDir = 15;
inline constexpr std::uint8_t kAttachment = 16;
inline constexpr std::uint8_t kAttachmentName = 17;
inline constexpr std::uint8_t kImportance = 18;
inline constexpr std::uint8_t kMcbOptions = 19;
inline constexpr std::uint8_t kReSentBy = 20;
inline constexpr std::uint8_t kTo = 21;
inline constexpr std::uint8_t kFrom = 22;
inline constexpr std::uint8_t kCopiesTo = 23;
inline constexpr std::uint8_t kSubject = 24;
inline constexpr std::uint8_t kDate = 25;
inline constexpr std::uint8_t kMessageId = 26;
inline constexpr std::uint8_t kConversationId = 27;
inline constexpr std::uint8_t kSmf64 = 28;
inline constexpr std::uint8_t kSmf70 = 29;
inline constexpr std::uint8_t kSmf71 = 30;
inline constexpr std::uint8_t kBcc = 31;
inline constexpr std::uint8_t kSender = 32;
inline constexpr std::uint8_t kQbBcc = 33;
inline constexpr std::uint8_t kSendTo = 34;
inline constexpr std::uint8_t kDatePosted = 35;
inline constexpr std::uint8_t kAttachmentDate = 36;
inline constexpr std::uint8_t kQbTag = 37;
}  // namespace hid

inline constexpr std::size_t kHeaderRows = 37;

// One row of the table. Codes are three digits; a header without a write
// code has an empty one.
struct HeaderRow {
    std::string_view name;
    std::uint8_t id;
    std::uint8_t cls;
    std::string_view read_code;
    std::string_view write_code;
};

// The 37 rows in table order (rows()[i].id == i + 1).
const HeaderRow* header_rows();

struct HeaderKind {
    std::uint8_t id;   // 0 when the name is not in the table
    std::uint8_t cls;  // kClassMcbType for an unknown name
};

// By name, without regard to case.
HeaderKind find_header(std::string_view name);
// By id; an id that is not in the table raises translation error 81.
const HeaderRow& header_row(std::uint8_t id);

// Whether a header with this handling code carries into the note: the third
// digit of the code, or of the row's read code when the code is shorter;
// an unknown header (row nullptr) with a short code never carries.
bool carries(std::string_view code, const HeaderRow* row);

// Month name -> 1..12 (whole name, any case), 0 when none matches.
int month_number(std::string_view name);
// 1..12 -> "Jan".."Dec"; "" outside.
std::string_view month_name(int number);

inline constexpr std::uint16_t kFormClassA = 0x1000;  // I N P T
inline constexpr std::uint16_t kFormClassB = 0x2000;  // S X
// Form class of a form letter (lower case folded); 0 for an invalid letter.
std::uint16_t form_class(char letter);

// Notice texts placed into notes.
namespace notice {
inline constexpr int kIncomplete = 0;
inline constexpr int kTooManyAttachments = 1;
inline constexpr int kTooManyHeaders = 2;
inline constexpr int kHeadersTooLarge = 3;
inline constexpr int kTextTooLarge = 4;
inline constexpr int kTooManyLines = 5;
inline constexpr int kCompleteAttached = 6;
inline constexpr int kOriginalMessage = 7;
inline constexpr int kOriginalFile = 8;
inline constexpr int kDivider = 9;
inline constexpr int kUnableToTranslate = 10;
inline constexpr int kMessageFile = 11;
inline constexpr int kAttachPath = 12;
inline constexpr int kMayBeIncomplete = 13;
inline constexpr int kSystem = 14;
inline constexpr int kAddressee = 15;
}  // namespace notice
inline constexpr int kNoticeCount = 16;

// Notice text n ("" outside 0..15).
std::string_view notice_text(int n);
// Copies notice text n and a NUL into buf (cut to size - 1); returns its length.
std::size_t copy_notice(int n, char* buf, std::size_t size);

}  // namespace qb::core
