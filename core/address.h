// Address conversion through the book: the name table (a most-recently-used
// set of names with three sort keys) and the conversions of whole address
// lists into note text (inbound) and into SMF addresses (outbound).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/address_text.h"
#include "core/book.h"
#include "core/message.h"

namespace qb::core {

namespace stage {
inline constexpr int kAddressConversion = 73;
}  // namespace stage

// A map keyed by text that is looked up by any string_view.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
template <class T>
using TextMap = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

class NameTable {
  public:
    static constexpr std::size_t kMaxNames = 100;
    static constexpr std::size_t kTextPool = 2048;

    struct Name {
        std::string text;     // normalised
        std::string compare;  // comparison form of text
        int record = kNotInBook;
        std::uint64_t last_used = 0;  // larger is more recent
        std::uint64_t list = 0;       // list the name was last used in
        std::uint64_t added = 0;      // order within that list
        // Sort keys of text in comparison form, each made when first asked for.
        mutable std::string keys[3];
        mutable std::uint8_t keys_made = 0;  // a bit per key
        const std::string& sort_key(NameKey key) const;
    };

    // What the conversions make of a book entry, each part made when first
    // asked for and kept: the book does not change while it is open, as the
    // table's record numbers already assume.
    struct EntryForms {
        bool has_address = false;
        std::string address;   // the book's address form ("" without address text)
        std::string outbound;  // address with a lonely "@" blanked
        std::string member;    // address normalised, as a group member is delivered
        bool has_name = false;
        std::string name;     // normalised: the address form of "R", else the display name
        std::string compare;  // comparison form of name
    };

    explicit NameTable(AddressBook& book) : book_(book) {}

    // Starts a new list: no name counts as used.
    void reset();
    // Adds a text after a Find that accepts only ordinary entries: a record
    // makes it a book name, kNotInBook keeps the text, 0 leaves it out.
    // Returns the Find's result.
    int add_text(std::string_view text);
    // Adds a book record (its address form for "R", else its display name).
    void add_record(int record);
    // Adds a text as it is (normalised), kept with the record it came from.
    // A name already in the table (same comparison form or same record)
    // moves to the front instead.
    void add(std::string_view text, int record);

    // The names used in the current list, in the order they were added (a
    // name added twice at its later place).
    std::vector<const Name*> used() const;
    void used(std::vector<const Name*>& out) const;
    // The same, in ascending order of a key (ties by the whole text).
    std::vector<const Name*> used_sorted(NameKey key) const;
    std::size_t size() const { return names_.size(); }

    // The address parts of a record's forms; a record the book cannot read
    // raises as the book does.
    const EntryForms& address_forms(int record);

  private:
    void add_normalised(std::string_view text, std::string_view compare, int record);
    const EntryForms& name_forms(int record);
    EntryForms& forms(int record);
    void make_room(std::size_t text_bytes);
    std::size_t pool_bytes() const;

    // Text to its normalised and comparison forms: a run meets the same
    // few addresses again and again. Bounded.
    struct TextForms {
        std::string normalised;
        std::string compare;
    };

    AddressBook& book_;
    std::vector<Name> names_;
    std::uint64_t clock_ = 0;
    std::uint64_t list_ = 1;
    TextMap<TextForms> text_forms_;
    std::unordered_map<int, EntryForms> forms_;  // by record, as the run meets them
    EntryForms stray_;                           // for a record outside the book, never kept
};

// A name of a walk list (for next recipient).
struct WalkName {
    std::string text;
    int record = kNotInBook;
};

class AddressConverter {
  public:
    explicit AddressConverter(AddressBook& book) : book_(book), table_(book) {}

    // An SMF address list into note text: display names of book entries,
    // other addresses as written (normalised), each once, in order of their
    // given names, joined by ", ".
    std::string convert_inbound(std::string_view list, MessageStatus& status);

    // Note names into SMF addresses, and the walk list for next_recipient.
    // The text is the converter's, valid until its next conversion.
    const std::string& convert_list(std::string_view list, MessageStatus& status);
    // The same text, the walk list left as it was: for lists whose
    // recipients no walk asks for.
    const std::string& convert_text(std::string_view list, MessageStatus& status);
    // A second list of the same message: the walk covers both lists, the
    // text only this one.
    const std::string& convert_further_list(std::string_view list, MessageStatus& status);
    void register_list(std::string_view list, MessageStatus& status);

    // The next delivery address of the walk list: texts as they are, book
    // recipients by address form, groups expanded one level to their
    // ordinary members; lists skipped; each address once. False at the end.
    bool next_recipient(std::string& address);
    // The names of the walk lists that no search finds, as outbound
    // addresses (each once). They are no delivery address, but they go on
    // so that the router fails them and the sender learns of each.
    std::vector<std::string> unfound_recipients();

    // The SMF address of one note name (address text of a list, step by step).
    std::string outbound_address(std::string_view name);

    NameTable& table() { return table_; }

  private:
    // A name of the list read last, with what the book's Find made of it.
    struct Listed {
        std::string name;
        int record = kNameNotFound;
    };

    // What a list read once makes of its names, and its SMF text once
    // asked for: both depend on the list and the book alone.
    struct ListMemo {
        std::vector<Listed> listed;
        bool has_text = false;
        std::string text;
    };

    void read_new_list(std::string_view list, MessageStatus& status);
    void add_list(std::string_view list);
    void add_listed_again();
    void remember_walk();
    std::string address_text();
    const std::string& list_text();
    std::string outbound_address(std::string_view name, int record);
    bool next_candidate(std::string& address);

    AddressBook& book_;
    NameTable table_;
    std::vector<Listed> listed_;  // reused: only the first listed_count_ count
    std::size_t listed_count_ = 0;
    std::vector<const NameTable::Name*> used_;  // reused by remember_walk
    TextMap<ListMemo> lists_;                   // bounded
    ListMemo* last_ = nullptr;                  // the list add_list read last
    std::vector<WalkName> walk_;
    std::vector<std::string> unfound_;       // of the lists being added
    std::vector<std::string> walk_unfound_;  // of the walk list
    std::size_t walk_next_ = 0;
    int group_ = 0;  // group being expanded, 0 when none
    std::uint16_t member_next_ = 0;
    std::uint16_t member_count_ = 0;
    bool first_delivery(std::string_view address);
    // Comparison forms handed out: the first few looked through in turn
    // (reused, only delivered_few_ count), any further ones hashed.
    static constexpr std::size_t kFewDelivered = 16;
    std::vector<std::string> delivered_first_;
    std::size_t delivered_few_ = 0;
    std::unordered_set<std::string> delivered_;
    std::string form_;  // scratch for a comparison form
};

}  // namespace qb::core
