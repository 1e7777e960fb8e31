// What the result code in a failed input's ".Bxx" name means, for each
// translator: the broken rule, or the step that was running.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

namespace qb::queue {

enum class Translator { kInbound, kOutbound };  // INDROP2 (mailboxes), INDROP1 (RP)

struct ResultCode {
    int number;
    std::string_view inbound;   // empty: INDROP2 never ends with it
    std::string_view outbound;  // empty: INDROP1 never ends with it
};

// Every result code either translator gives a failed input, by number.
const std::vector<ResultCode>& result_codes();
// The meaning of a code for one translator ("" when it gives no such code).
std::string_view result_meaning(Translator t, int number);
// The code in a ".Bxx" name (two hex digits, any case), or none.
std::optional<int> b_code_of(std::string_view file_name);

}  // namespace qb::queue
