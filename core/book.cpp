/*
 * Answers lookups in an address book whose two files open reads into memory. Fixed-size index
 * records point into the text file for names and addresses, and into the index itself for member
 * lists. A find tries the remembered answers first, then runs a binary search that turns a sorted
 * position into a record number, builds that record's probe text and compares it in comparison
 * form. Record data comes through entry, which keeps the last record decoded. Until open has run
 * the book counts no entries, so searches find nothing.
 */
#include "core/book.h"

#include <algorithm>
#include <cstring>

#include "core/address_text.h"
#include "core/errors.h"
#include "core/note.h"
#include "core/translator_cli.h"

namespace qb::core {
namespace {

constexpr std::size_t kHeaderBytes = 10;
// The entry bytes read: the fixed part and the three name fields.
constexpr std::size_t kEntryBytes = 20 + 6 * BookEntry::kNameFields;

BookEntry decode_entry(const unsigned char* p, unsigned fields) {
    BookEntry e;
    e.base = get_u32(p);
    e.extra = static_cast<std::int32_t>(get_u32(p + 5));
    e.extra_length = p[9];
    e.address_position = get_u32(p + 10);
    e.address_length = p[14];
    e.name_order = get_u16(p + 16);
    e.address_order = get_u16(p + 18);
    // Field k lies at 20 + 6k, so field 1 has its offset at byte 26 and its length at byte 27.
    // Fields the book does not have keep length 0 and read as empty.
    for (unsigned k = 0; k < std::min<unsigned>(fields, BookEntry::kNameFields); ++k) {
        e.fields[k].offset = p[20 + 6 * k];
        e.fields[k].length = p[21 + 6 * k];
    }
    return e;
}

// Position in QBBOOK.IDX of a group's member list.
std::uint64_t member_list_position(const BookEntry& e) {
    // Widened before the sign is turned, so that even the lowest 32-bit value can be negated
    // without overflow. An extra of -4096 gives position 4096.
    return static_cast<std::uint64_t>(-static_cast<std::int64_t>(e.extra));
}

// n bytes at a position of a file read whole; past its end raises 1, as a
// short read of the file would.
void read_at(const std::string& bytes, std::uint64_t position, void* buf, std::size_t n) {
    // The position is tested first, so the subtraction cannot wrap; position + n could overflow
    // for a large position.
    if (position > bytes.size() || bytes.size() - position < n) raise_run_time(kErrDosCall);
    if (n != 0) std::memcpy(buf, bytes.data() + position, n);
}

}  // namespace

std::string display_name_of(std::string_view first, std::string_view last,
                            std::string_view qualifier) {
    std::string name(first);
    if (!first.empty() && !last.empty()) name += ' ';
    name += last;
    if (!qualifier.empty()) {
        name += " / ";
        name += qualifier;
    }
    // The parentheses go round the whole name, qualifier included: "Sales" and "East, West" give
    // "(Sales East, West)".
    if (name.find(',') != std::string::npos) name = "(" + name + ")";
    return name;
}

std::string address_form_of(std::string_view address, std::string_view first,
                            std::string_view last) {
    if (address.empty()) return {};
    std::string name = display_name_of(first, last, {});
    std::string form(address);
    form += ' ';
    // A name that already starts with a parenthesis is not wrapped a second time. An empty name
    // still gets its pair, so the form then ends in " ()".
    if (!name.empty() && name.front() == '(') return form + name;
    return form + "(" + name + ")";
}

void AddressBook::open(std::string_view dir, std::string_view subdir) {
    close();
    std::string where = subdir.empty() ? std::string(dir) : join_path(dir, subdir);
    // Both files are read once, whole: lookups then cost no file call.
    text_ = read_whole_file(join_path(where, kBookTextName));
    index_ = read_whole_file(join_path(where, kBookIndexName));
    open_ = true;
    unsigned char header[kHeaderBytes];
    read_at(index_, 0, header, sizeof header);
    count_ = get_u16(header + 5);
    fields_ = header[9];
}

void AddressBook::close() {
    text_.clear();
    index_.clear();
    // Remembered answers and the cached record number belong to the book being closed; the next
    // book uses the same numbers for other entries.
    for (auto& answers : found_) answers.clear();
    open_ = false;
    count_ = 0;
    fields_ = 0;
    cached_record_ = -1;
}

// The reference points at the single cached record, so a call for another record overwrites what
// it shows. Copy what is needed across such a call.
const BookEntry& AddressBook::entry(int record) {
    if (record == cached_record_) return cached_;
    if (record < 1 || record > count_) raise_run_time(kErrDosCall);
    std::size_t size = book_record_size(fields_);
    unsigned char bytes[kEntryBytes] = {};
    // The header fills the place of record 0, so no 1 is subtracted. With 5 fields a record has 50
    // bytes: record 3 starts at 150 and its first 38 bytes are read. With fewer than 3 fields the
    // record is shorter than the buffer, and the rest stays zero.
    read_at(index_, static_cast<std::uint64_t>(record) * size, bytes, std::min(size, kEntryBytes));
    cached_ = decode_entry(bytes, fields_);
    cached_record_ = record;
    return cached_;
}

char AddressBook::kind(int record) {
    if (record <= 0) return kKindRecipient;
    const BookEntry& e = entry(record);
    // The sign is tested before the length, so a negative extra makes a group whatever
    // extra_length holds.
    if (e.extra < 0) return kKindGroup;
    if (e.extra_length != 0) return kKindList;
    return kKindRecipient;
}

std::string AddressBook::read_text(std::uint64_t position, std::size_t length) {
    std::string text(length, '\0');
    if (length != 0) read_at(text_, position, text.data(), length);
    return text;
}

std::string AddressBook::field_text(int record, int k) {
    if (k < 0 || k >= BookEntry::kNameFields || static_cast<unsigned>(k) >= fields_) return {};
    BookEntry::Field f = entry(record).fields[k];
    std::uint64_t base = entry(record).base;
    // Offsets count from the entry's base: base 1000, offset 12 and length 5 read bytes 1012 to
    // 1016 of the text file.
    return read_text(base + f.offset, f.length);
}

std::string AddressBook::display_name(int record) {
    return display_name_of(field_text(record, 0), field_text(record, 1), field_text(record, 2));
}

std::string AddressBook::address_text(int record) {
    const BookEntry& e = entry(record);
    return read_text(e.address_position, e.address_length);
}

std::string AddressBook::address_form(int record) {
    std::string address = address_text(record);
    if (address.empty()) return {};
    return address_form_of(address, field_text(record, 0), field_text(record, 1));
}

std::uint16_t AddressBook::member_count(int record) {
    if (kind(record) != kKindGroup) return 0;
    unsigned char bytes[2];
    read_at(index_, member_list_position(entry(record)), bytes, 2);
    return get_u16(bytes);
}

int AddressBook::member(int record, std::uint16_t i) {
    if (kind(record) != kKindGroup) raise_run_time(kErrDosCall);
    unsigned char bytes[2];
    // The list starts with its 2-byte count, then 2 bytes a member: in a list at 4096, member 3 is
    // at 4096 + 2 + 6 = 4104. The index i is not compared with the count here, so callers must
    // keep it below member_count.
    read_at(index_, member_list_position(entry(record)) + 2 + 2u * i, bytes, 2);
    return get_u16(bytes);
}

int AddressBook::sorted_record(int i, bool by_address) {
    // The sort orders are stored across the records: record i also carries the number of the entry
    // that stands i-th in each order. A name_order of 7 in record 1 means that record 7 comes
    // first by name, not that record 1 comes seventh.
    const BookEntry& e = entry(i);
    int record = by_address ? e.address_order : e.name_order;
    if (record < 1 || record > count_) raise_run_time(kErrDosCall);
    return record;
}

std::string AddressBook::probe_text(int record, Probe probe) {
    switch (probe) {
        case Probe::kDisplayName:
            return display_name(record);
        case Probe::kAddressForm:
            // The name in parentheses is dropped here just as find_in_book drops it from the text,
            // so both sides compare the bare address.
            return drop_parenthesised(address_form(record));
        case Probe::kAddressText:
            return address_text(record);
        case Probe::kSearchName:
            return search_name(record);
    }
    return {};
}

// The order chosen must be the one the index was sorted in for this probe, by comparison form, or
// the halving passes over entries that exist. Of several equal entries, the one a midpoint meets
// first is returned. With 5 entries the positions tried start at 3, then 1 or 4.
int AddressBook::search(std::string_view key, bool by_address, Probe probe) {
    int low = 1;
    int high = count_;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        int record = sorted_record(mid, by_address);
        int c = comparison_form(probe_text(record, probe)).compare(key);
        if (c == 0) return record;
        if (c < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return 0;
}

std::string AddressBook::search_name(int record) {
    std::string name = field_text(record, 0) + field_text(record, 1);
    std::string third = field_text(record, 2);
    if (third.empty()) return name;
    const BookEntry& e = entry(record);
    bool slash = kind(record) != kKindRecipient || e.extra_length == 0;
    return name + (slash ? "/" : "@") + third;
}

std::string AddressBook::address_form(int record, bool with_qualifier) {
    if (!with_qualifier) return address_form(record);
    std::string address = address_text(record);
    if (address.empty()) return {};
    std::string name =
        display_name_of(field_text(record, 0), field_text(record, 1), field_text(record, 2));
    if (!name.empty() && name.front() == '(') return address + " " + name;
    return address + " (" + name + ")";
}

std::string AddressBook::extra_text(int record) {
    const BookEntry& e = entry(record);
    if (e.extra < 0 || e.extra_length == 0) return {};
    return read_text(static_cast<std::uint64_t>(e.extra), e.extra_length);
}

int AddressBook::find(std::string_view text, bool accept_any_kind) {
    constexpr std::size_t kMaxAnswers = 4096;
    // The two settings have separate tables because one address can give a record number when
    // groups and lists are accepted and kNotInBook when they are not.
    auto& answers = found_[accept_any_kind ? 1 : 0];
    std::string key(text);
    if (auto it = answers.find(key); it != answers.end()) return it->second;
    const int record = find_in_book(text, accept_any_kind);
    // A full table is emptied in one go. Failed lookups are remembered too, but a lookup that
    // raises stores nothing.
    if (answers.size() >= kMaxAnswers) answers.clear();
    answers.emplace(std::move(key), record);
    return record;
}

int AddressBook::find_in_book(std::string_view text, bool accept_any_kind) {
    if (!brackets_balance(text)) return kNameNotFound;
    if (at_outside_brackets(text) != std::string_view::npos) {
        int record = search(comparison_form(drop_parenthesised(text)), true, Probe::kAddressForm);
        if (record <= 0) return kNotInBook;
        return accept_any_kind || kind(record) == kKindRecipient ? record : kNotInBook;
    }
    std::string name(text);
    // No "@" stood outside the brackets, so one found here is inside parentheses: "Sales East
    // (a@b)" is searched as SALESEAST. Other parenthesised parts stay in the name.
    if (at_outside_braces(name) != std::string::npos && name.find('(') != std::string::npos)
        name = drop_parenthesised(name);
    int record = search(comparison_form(name), false, Probe::kDisplayName);
    // A name may match an entry of whatever kind; accept_any_kind narrows address matches alone.
    return record > 0 ? record : kNameNotFound;
}

}  // namespace qb::core
