// The address book QBBOOK.TXT / QBBOOK.IDX as the translators read it:
// fixed-size index records sorted two ways into the texts, the two
// searches, and the display forms of an entry.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/files.h"

namespace qb::core {

inline constexpr std::string_view kBookTextName = "QBBOOK.TXT";
inline constexpr std::string_view kBookIndexName = "QBBOOK.IDX";

// Find results besides a record number.
inline constexpr int kNameNotFound = 0;
inline constexpr int kNotInBook = -2;

// Entry kinds.
inline constexpr char kKindGroup = 'G';
inline constexpr char kKindList = 'L';
inline constexpr char kKindRecipient = 'R';

// One index record (record 0 is the header and is not read as an entry).
struct BookEntry {
    static constexpr int kNameFields = 3;  // first, last, qualifier
    struct Field {
        std::uint8_t offset = 0;  // from base
        std::uint8_t length = 0;  // 0: the part is empty
    };
    std::uint32_t base = 0;
    std::int32_t extra = 0;         // < 0: group, -extra = member list in QBBOOK.IDX
    std::uint8_t extra_length = 0;  // not 0 (and no group): a list
    std::uint32_t address_position = 0;
    std::uint8_t address_length = 0;
    std::uint16_t name_order = 0;
    std::uint16_t address_order = 0;
    Field fields[kNameFields];
};

// Record size for F text fields per entry.
inline constexpr std::size_t book_record_size(unsigned fields) {
    return 6 * fields + 20;
}

class AddressBook {
  public:
    AddressBook() = default;
    AddressBook(const AddressBook&) = delete;
    AddressBook& operator=(const AddressBook&) = delete;

    // Reads both files, whole, from dir, or from dir + "\" + subdir when
    // subdir is not empty, and then the header. Raises the run-time error
    // of the failing open or read.
    void open(std::string_view dir, std::string_view subdir = {});
    void close();
    bool is_open() const { return open_; }

    int entry_count() const { return count_; }
    unsigned field_count() const { return fields_; }

    // Record 1 to N; the last one read is kept. A record outside the index
    // file raises run-time error 1.
    const BookEntry& entry(int record);

    // "G", "L" or "R"; kNotInBook counts as "R".
    char kind(int record);
    // Text field k (empty when absent or k >= F).
    std::string field_text(int record, int k);
    std::string display_name(int record);
    std::string address_text(int record);
    // Address text, blank, (display name without its " / " part); empty
    // when the entry has no address text.
    std::string address_form(int record);

    // Member list of a group record (none for other kinds).
    std::uint16_t member_count(int record);
    int member(int record, std::uint16_t i);

    // Record number, 0 (name not found, or unbalanced brackets) or
    // kNotInBook (address not found or not of an accepted kind).
    int find(std::string_view text, bool accept_any_kind);

    // What a search compares the key with, in comparison form: the
    // translators' display name or address form, or, for the administration
    // programs, the bare address text or the search name.
    enum class Probe { kDisplayName, kAddressForm, kAddressText, kSearchName };
    // Binary search in name or address order for the entry whose probe,
    // in comparison form, equals key (already in comparison form); 0 when none.
    int search(std::string_view key, bool by_address, Probe probe);
    // Field 0 and field 1 run together, then, with a third part, "/" (a
    // group, a list, an entry without extra text) or "@" and field 2.
    std::string search_name(int record);
    // Address text, blank, (display name), the qualifier kept when asked.
    std::string address_form(int record, bool with_qualifier);
    // Text of the entry's extra text (empty for groups and when it has none).
    std::string extra_text(int record);

  private:
    std::string read_text(std::uint64_t position, std::size_t length);
    int find_in_book(std::string_view text, bool accept_any_kind);
    int sorted_record(int i, bool by_address);
    std::string probe_text(int record, Probe probe);

    std::string text_;   // QBBOOK.TXT
    std::string index_;  // QBBOOK.IDX
    bool open_ = false;
    // find's answers while the book is open: a run meets the same few
    // senders and recipients again and again. Bounded; index: accept_any_kind.
    std::unordered_map<std::string, int> found_[2];
    int count_ = 0;
    unsigned fields_ = 0;
    int cached_record_ = -1;
    BookEntry cached_;
};

// The display name from its three parts: first and last joined by a blank,
// then " / " and the qualifier; in parentheses when it holds a comma.
std::string display_name_of(std::string_view first, std::string_view last,
                            std::string_view qualifier);
// The address form from the address text and the parts.
std::string address_form_of(std::string_view address, std::string_view first,
                            std::string_view last);

}  // namespace qb::core
