// The record fillers of a translated message and of an error note.
#pragma once
#include <string>
#include <string_view>

#include "inbound/note_build.h"

namespace qb::inbound {

// Record types of the template.
namespace rt {
inline constexpr std::uint8_t kCopiesAreaEmpty = 5;
inline constexpr std::uint8_t kAuthor = 1;
inline constexpr std::uint8_t kRecipients = 3;
inline constexpr std::uint8_t kSubject = 6;
inline constexpr std::uint8_t kFormName = 8;
inline constexpr std::uint8_t kDate = 9;
inline constexpr std::uint8_t kTextArea = 11;
inline constexpr std::uint8_t kAttachmentNames = 19;
inline constexpr std::uint8_t kCleared = 20;
inline constexpr std::uint8_t kForwardHistory = 28;
inline constexpr std::uint8_t kCopiesLabel = 30;
inline constexpr std::uint8_t kCopies = 31;
inline constexpr std::uint8_t kBlindLabel = 32;
inline constexpr std::uint8_t kBlindCopies = 33;
inline constexpr std::uint8_t kCopiesArea = 37;
inline constexpr std::uint8_t kBlindCopiesOriginal = 46;
inline constexpr std::uint8_t kOldestSender = 48;
inline constexpr std::uint8_t kOtherHeaders = 49;
inline constexpr std::uint8_t kConversation = 50;
inline constexpr std::uint8_t kForwardLabel = 52;
inline constexpr std::uint8_t kFirstResender = 53;
}  // namespace rt

void fill_message_record(Builder& b, core::Record& record);
void fill_error_note_record(Builder& b, core::Record& record);

// An address list as the note shows it (through the address book).
std::string converted(Context& c, std::string_view list);
// The part of a Re-sent-by value before its last ";" (all of it without one).
std::string_view resender_part(std::string_view value);
// The note date text of a value's first item, else the current date and time.
std::string date_text_or_now(const Context& c, std::string_view value, bool has_value);

}  // namespace qb::inbound
