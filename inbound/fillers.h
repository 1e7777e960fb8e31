// The record fillers of a translated message and of an error note.
#pragma once
#include <string>
#include <string_view>

#include "core/note_types.h"
#include "inbound/note_build.h"

namespace qb::inbound {

// Record types of the template.
namespace rt = core::rt;

void fill_message_record(Builder& b, core::Record& record);
void fill_error_note_record(Builder& b, core::Record& record);

// An address list as the note shows it (through the address book).
std::string converted(Context& c, std::string_view list);
// The part of a Re-sent-by value before its last ";" (all of it without one).
std::string_view resender_part(std::string_view value);
// The note date text of a value's first item, else the current date and time.
std::string date_text_or_now(const Context& c, std::string_view value, bool has_value);

}  // namespace qb::inbound
