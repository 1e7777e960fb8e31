// The administration programs' address book lookup: open, find by address,
// read one entry, close; on the translators' reader, with the name normal
// form and the qualifier kept in the address form.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/book.h"

namespace qb::admin {

// Upper case with blanks, quotes, parentheses, commas, hyphens and points
// removed: how person names and addresses are compared.
std::string name_normal_form(std::string_view text);

struct BookLookupEntry {
    std::string display_name;
    std::string address_form;  // empty when the entry has no address text
    std::string extra_text;
    bool is_list = false;  // false for groups
};

class BookLookup {
  public:
    // Opens QBBOOK.TXT and QBBOOK.IDX in directory; a file that cannot be
    // opened or read is a program error.
    void open(std::string_view directory);
    void close() { book_.close(); }
    int entry_count() const { return book_.entry_count(); }

    // Record number of the entry with this address text, 0 when none.
    int find_by_address(std::string_view address);
    BookLookupEntry read(int record);
    // The entry's search name (field 0 and 1, "/" or "@", field 2).
    std::string search_name(int record);
    // Record number of the entry with this search name, 0 when none.
    int find_by_search_name(std::string_view name);
    bool is_group(int record);
    // The member records of a group entry, read whole. A list that lies
    // outside QBBOOK.IDX, or names a record that is no entry, is a read
    // error (100), as a short read of the index would be.
    std::vector<int> members(int record);

  private:
    template <class F>
    auto guarded(F f) -> decltype(f());
    core::AddressBook book_;
};

}  // namespace qb::admin
