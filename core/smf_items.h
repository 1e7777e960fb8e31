// Header values cut into items and address lists; numbers in texts.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::core {

// Items of a value: separated by commas outside ( ) [ ] { } < > and
// outside double quotes and apostrophes; trimmed of blanks and tabs; a
// quoted item loses its quotes. Items are slices of the value and stay
// valid as long as the value.
class ItemCursor {
  public:
    explicit ItemCursor(std::string_view value) : rest_(value) {}
    // The next item, none when the value is used up (blank text after the
    // last comma is no item).
    std::optional<std::string_view> next();

  private:
    std::string_view rest_;
    bool done_ = false;
};

std::optional<std::string_view> first_item(std::string_view value);
// Item index (0 = the first).
std::optional<std::string_view> item_at(std::string_view value, std::size_t index);
std::size_t item_count(std::string_view value);

// Optional blanks and tabs, optional "-", decimal digits up to the first
// other character; 0 without digits. Saturates instead of overflowing.
long parse_number(std::string_view text);

// The items of every Attachment header of an SMF text: the header lines
// after the version line (continuations joined, handling codes ignored),
// up to the blank line before the body.
std::vector<std::string> attachment_items(std::string_view smf);

// Longest address accepted (run-time error 33 from kMaxAddress on).
inline constexpr std::size_t kMaxAddress = 256;

// Takes the next address off the front of an address list: split at commas
// outside ( ) [ ] { } (nesting counted), leading blanks skipped, byte 0xD0
// dropped, bytes 0xD1..0xD5 made blanks. false when the list holds no more
// addresses. A closer without an opener, or the list ending inside
// brackets, raises run-time error 31; an address of 256 characters or more
// raises 33.
bool next_address(std::string_view& list, std::string& address);

}  // namespace qb::core
