/*
 * Converts address lists to note text and back, and hands out the delivery addresses of a list one
 * at a time. Names are cut from the list, looked up in the book and put in the name table, which
 * marks those of the current list with a list number and a clock tick. Outbound lists are also
 * memoised with their lookup results and text, so a repeated list needs no new search. The walk is
 * a copy of the table's current names, taken by remember_walk, and next_recipient steps through
 * it. Everything kept between calls relies on the book staying unchanged.
 */
#include "core/address.h"

#include <algorithm>
#include <tuple>

#include "core/smf_items.h"

namespace qb::core {
namespace {

constexpr std::string_view kUnknown = "UNKNOWN";
constexpr std::string_view kUnknownAt = "UNKNOWN @";

std::string join(const std::vector<const NameTable::Name*>& names) {
    std::string out;
    for (const NameTable::Name* n : names) {
        if (!out.empty()) out += ", ";
        out += n->text;
    }
    return out;
}

// "@" followed only by blanks up to "(", "{" or the end becomes a blank.
std::string blank_lonely_at(std::string_view text) {
    std::string form(text);
    std::size_t at = form.find('@');
    if (at == std::string::npos) return form;
    std::size_t next = form.find_first_not_of(' ', at + 1);
    if (next == std::string::npos || form[next] == '(' || form[next] == '{') form[at] = ' ';
    return form;
}

// An inbound address without "@" before its first bracket gets one there.
std::string with_at_sign(std::string address) {
    std::size_t bracket = address.find_first_of("({");
    std::size_t at = address.find('@');
    // An "@" inside the bracket does not count: "Joe (a@b)" has its bracket at 4 and its "@" at 6,
    // and becomes "Joe @(a@b)". Without a bracket the "@" goes at the end.
    if (at == std::string::npos || (bracket != std::string::npos && at > bracket))
        address.insert(bracket == std::string::npos ? address.size() : bracket, 1, '@');
    return address;
}

}  // namespace

void NameTable::reset() {
    // Names carrying an older list number stop counting as used and may be dropped, but they stay
    // in the table to be found again.
    ++list_;
}

int NameTable::add_text(std::string_view text) {
    int record = book_.find(text, false);
    if (record > 0)
        add_record(record);
    else if (record == kNotInBook)
        add(text, kNotInBook);
    return record;
}

void NameTable::add_record(int record) {
    const EntryForms& f = name_forms(record);
    add_normalised(f.name, f.compare, record);
}

void NameTable::add(std::string_view text, int record) {
    constexpr std::size_t kMaxTexts = 4096;
    auto it = text_forms_.find(text);
    if (it == text_forms_.end()) {
        // Emptying the whole cache loses only work, since the table's names hold their own copies.
        // It happens before the emplace, so the iterator taken there stays valid.
        if (text_forms_.size() >= kMaxTexts) text_forms_.clear();
        std::string normalised = normalise_name(text);
        std::string compare = comparison_form(normalised);
        it = text_forms_.emplace(text, TextForms{std::move(normalised), std::move(compare)}).first;
    }
    add_normalised(it->second.normalised, it->second.compare, record);
}

void NameTable::add_normalised(std::string_view text, std::string_view compare, int record) {
    ++clock_;
    for (Name& n : names_) {
        // Only real records are compared by number: texts from outside the book share kNotInBook
        // and would otherwise all count as one name. A match keeps its old text, record and slot,
        // and only its stamps change, so adding A, B, A leaves the order B, A.
        if ((record > 0 && n.record == record) || n.compare == compare) {
            n.last_used = n.added = clock_;
            n.list = list_;
            return;
        }
    }
    make_room(text.size() + 1);
    Name name;
    name.text = text;
    name.compare = compare;
    name.record = record;
    name.last_used = name.added = clock_;
    name.list = list_;
    names_.push_back(std::move(name));
}

const std::string& NameTable::Name::sort_key(NameKey key) const {
    const auto k = static_cast<unsigned>(key);
    // The bit, not an empty string, tells whether a key was made, because a key may well be empty.
    // The key's value is also the index into keys, so NameKey has to stay within 0 to 2.
    if (!(keys_made & 1u << k)) {
        keys[k] = comparison_form(name_key(text, key));
        keys_made = static_cast<std::uint8_t>(keys_made | 1u << k);
    }
    return keys[k];
}

NameTable::EntryForms& NameTable::forms(int record) {
    if (record < 1 || record > book_.entry_count()) {
        // Every record outside the book shares this one object, so a result for such a record
        // lasts only until the next request for one. References into forms_ stay valid as the map
        // grows.
        stray_ = EntryForms();
        return stray_;
    }
    return forms_[record];
}

const NameTable::EntryForms& NameTable::address_forms(int record) {
    EntryForms& f = forms(record);
    if (!f.has_address) {
        f.address = book_.address_form(record);
        f.outbound = blank_lonely_at(f.address);
        f.member = normalise_name(f.address);
        // Set last, so that a book call that raises leaves the part unmade and the next request
        // tries again.
        f.has_address = true;
    }
    return f;
}

const NameTable::EntryForms& NameTable::name_forms(int record) {
    EntryForms& f = forms(record);
    if (!f.has_name) {
        std::string text =
            book_.kind(record) == kKindRecipient ? address_forms(record).address : "";
        // A recipient without address text falls back to its display name here, so a name in the
        // table is no proof of an address.
        if (text.empty()) text = book_.display_name(record);
        f.name = normalise_name(text);
        f.compare = comparison_form(f.name);
        f.has_name = true;
    }
    return f;
}

std::size_t NameTable::pool_bytes() const {
    std::size_t bytes = 0;
    for (const Name& n : names_) bytes += n.text.size() + 1;
    return bytes;
}

// Drops least recently used names until the table and the pool have room.
// Names of the list being built are never dropped: a long list keeps every
// recipient, the table growing past its size for it.
void NameTable::make_room(std::size_t text_bytes) {
    std::size_t bytes = pool_bytes();
    // With 2000 bytes in the pool, a name of 59 characters asks for 60; 2060 exceeds 2048, so
    // names go until at most 1988 bytes remain.
    while (names_.size() >= kMaxNames || bytes + text_bytes > kTextPool) {
        auto victim = names_.end();
        for (auto it = names_.begin(); it != names_.end(); ++it) {
            if (it->list == list_) continue;
            if (victim == names_.end() || it->last_used < victim->last_used) victim = it;
        }
        if (victim == names_.end()) return;
        bytes -= victim->text.size() + 1;
        // Erasing moves the later names, so pointers handed out by used() or used_sorted() do not
        // survive the adding of a name.
        names_.erase(victim);
    }
}

std::vector<const NameTable::Name*> NameTable::used() const {
    std::vector<const Name*> out;
    used(out);
    return out;
}

void NameTable::used(std::vector<const Name*>& out) const {
    out.clear();
    for (const Name& n : names_)
        if (n.list == list_) out.push_back(&n);
    std::sort(out.begin(), out.end(),
              [](const Name* a, const Name* b) { return a->added < b->added; });
}

// Ties of key and text stay in the order the names were added (each name
// was added at a clock tick of its own): a stable sort of used(), with no
// buffer of its own.
std::vector<const NameTable::Name*> NameTable::used_sorted(NameKey key) const {
    std::vector<const Name*> out;
    for (const Name& n : names_)
        if (n.list == list_) out.push_back(&n);
    std::sort(out.begin(), out.end(), [key](const Name* a, const Name* b) {
        // std::tie holds references, so sort_key has to return a stored string and not a
        // temporary.
        return std::tie(a->sort_key(key), a->compare, a->added) <
               std::tie(b->sort_key(key), b->compare, b->added);
    });
    return out;
}

std::string AddressConverter::convert_inbound(std::string_view list, MessageStatus& status) {
    status.stage(stage::kAddressConversion);
    table_.reset();
    std::string address;
    while (next_address(list, address)) {
        std::string text = with_at_sign(address);
        int record = book_.find(text, true);
        // Unlike add_text, this keeps every address without a record, whatever the search
        // answered. An unlisted "Bob" has become "Bob@" by now and is normalised to "Bob @".
        if (record > 0)
            table_.add_record(record);
        else
            table_.add(text, kNotInBook);
    }
    return join(table_.used_sorted(NameKey::kGiven));
}

// Each name is looked up and added as it is read, so that a list that
// fails part way has changed the table as far as it got. A list read
// before is added from what its reading found.
void AddressConverter::add_list(std::string_view list) {
    constexpr std::size_t kMaxLists = 1024;
    if (auto it = lists_.find(list); it != lists_.end()) {
        last_ = &it->second;
        add_listed_again();
        return;
    }
    // Cleared first, so that a failure part way does not leave last_ pointing at the list before.
    last_ = nullptr;
    // The loop hands list itself to next_address, so the full text is held apart as the key of the
    // memo.
    const std::string_view whole = list;
    listed_count_ = 0;
    for (;;) {
        // Slots are reused to save allocations. The one filled by the call that ends the loop is
        // never counted.
        if (listed_count_ == listed_.size()) listed_.emplace_back();
        Listed& l = listed_[listed_count_];
        if (!next_address(list, l.name)) break;
        ++listed_count_;
        l.record = table_.add_text(l.name);
        if (l.record == kNameNotFound) unfound_.push_back(l.name);
    }
    // Reached only once the list was read to its end, so a failed list is not memoised. Clearing
    // ends the life of texts returned earlier; last_ is null here and is set again below.
    if (lists_.size() >= kMaxLists) lists_.clear();
    ListMemo memo;
    memo.listed.assign(listed_.begin(),
                       listed_.begin() + static_cast<std::ptrdiff_t>(listed_count_));
    last_ = &lists_.emplace(whole, std::move(memo)).first->second;
}

// add_list's work for the list it read, from the answers it kept.
void AddressConverter::add_listed_again() {
    // Takes the same three ways as add_text and add_list, but from the kept record instead of a
    // new search.
    for (const Listed& l : last_->listed) {
        if (l.record > 0)
            table_.add_record(l.record);
        else if (l.record == kNotInBook)
            table_.add(l.name, kNotInBook);
        else
            unfound_.push_back(l.name);
    }
}

void AddressConverter::remember_walk() {
    // Text and record are copied because later conversions may move or drop the table's names
    // while the walk is still going on.
    table_.used(used_);
    walk_.resize(used_.size());
    for (std::size_t i = 0; i < used_.size(); ++i) {
        walk_[i].text = used_[i]->text;
        walk_[i].record = used_[i]->record;
    }
    walk_unfound_ = unfound_;
    walk_next_ = 0;
    group_ = 0;
    member_next_ = 0;
    delivered_few_ = 0;
    if (!delivered_.empty()) delivered_.clear();
}

std::vector<std::string> AddressConverter::unfound_recipients() {
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& name : walk_unfound_) {
        // Names are compared without case, blanks and some punctuation, so "J. Doe" and "j doe"
        // both become "JDOE" and the first spelling is returned.
        if (seen.insert(comparison_form(name)).second) out.push_back(outbound_address(name));
    }
    return out;
}

// A list of its own: no name counts as used before it.
void AddressConverter::read_new_list(std::string_view list, MessageStatus& status) {
    status.stage(stage::kAddressConversion);
    table_.reset();
    // Only the working list is cleared. The walk has its own copy in walk_unfound_, which
    // convert_text therefore leaves alone.
    unfound_.clear();
    add_list(list);
}

const std::string& AddressConverter::convert_list(std::string_view list, MessageStatus& status) {
    read_new_list(list, status);
    remember_walk();
    return list_text();
}

const std::string& AddressConverter::convert_text(std::string_view list, MessageStatus& status) {
    read_new_list(list, status);
    return list_text();
}

const std::string& AddressConverter::convert_further_list(std::string_view list,
                                                          MessageStatus& status) {
    status.stage(stage::kAddressConversion);
    // There is no reset before this, so the names join whichever list the table holds now. The
    // first list must have been converted just before, with no other conversion between.
    add_list(list);
    remember_walk();
    // The walk has to be taken before this reset, which drops the first list from the current
    // names. Afterwards the table's current list is the second one alone.
    table_.reset();
    add_listed_again();
    return list_text();
}

void AddressConverter::register_list(std::string_view list, MessageStatus& status) {
    read_new_list(list, status);
    remember_walk();
}

// The text of the list add_list read last.
const std::string& AddressConverter::list_text() {
    // Needs a list that add_list read to its end, as last_ is null otherwise. The text is made
    // once per memo and shared by later conversions of the same list.
    if (!last_->has_text) {
        last_->text = address_text();
        last_->has_text = true;
    }
    return last_->text;
}

std::string AddressConverter::address_text() {
    std::string out;
    // Works from the names as listed, not from the table, so order and repeats are kept and names
    // no search found appear too.
    const std::vector<Listed>& listed = last_->listed;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (i > 0) out += ", ";
        out += outbound_address(listed[i].name, listed[i].record);
    }
    return out;
}

std::string AddressConverter::outbound_address(std::string_view name) {
    return outbound_address(name, book_.find(name, false));
}

std::string AddressConverter::outbound_address(std::string_view name, int record) {
    if (record > 0) {
        const NameTable::EntryForms& f = table_.address_forms(record);
        // A record without address text goes on to the UNKNOWN form below, just like a name
        // outside the book.
        if (!f.address.empty()) return f.outbound;
    }
    // Not deliverable through the book: the local workgroup (taken from the
    // first entry's address) for a name, UNKNOWN for an address.
    std::string_view tail(kUnknown);
    bool by_name = at_outside_brackets(name) == std::string_view::npos;
    if (by_name && book_.entry_count() >= 1) {
        std::string_view first = table_.address_forms(1).address;
        std::size_t at = first.find('@');
        if (at != std::string_view::npos) tail = first.substr(at + 1);
    }
    // With a first entry "JOE @SALES (X)" the tail is cut to "SALES ", and BOB becomes "UNKNOWN
    // @SALES (BOB)". The address "a@b" keeps the default tail and becomes "UNKNOWN @UNKNOWN(a@b)".
    tail = tail.substr(0, tail.find_first_of("({"));
    std::string out;
    out.reserve(kUnknownAt.size() + tail.size() + name.size() + 2);
    out += kUnknownAt;
    out += tail;
    out += '(';
    out += name;
    out += ')';
    return out;
}

bool AddressConverter::next_recipient(std::string& address) {
    while (next_candidate(address)) {
        // A recipient named twice (directly and through a group) is sent one copy.
        if (first_delivery(address)) return true;
    }
    return false;
}

bool AddressConverter::first_delivery(std::string_view address) {
    comparison_form(address, form_);
    for (std::size_t i = 0; i < delivered_few_; ++i)
        if (delivered_first_[i] == form_) return false;
    // The hashed set is used only once these 16 places are full, so the 17th different address is
    // the first to go there. An address is new when neither holds it.
    if (delivered_few_ < kFewDelivered) {
        if (delivered_few_ == delivered_first_.size()) delivered_first_.emplace_back();
        delivered_first_[delivered_few_++] = form_;
        return true;
    }
    return delivered_.insert(form_).second;
}

bool AddressConverter::next_candidate(std::string& address) {
    for (;;) {
        // The position lives in members, so each call resumes inside the group where the last one
        // stopped. Zero can mean "no group" because only records above zero get here.
        if (group_ != 0) {
            while (member_next_ < member_count_) {
                int member = book_.member(group_, member_next_++);
                // Groups within a group are passed over here, which keeps the expansion to one
                // level.
                if (book_.kind(member) != kKindRecipient) continue;
                const NameTable::EntryForms& f = table_.address_forms(member);
                if (f.address.empty()) continue;
                address = f.member;
                return true;
            }
            group_ = 0;
        }
        if (walk_next_ >= walk_.size()) return false;
        const WalkName& name = walk_[walk_next_++];
        if (name.record <= 0) {
            address = name.text;
            return true;
        }
        char kind = book_.kind(name.record);
        if (kind == kKindGroup) {
            group_ = name.record;
            member_next_ = 0;
            member_count_ = book_.member_count(group_);
        } else if (kind == kKindRecipient && !table_.address_forms(name.record).address.empty()) {
            // The text is the address form only because the address was checked: without one, the
            // table would hold the display name. Other kinds of entry match no branch, and the
            // loop moves on to the next name.
            address = name.text;
            return true;
        }
    }
}

}  // namespace qb::core
