// The form area of a note (template record 11): the overflow notice with
// the message text, or one record per form-field header; and the forward
// history (template record 28 and its pattern).
#pragma once
#include "inbound/note_build.h"

namespace qb::inbound {

void fill_form_area(Builder& b, core::Record& record);
void fill_forward_history(Builder& b, core::Record& record);

}  // namespace qb::inbound
