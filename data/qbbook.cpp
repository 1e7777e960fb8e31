// qbbook: builds the address book QBBOOK.TXT / QBBOOK.IDX from a readable
// list, and reads a book back the way the translators do.
//
//   qbbook build SOURCE DIR          write DIR/QBBOOK.TXT and DIR/QBBOOK.IDX
//   qbbook print DIR                 every entry in name order
//   qbbook find DIR TEXT [any]       the result of a book search
//   qbbook convert DIR in|out LIST   an address list converted (inbound text,
//                                    or outbound addresses and the recipients)
//
// Source statements (see sample_book.txt), one entry each:
//   person first= last= qualifier= address=
//   group  first= last= qualifier= address= members="Name; Name"
//   list   first= last= qualifier= extra=
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/address_text.h"
#include "core/book.h"
#include "core/errors.h"
#include "core/note.h"
#include "data/source_text.h"

namespace qb::data {
namespace {

// Number of name parts per entry. It sets the record size and is stored in the index header, so
// changing it changes the file format.
constexpr unsigned kFields = 3;

// One source statement. Its record number is its position in the vector plus one, and members
// refers to those numbers, so the vector must not be reordered once parse_book has filled them in.
struct Entry {
    int line = 0;
    char kind = core::kKindRecipient;
    std::string parts[kFields];
    std::string address;
    std::string extra;
    // Display names as written in the source, turned into record numbers only after all entries
    // are read.
    std::vector<std::string> member_names;
    std::vector<int> members;  // record numbers

    std::string display() const { return core::display_name_of(parts[0], parts[1], parts[2]); }
    std::string address_form() const { return core::address_form_of(address, parts[0], parts[1]); }
};

std::vector<std::string> split_members(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The last piece has no ';' behind it, so end becomes size() and start then moves past it to
    // stop the loop. For "A; B" start goes 0, 2, 5 and the pieces are "A" and "B".
    while (start <= text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(start, end - start);
        // A piece of blanks only is erased whole here, since find_first_not_of gives npos. The
        // next line then computes npos + 1 = 0, which does no harm on an empty string, and the
        // piece is dropped.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
        if (!name.empty()) out.push_back(name);
        start = end + 1;
    }
    return out;
}

std::vector<Entry> parse_book(const std::vector<Statement>& source) {
    std::vector<Entry> entries;
    for (const Statement& st : source) {
        Entry e;
        e.line = st.line;
        const std::string& verb = st.verb();
        if (verb == "person")
            e.kind = core::kKindRecipient;
        else if (verb == "group")
            e.kind = core::kKindGroup;
        else if (verb == "list")
            e.kind = core::kKindList;
        else
            throw SourceError(st.line, "unknown statement: " + verb);
        e.parts[0] = st.get("first");
        e.parts[1] = st.get("last");
        e.parts[2] = st.get("qualifier");
        e.address = st.get("address");
        e.extra = st.get("extra");
        e.member_names = split_members(st.get("members"));
        if (e.kind == core::kKindList && e.extra.empty())
            throw SourceError(st.line, "a list needs extra text");
        // The index stores each length, and each part's offset within the name, in a single byte,
        // so the three parts are limited by their sum and not one by one.
        if (e.parts[0].size() + e.parts[1].size() + e.parts[2].size() > 255 ||
            e.address.size() > 255 || e.extra.size() > 255)
            throw SourceError(st.line, "text too long for the index");
        entries.push_back(std::move(e));
    }
    // Record numbers and the entry count take two bytes each in the index.
    if (entries.size() > 0xFFFF) throw std::runtime_error("too many entries");
    // Members are resolved in a second pass so that a group can name entries that come after it.
    // emplace keeps the first of several equal display names, so a member means the earliest such
    // entry.
    std::map<std::string, int> by_name;
    for (std::size_t i = 0; i < entries.size(); ++i)
        by_name.emplace(entries[i].display(), static_cast<int>(i + 1));
    for (Entry& e : entries) {
        for (const std::string& name : e.member_names) {
            // The match is exact, including case: a member must be written just as display() puts
            // the name together.
            auto it = by_name.find(name);
            if (it == by_name.end()) throw SourceError(e.line, "unknown member: " + name);
            e.members.push_back(it->second);
        }
    }
    return entries;
}

// Record numbers (from 1) in ascending order of a key.
std::vector<int> order_by(const std::vector<Entry>& entries, std::string (*key)(const Entry&)) {
    // Keys are computed once, before sorting, and looked up with a - 1 because record numbers
    // start at 1. The stable sort leaves entries with equal keys in record order, so the same
    // source gives the same index.
    std::vector<int> order(entries.size());
    std::iota(order.begin(), order.end(), 1);
    std::vector<std::string> keys;
    for (const Entry& e : entries) keys.push_back(key(e));
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return keys[a - 1] < keys[b - 1]; });
    return order;
}

std::string name_key(const Entry& e) {
    return core::comparison_form(e.display());
}
// Parenthesised text is dropped first and so has no influence on the address order.
std::string address_key(const Entry& e) {
    return core::comparison_form(core::drop_parenthesised(e.address_form()));
}

// Overwrites in place, so out must already reach at + bytes. At most 4 bytes can be asked for, the
// size of b.
void put(std::string& out, std::size_t at, std::uint32_t value, int bytes) {
    unsigned char b[4];
    core::put_u32(b, value);
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(b[i]);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream in a failed state that shows up here. Without the
    // flush, an error on the last buffered bytes would surface only in the destructor, where it is
    // lost.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// Record 0 of the index is the header, records 1 to n are the entries, and the groups' member
// lists follow. Both files are put together in memory, and each offset is taken from the current
// size just before the data is appended.
void build_book(const std::vector<Entry>& entries, const std::filesystem::path& dir) {
    const std::size_t record = core::book_record_size(kFields);
    const std::size_t n = entries.size();
    std::string text;
    // Zero filling matters: fields that an entry does not use, such as the address of one without
    // any, are left untouched and read as 0.
    std::string index((n + 1) * record, '\0');
    put(index, 5, static_cast<std::uint32_t>(n), 2);
    index[9] = static_cast<char>(kFields);
    std::vector<int> by_name = order_by(entries, name_key);
    std::vector<int> by_address = order_by(entries, address_key);
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        std::size_t at = (i + 1) * record;
        put(index, at, static_cast<std::uint32_t>(text.size()), 4);
        std::size_t offset = 0;
        for (unsigned k = 0; k < kFields; ++k) {
            // Offsets count from the start of the entry's name text. The parts ANN, LEE and an
            // empty one get offsets 0, 3, 6 and lengths 3, 3, 0, and the text line is ANNLEE.
            index[at + 20 + 6 * k] = static_cast<char>(offset);
            index[at + 21 + 6 * k] = static_cast<char>(e.parts[k].size());
            text += e.parts[k];
            offset += e.parts[k].size();
        }
        text += "\r\n";
        if (!e.address.empty()) {
            put(index, at + 10, static_cast<std::uint32_t>(text.size()), 4);
            index[at + 14] = static_cast<char>(e.address.size());
            text += e.address + "\r\n";
        }
        if (e.kind == core::kKindList) {
            // The field at + 5 depends on the kind: a positive offset into the text for a list, a
            // negative one into the index for a group, 0 for a person. A list's offset cannot be
            // 0, as its name line is already in text.
            put(index, at + 5, static_cast<std::uint32_t>(text.size()), 4);
            index[at + 9] = static_cast<char>(e.extra.size());
            text += e.extra + "\r\n";
        }
        // These two fields do not describe entry i. They say which record comes at place i + 1 in
        // name order and in address order, spreading both sorted tables over the records.
        put(index, at + 16, static_cast<std::uint32_t>(by_name[i]), 2);
        put(index, at + 18, static_cast<std::uint32_t>(by_address[i]), 2);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const Entry& e = entries[i];
        if (e.kind != core::kKindGroup) continue;
        std::size_t list = index.size();
        // The list's place in the index is stored negated: a list at byte 200 gives 0xFFFFFF38.
        // The header makes the index non-empty, so the value is always below zero.
        put(index, (i + 1) * record + 5,
            static_cast<std::uint32_t>(-static_cast<std::int64_t>(list)), 4);
        // Two bytes for the count and two per member, so three members take 8 bytes. A group
        // without members still gets its count of 0.
        index.append(2 + 2 * e.members.size(), '\0');
        put(index, list, static_cast<std::uint32_t>(e.members.size()), 2);
        for (std::size_t m = 0; m < e.members.size(); ++m)
            put(index, list + 2 + 2 * m, static_cast<std::uint32_t>(e.members[m]), 2);
    }
    std::filesystem::create_directories(dir);
    write_file(dir / "QBBOOK.TXT", text);
    write_file(dir / "QBBOOK.IDX", index);
}

void print_book(core::AddressBook& book) {
    for (int i = 1; i <= book.entry_count(); ++i) {
        // i is a place in the name order, and r is the record found there. The other calls all
        // want r.
        int r = book.entry(i).name_order;
        char kind = book.kind(r);
        std::printf("%c %-32s %s\n", kind, book.display_name(r).c_str(),
                    book.address_form(r).c_str());
        for (std::uint16_t m = 0; m < book.member_count(r); ++m) {
            int member = book.member(r, m);
            std::printf("    member %s\n", book.display_name(member).c_str());
        }
    }
}

int convert(core::AddressBook& book, const std::string& direction, const std::string& list) {
    core::AddressConverter converter(book);
    core::MessageStatus status;
    if (direction == "in") {
        std::printf("%s\n", converter.convert_inbound(list, status).c_str());
        return 0;
    }
    std::printf("%s\n", converter.convert_list(list, status).c_str());
    // The recipients are taken from the same converter after convert_list, one per call until it
    // returns false.
    std::string address;
    while (converter.next_recipient(address)) std::printf("  recipient %s\n", address.c_str());
    return 0;
}

int run(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "build" && argc == 4) {
        build_book(parse_book(read_source(argv[2])), argv[3]);
        return 0;
    }
    if ((verb == "print" && argc == 3) || (verb == "find" && (argc == 4 || argc == 5)) ||
        (verb == "convert" && argc == 5)) {
        core::AddressBook book;
        book.open(to_dos_path(argv[2]));
        if (verb == "print") print_book(book);
        if (verb == "convert") return convert(book, argv[3], argv[4]);
        if (verb == "find") {
            // Any fourth word other than "any" is accepted and acts as if it were absent.
            int r = book.find(argv[3], argc == 5 && std::string(argv[4]) == "any");
            // The result number is printed even when there is no entry to show. Name and address
            // follow only for a positive one, which is a record number.
            std::printf("%d", r);
            if (r > 0)
                std::printf(" %c %s | %s", book.kind(r), book.display_name(r).c_str(),
                            book.address_form(r).c_str());
            std::printf("\n");
        }
        return 0;
    }
    std::fprintf(stderr,
                 "usage: qbbook build SOURCE DIR | print DIR | find DIR TEXT [any] | convert DIR "
                 "in|out LIST\n");
    return 2;
}

}  // namespace
}  // namespace qb::data

int main(int argc, char** argv) {
    return qb::data::tool_main("qbbook", qb::data::run, argc, argv);
}
