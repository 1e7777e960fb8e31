/*
 * Finds and reads address book entries by driving one core::AddressBook, so open has to come
 * first. Names and addresses to search for are brought into the comparison form here, and records
 * are then addressed by number. The lookups go through guarded, which hands back the callable's
 * result or throws a program error instead; members does its own catching because its failures
 * share one number.
 */
#include "admin/book_lookup.h"

#include "admin/program.h"
#include "core/address_text.h"
#include "core/errors.h"

namespace qb::admin {

std::string name_normal_form(std::string_view text) {
    return core::comparison_form(text);
}

// The reader raises the translators' run-time errors; here they are
// program errors with the same number.
template <class F>
auto BookLookup::guarded(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const core::RunTimeError& e) {
        program_error(e.number());
    }
}

void BookLookup::open(std::string_view directory) {
    guarded([&] {
        book_.open(directory);
        return 0;
    });
}

int BookLookup::find_by_address(std::string_view address) {
    return guarded([&] {
        return book_.search(name_normal_form(address), true,
                            core::AddressBook::Probe::kAddressText);
    });
}

int BookLookup::find_by_search_name(std::string_view name) {
    return guarded([&] {
        return book_.search(name_normal_form(name), false, core::AddressBook::Probe::kSearchName);
    });
}

std::string BookLookup::search_name(int record) {
    return guarded([&] { return book_.search_name(record); });
}

bool BookLookup::is_group(int record) {
    return guarded([&] { return book_.kind(record) == core::kKindGroup; });
}

std::vector<int> BookLookup::members(int record) {
    std::vector<int> out;
    try {
        const std::uint16_t count = book_.member_count(record);
        for (std::uint16_t i = 0; i < count; ++i) {
            const int member = book_.member(record, i);
            // Valid records run from 1 to entry_count(), so in a book of 40 entries a member 0 or
            // 41 is refused before it gets into the list.
            if (member < 1 || member > book_.entry_count()) program_error(kErrDiskRead);
            out.push_back(member);
        }
    } catch (const core::RunTimeError&) {
        program_error(kErrDiskRead);
    }
    return out;
}

BookLookupEntry BookLookup::read(int record) {
    return guarded([&] {
        BookLookupEntry e;
        e.display_name = book_.display_name(record);
        e.address_form = book_.address_form(record, true);
        bool group = book_.kind(record) == core::kKindGroup;
        // No extra text is read for a group, so the field stays empty and is_list is false.
        e.extra_text = group ? std::string() : book_.extra_text(record);
        e.is_list = !group;
        return e;
    });
}

}  // namespace qb::admin
