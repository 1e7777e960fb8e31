// Record types of notes and templates, and the bits of the 16-bit message
// class that selects a template: the vocabulary both translators share.
#pragma once
#include <cstdint>

namespace qb::core {

namespace rt {
inline constexpr std::uint8_t kAuthor = 1;
inline constexpr std::uint8_t kRecipients = 3;
inline constexpr std::uint8_t kCopiesAreaEmpty = 5;
inline constexpr std::uint8_t kSubject = 6;
inline constexpr std::uint8_t kFormName = 8;
inline constexpr std::uint8_t kDate = 9;
inline constexpr std::uint8_t kTextArea = 11;
inline constexpr std::uint8_t kEndOfForm = 12;
inline constexpr std::uint8_t kHeadDivider = 15;
inline constexpr std::uint8_t kFootDivider = 16;
inline constexpr std::uint8_t kAttachmentNames = 19;
inline constexpr std::uint8_t kCleared = 20;
inline constexpr std::uint8_t kForwardHistory = 28;  // marker of an earlier delivery
inline constexpr std::uint8_t kCopiesLabel = 30;
inline constexpr std::uint8_t kCopies = 31;
inline constexpr std::uint8_t kBlindLabel = 32;
inline constexpr std::uint8_t kBlindCopies = 33;
inline constexpr std::uint8_t kDeliveryRecipients = 34;
inline constexpr std::uint8_t kForwardRecipients = 35;
inline constexpr std::uint8_t kDeliverySender = 36;
inline constexpr std::uint8_t kCopiesArea = 37;
inline constexpr std::uint8_t kChoice = 40;
inline constexpr std::uint8_t kEdit = 41;
inline constexpr std::uint8_t kPrompt = 42;
inline constexpr std::uint8_t kText = 43;
inline constexpr std::uint8_t kHidden = 44;
inline constexpr std::uint8_t kOutgoingCopies = 45;
inline constexpr std::uint8_t kBlindCopiesOriginal = 46;  // blind copies of an outgoing note
inline constexpr std::uint8_t kEndOfForm2 = 47;
inline constexpr std::uint8_t kOldestSender = 48;  // also the sender of a forwarding note
inline constexpr std::uint8_t kOtherHeaders = 49;
inline constexpr std::uint8_t kConversation = 50;
inline constexpr std::uint8_t kAddressField = 51;
inline constexpr std::uint8_t kForwardLabel = 52;
inline constexpr std::uint8_t kFirstResender = 53;
inline constexpr std::uint8_t kFirstTag = 100;  // field codes from here on are tag numbers
}  // namespace rt

namespace cls {
inline constexpr std::uint16_t kAlways = 0x0001;
inline constexpr std::uint16_t kOptions = 0x0004;
inline constexpr std::uint16_t kAttachments = 0x0008;  // outbound: note flag 0x10
inline constexpr std::uint16_t kImportant = 0x0010;
inline constexpr std::uint16_t kForwarded = 0x0020;
inline constexpr std::uint16_t kReport = 0x0040;
}  // namespace cls

}  // namespace qb::core
