// Address lists: the tokenizer, address parsing and the workgroup order.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb::router {

struct MailAddress {
    std::string user;       // 1-8 characters when valid
    std::string workgroup;  // 1-8 characters when valid
    std::string text;       // the token as it stood
    bool invalid = true;
};

// Splits a header value into address (or file name) tokens.
class Tokenizer {
  public:
    // Cleans the value: line breaks go with the continuation's leading blank.
    explicit Tokenizer(std::string_view value);
    std::optional<std::string> next();

  private:
    std::string text_;
    std::size_t pos_ = 0;
};

MailAddress parse_address(std::string_view token);

// Inserts in front of the first entry whose workgroup is not below the new
// one (without regard to case), so equal workgroups read back in reverse.
void insert_by_workgroup(std::vector<MailAddress>& list, MailAddress address);

}  // namespace qb::router
