/*
 * Builds one sorted list of users and groups with their short names, and tests it for clashes.
 * build_name_list runs its steps in a fixed order: users, groups, short names registered before,
 * defaults for users still without one, the sort, and last the services flags, which are matched
 * by the final short name. Until the sort, the keys and the named flags run beside the list by
 * index, so no earlier step may reorder it. find_duplicate compares neighbours and so needs the
 * sorted list.
 */
#include "mhscon/names.h"

#include <utility>

#include "admin/book_lookup.h"
#include "admin/paths.h"
#include "admin/program.h"
#include "admin/text.h"
#include "admin/user_table.h"

namespace qb::mhscon {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The parts join without a blank, so the key does not depend on where a name is split: Ann and Lee
// give the same key as an empty first name and AnnLee.
std::string normal_name(std::string_view first, std::string_view last) {
    return admin::name_normal_form(std::string(first) + std::string(last));
}

// Every record of an opened file through f; a stop of the reader is fatal.
template <class F>
void each_record(RecordReader& reader, F f) {
    // The same fields are refilled for each record, so f must copy what it wants to keep.
    RecordFields fields;
    for (;;) {
        RecordResult r = reader.next(fields);
        if (r == RecordResult::kEnd) break;
        if (r != RecordResult::kRecord) admin::fatal_keyed(record_stop_text(r));
        f(fields);
    }
    reader.close();
}

void add_users(NameList& list, std::string_view path) {
    RecordReader reader;
    if (reader.open(path) != dos::kOk)
        admin::fatal_keyed("No QBUSERS.TXT file found, program aborted");
    each_record(reader, [&](const RecordFields& f) {
        NameEntry e;
        e.first_name = f[0];
        e.last_name = f[1];
        e.object_id = object_id_of(f[2]);
        // Holds unless add_services finds the user's short name in the user table and sets the
        // flag from there.
        e.services = true;
        list.push_back(std::move(e));
    });
}

// Groups whose name is no name already in the list; each has its own short
// name from the start, empty or not.
void add_groups(NameList& list, std::vector<std::string>& normal, const NameSources& sources,
                std::string_view server_group_name) {
    GroupReader reader;
    if (reader.open(sources.groups) != dos::kOk && reader.open(sources.groups_other) != dos::kOk)
        return;
    for (std::string token; reader.next(token);) {
        auto [first, last] = split_group_name(token);
        if (last.empty()) continue;  // a bare "=" names nothing
        std::string key = normal_name(first, last);
        bool known = false;
        // The keys cover the users and the groups added so far, so a group defined twice enters
        // once.
        for (const auto& n : normal) known = known || n == key;
        if (known) continue;
        if (list.size() == kMaxNames)
            admin::fatal_keyed(record_stop_text(RecordResult::kTooManyRecords));
        NameEntry e;
        // Must come before the moves below, which give up first and last.
        e.short_name = group_short_name(first, server_group_name);
        e.first_name = std::move(first);
        e.last_name = std::move(last);
        list.push_back(std::move(e));
        normal.push_back(std::move(key));
    }
    reader.close();
}

// Short names registered before, for the first entry of the same name.
void add_registered(NameList& list, std::vector<bool>& named,
                    const std::vector<std::string>& normal, std::string_view path) {
    // No file means no earlier registration, which is no error. When several records carry one
    // name, the last sets the short name.
    RecordReader reader;
    if (reader.open(path) != dos::kOk) return;
    each_record(reader, [&](const RecordFields& f) {
        std::string key = normal_name(f[0], f[1]);
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (normal[i] != key) continue;
            // Text from the first blank on is dropped: JSMITH OLD gives JSMITH, and a leading
            // blank gives an empty name.
            std::string s = clean_short_name(f[2].substr(0, f[2].find(' ')));
            list[i].short_name = s;
            list[i].previous_short_name = s;
            // Set even for an empty short name, so build_name_list puts no default in its place.
            named[i] = true;
            break;
        }
    });
}

void add_services(NameList& list, std::string_view path) {
    admin::UserTableReader reader;
    if (reader.open(path) != dos::kOk) {
        // Without a user table every entry, groups included, gets the flag.
        for (auto& e : list) e.services = true;
        return;
    }
    for (admin::UserRecord r; reader.next(r);) {
        std::string s = admin::upper(r.short_name);
        for (auto& e : list)
            if (e.short_name == s) {
                e.services = r.services;
                break;
            }
    }
    admin::io_check(reader.error(), admin::IoCall::kRead);
    reader.close();
}

}  // namespace

bool is_short_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '$' || c == '#';
}

// The limit counts kept characters, so removed ones cost no room: O'Brien-Smith gives OBRIEN-S.
std::string clean_short_name(std::string_view text) {
    std::string out;
    for (char c : text) {
        c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (is_short_name_char(c) && out.size() < kShortNameRoom) out += c;
    }
    return out;
}

// The cut to 8 comes before the cleaning, so here a removed character does cost room: Mary
// O'Connell is cut to MO'Conne and ends as MOCONNE.
std::string default_short_name(std::string_view first, std::string_view last) {
    std::string s;
    if (last.empty())
        s = first.substr(0, kShortNameRoom);
    else if (!first.empty())
        s = std::string(1, first[0]) + std::string(last.substr(0, kShortNameRoom - 1));
    else
        s = last.substr(0, kShortNameRoom);
    return clean_short_name(s);
}

std::string group_short_name(std::string_view first, std::string_view server_group_name) {
    return clean_short_name(admin::upper(first) == "EVERYONE" ? server_group_name : first);
}

std::pair<std::string, std::string> split_group_name(std::string_view group_name) {
    std::string name;
    // A blank is kept only after a non-blank, so runs shrink to one and at most one is left at the
    // end for pop_back.
    for (char c : group_name)
        if (c != ' ' || (!name.empty() && name.back() != ' ')) name += c;
    if (!name.empty() && name.back() == ' ') name.pop_back();
    std::size_t blank = name.find(' ');
    if (blank == std::string::npos) return {std::string(), name};
    return {name.substr(0, blank), name.substr(blank + 1)};
}

// Short numbers are filled with zeros on the left: SYS:MAIL\1A3 is read as 000001A3, which is
// 0x1A3. Without a backslash the whole text is taken as the number.
std::uint32_t object_id_of(std::string_view mail_directory) {
    std::size_t slash = mail_directory.rfind('\\');
    std::string digits = admin::upper(admin::trim(
        slash == std::string_view::npos ? mail_directory : mail_directory.substr(slash + 1)));
    if (digits.empty()) return 0;
    if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
    std::uint32_t id = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        int d = hex_digit(digits[i]);
        if (d < 0) return 0;
        id = id << 4 | static_cast<std::uint32_t>(d);
    }
    for (std::size_t i = 8; i < digits.size(); ++i)
        if (hex_digit(digits[i]) < 0) return 0;
    return id;
}

void sort_by_short_name(NameList& list) {
    // The exchanges move keys and positions; the entries move once at the end.
    std::vector<std::string> keys;
    std::vector<std::size_t> order(list.size());
    keys.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        keys.push_back(admin::upper(list[i].short_name));
        order[i] = i;
    }
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        // Strictly less, so equal keys are never exchanged; besides keeping their order, this lets
        // the passes end.
        for (std::size_t i = 1; i < keys.size(); ++i)
            if (keys[i] < keys[i - 1]) {
                std::swap(keys[i], keys[i - 1]);
                std::swap(order[i], order[i - 1]);
                exchanged = true;
            }
    }
    NameList sorted;
    sorted.reserve(list.size());
    for (std::size_t i : order) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
}

NameList build_name_list(const NameSources& sources, std::string_view server_group_name) {
    NameList list;
    add_users(list, sources.qbusers);
    std::vector<std::string> normal;
    for (const auto& e : list) normal.push_back(normal_name(e.first_name, e.last_name));
    std::vector<bool> named(list.size(), false);
    add_groups(list, normal, sources, server_group_name);
    // Groups brought their own short names, so the places added for them become true; the users'
    // flags stay false.
    named.resize(list.size(), true);
    add_registered(list, named, normal, sources.mhsusers);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!named[i])
            list[i].short_name = default_short_name(list[i].first_name, list[i].last_name);
    sort_by_short_name(list);
    add_services(list, sources.user_table);
    return list;
}

NameList build_name_list(std::string_view server_group_name) {
    NameSources s{admin::resolve_name(kQbUsersName), std::string(kGroupsName),
                  std::string(kGroupsOtherName), std::string(kMhsUsersName),
                  std::string(admin::kUserTableName)};
    return build_name_list(s, server_group_name);
}

Duplicate find_duplicate(const NameList& list, std::string_view book_directory,
                         std::string_view host_name, std::string_view server_group_name) {
    admin::BookLookup book;
    book.open(book_directory);
    const std::string suffix = "/" + std::string(server_group_name);
    Duplicate found;
    for (std::size_t i = 0; i < list.size() && found.kind == DuplicateKind::kNone; ++i) {
        const NameEntry& e = list[i];
        // Equal names stand side by side after the sort, and the index reported is that of the
        // first of the pair. Two empty short names count as equal too.
        if (i + 1 < list.size() &&
            admin::upper(e.short_name) == admin::upper(list[i + 1].short_name)) {
            found = {DuplicateKind::kSameShortName, i};
            break;
        }
        int record = book.find_by_address(e.short_name + " @ " + std::string(host_name));
        if (record == 0) continue;
        std::string person = book.read(record).display_name;
        // A name without a server part is taken as one of this server group: with group HQ, Ann
        // Lee in the book is compared as Ann Lee/HQ, and so is the entry.
        if (person.find('/') == std::string::npos) person += suffix;
        if (admin::name_normal_form(person) !=
            admin::name_normal_form(e.first_name + " " + e.last_name + suffix))
            found = {DuplicateKind::kOtherPerson, i};
    }
    book.close();
    return found;
}

}  // namespace qb::mhscon
