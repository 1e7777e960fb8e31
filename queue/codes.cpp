/*
 * Turns the number in a failed input's name back into words. One constant table pairs each number
 * with a text for the inbound and a text for the outbound translator; it is built and sorted once,
 * during static initialisation. b_code_of takes the number out of a file name, result_meaning
 * looks it up for the translator concerned, and result_codes hands out the whole table for
 * printing as a reference. Nothing changes the table afterwards, and its texts are string
 * literals, so views of them stay valid for the whole run.
 */
#include "queue/codes.h"

#include <algorithm>

#include "core/address.h"
#include "core/catalog.h"
#include "core/message.h"
#include "core/note.h"
#include "core/smf_reader.h"
#include "inbound/attachments.h"
#include "inbound/note_build.h"
#include "inbound/translate.h"
#include "outbound/indrop1.h"
#include "outbound/parcels.h"

namespace qb::queue {

namespace {

namespace cs = core::stage;
namespace is = inbound::stage;
namespace os = outbound::stage;
namespace te = core::terr;

// Where the two translators give one number to different steps, one entry
// holds both texts.
static_assert(is::kCreateNote == os::kOpenNote && is::kOpenCatalog == os::kOpenCatalog &&
              is::kOpenMessage == os::kCreateOutput);
// The same holds for attachments: their three entries below take the number from the inbound
// constant alone but carry the outbound text too. If a constant moved on one side only, the
// outbound text would sit under the wrong number, so the build stops here instead.
static_assert(is::kAttachmentOpen == os::kParcelOpen && is::kAttachmentRead == os::kParcelRead &&
              is::kAttachmentWrite == os::kParcelWrite);

// Numbers from the translators' own constants; a text for each translator
// that can end with the code.
const std::vector<ResultCode> kCodes = [] {
    // A number that both translators share can be one entry with two texts. Two entries may also
    // carry one number if they fill different columns, because result_meaning passes over an empty
    // text and searches on. Two texts in the same column under one number would leave the later
    // one out of result_meaning's reach.
    std::vector<ResultCode> c = {
        {cs::kWriteEndWord, "writing the note's end word", ""},
        {cs::kWriteRecordHeader, "writing a note record's header", ""},
        {cs::kWriteRecordData, "writing a note record's text", ""},
        {cs::kWriteHeaderAlone, "writing a note record's header", ""},
        {cs::kWriteNoteBlock, "writing the note block", ""},
        {cs::kWriteFileHeader, "writing the note's file header", ""},
        {te::kTagValue, "o-qb-tag value missing or outside 0..255", ""},
        {core::kResultPoolExhausted, "the message did not fit the work memory",
         "the note did not fit the work memory"},
        {is::kCreateNote, "creating a temporary note in RP beside the user directory",
         "opening the note"},
        {is::kOpenCatalog, "opening TEMPLATE.CAT in the program directory",
         "opening TEMPLATE.CAT in the program directory"},
        {is::kOpenMessage, "opening the message", "creating a temporary message in the send queue"},
        {te::kNoteFormClass, "", "the note's form letter has no form class"},
        {te::kFormTypeItems, "o-qb-formtype without its two items", ""},
        {cs::kReaderSetUp, "preparing to read the message", ""},
        {te::kNotVersionLine, "the first line is no SMF version line", ""},
        {te::kBadHeader, "a header without a name or colon, or with an empty value", ""},
        {te::kEndOfFile, "the message ended where a line was expected", ""},
        {cs::kLineReposition, "reading the message (repositioning after a line)", ""},
        {cs::kRememberPosition, "reading the message (a scan ahead)", ""},
        {cs::kRestorePosition, "reading the message (back from a scan ahead)", ""},
        {cs::kStreamText, "copying message text into the note", ""},
        {cs::kStreamNul, "copying message text into the note", ""},
        {te::kFieldRowOrder, "a form field on an earlier row than the one before", ""},
        {te::kFieldColumnOrder, "a form field left of the one before on its row", ""},
        {is::kFinish, "closing the finished note", ""},
        {te::kBadFormLetter, "a bad form letter or width letter in o-qb-formtype", ""},
        {te::kImportanceItem, "Importance without a value", ""},
        {te::kCursorLast, "o-qb-cursor is the last header", ""},
        {cs::kReadFileHeader, "reading the template (file header)",
         "reading the note (file header)"},
        {cs::kReadNoteBlock, "reading the template (note block)", "reading the note (note block)"},
        {cs::kReadAttachmentHeader, "reading the template (attachment header)",
         "reading the note (an attachment header)"},
        {cs::kReadRecordLength, "reading the template (a record's length)",
         "reading the note (a record's length)"},
        {cs::kReadRecordHeader, "reading the template (a record's header)",
         "reading the note (a record's header)"},
        {cs::kReadRecordData, "reading the template (a record's text)",
         "reading the note (a record's text)"},
        {cs::kSkip, "reading the template (skipping)", "reading the note (skipping)"},
        {te::kBodyTooLarge, "", "the body text passes 8192 bytes"},
        {te::kNoTo, "no To header", ""},
        {te::kNoFrom, "no From, Sender or Re-sent-by header", ""},
        {te::kBadMonth, "", "a date whose month is outside 1..12"},
        {te::kAttachments, "Attachment-name or Attachment-date without Attachment", ""},
        {te::kResentNoSemicolon, "Re-sent-by without \";\"", ""},
        {is::kTemplateRewind, "rewinding the template", ""},
        {is::kNoteRewind, "rewinding the note", ""},
        {cs::kTemplateReadIndex, "reading TEMPLATE.CAT's class index",
         "reading TEMPLATE.CAT's class index"},
        {cs::kTemplateSeek, "finding the template in TEMPLATE.CAT",
         "finding the template in TEMPLATE.CAT"},
        {te::kNoTemplate, "TEMPLATE.CAT has no template for the message's class",
         "TEMPLATE.CAT has no template for the note's class"},
        {te::kTooManyAttachments, "", "more than 65 attachments"},
        {te::kAttachmentCounts,
         "Attachment-name (or, with /7, Attachment-date) lists another "
         "number of items than Attachment",
         ""},
        {te::kNoteName, "", "the note's file name is not eight letters and an extension"},
        {te::kAttachmentNameEmpty, "an empty Attachment-name item", ""},
        {te::kAttachmentNameEmpty2, "an Attachment-name that leaves no stored name", ""},
        {is::kAttachmentHeaderBuild, "reading an attachment's length and date", ""},
        {is::kAttachmentHeaderWrite, "writing an attachment's entry into the note", ""},
        {te::kDividerName, "a divider header that is neither header nor footer", ""},
        {te::kEditTooLong, "o-qb-edit text longer than its declared length", ""},
        {te::kChoiceCount, "o-qb-choice with fewer than two choices", ""},
        {te::kChoiceText, "o-qb-choice text that is none of the choices", ""},
        {is::kStreamedLengthSeek, "finishing a long note record (seek)", ""},
        {is::kStreamedLengthWrite, "finishing a long note record (write)", ""},
        {te::kHiddenTooLong, "o-qb-hidden value longer than 8 characters", ""},
        {te::kPositionItems, "a form field position with fewer than two items", ""},
        {te::kPositionZero, "a form field at row or column 0", ""},
        {core::stage::kAddressConversion, "converting addresses with the address book",
         "converting addresses with the address book"},
        {is::kAttachmentOpen, "opening an attachment file in IPARCEL (missing?)",
         "creating an attachment file in PARCEL"},
        {is::kAttachmentRead, "reading an attachment file", "reading an attachment from the note"},
        {is::kAttachmentWrite, "writing an attachment into the note",
         "writing an attachment file into PARCEL"},
        {te::kNoRecipientsTo, "", "no To record"},
        {te::kForwardBuffer, "", "the forwarded parts pass 4096 bytes"},
        {te::kMessageId, "a Message-id unusable as conversation id", ""},
        {te::kUnknownHeaderId, "a header id outside the header table",
         "a header id outside the header table"},
        {cs::kLineRead, "reading a line of the message", ""},
        {te::kNoFromRecord, "", "no From (or Sender) record"},
        {te::kNoFormName, "", "no form-name record"},
        {te::kDelivery, "", "an earlier delivery in the note is incomplete"},
        {os::kFinish, "", "closing and naming the finished message"},
        {te::kFieldWidth, "a form field beyond the note's width", ""},
        {te::kTagLast, "o-qb-tag is the last header", ""},
        {te::kTagTarget, "o-qb-tag before a header that cannot be tagged", ""},
        {te::kNoSendTo, "", "no recipient at all for the envelope (Send-to)"},
        {te::kOwnerUnknown, "",
         "the note's file owner has no entry in the gateway's user table (QBNETDIR.TAB)"},
    };
    // Sorting here lets the entries above stand in any order while result_codes still lists them
    // by number. The stable sort keeps entries of equal number in the order written, so it is
    // settled which of them result_meaning meets first.
    std::stable_sort(c.begin(), c.end(),
                     [](const ResultCode& a, const ResultCode& b) { return a.number < b.number; });
    return c;
}();

// Gives 0..15, or -1 for any other character, so that the caller can tell a bad character from the
// digit 0. Both cases of a letter count alike: 'b' and 'B' give 11, while 'G' gives -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Hands out the table itself, not a copy. It is filled during static initialisation, so a static
// initialiser in another source file must not count on finding it ready.
const std::vector<ResultCode>& result_codes() {
    return kCodes;
}

// Walks the table from the start and does not stop at the first entry with the right number, only
// at the first whose text for this translator is filled. An empty result therefore covers two
// cases: a number the table lacks, and one that only the other translator gives. Callers must
// supply their own wording for both.
std::string_view result_meaning(Translator t, int number) {
    for (const ResultCode& c : kCodes) {
        if (c.number != number) continue;
        const std::string_view text = t == Translator::kInbound ? c.inbound : c.outbound;
        if (!text.empty()) return text;
    }
    return {};
}

// Looks only at the last extension: "ABCDEFGH.B1F" gives 1 * 16 + 15 = 31. The spelling alone
// decides, so "X.BAD" also reads as a code, 0xAD or 173; a caller for whom .bad means something
// else has to test for that first.
std::optional<int> b_code_of(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    // A distance of 4 from the dot to the end means the dot and exactly three characters. This
    // check must come first, because it keeps the reads at dot + 1 to dot + 3 inside the name.
    if (dot == std::string_view::npos || file_name.size() - dot != 4) return std::nullopt;
    if (file_name[dot + 1] != 'B' && file_name[dot + 1] != 'b') return std::nullopt;
    const int high = hex_digit(file_name[dot + 2]), low = hex_digit(file_name[dot + 3]);
    if (high < 0 || low < 0) return std::nullopt;
    // Both digits are 0..15 here, so the result is always within 0..255.
    return high * 16 + low;
}

}  // namespace qb::queue
