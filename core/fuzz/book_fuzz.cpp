// Any bytes as an address book: a 16-bit length, that many bytes of
// QBBOOK.IDX, the rest QBBOOK.TXT. Every entry shown, both searches, and
// both directions of list conversion with the recipient walk.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/address.h"
#include "core/book.h"
#include "core/errors.h"
#include "core/fuzz/fuzz_file.h"

using namespace qb::core;

namespace {

// A false condition traps and ends the process on the spot. No exception is thrown, so the catch
// around the book calls cannot hide a broken invariant.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Cuts the file name from the default scratch path: "C:/tmp/qbfuzz.12/MSG" gives
// "C:/tmp/qbfuzz.12", where both book files go.
std::string scratch_dir() {
    std::string p = fuzzing::scratch_dos_path();
    return p.substr(0, p.rfind('/'));
}

// The path is in DOS form, so + 2 steps over the drive "C:" for fopen. An empty part still makes
// an empty file.
void put(const std::string& dos_path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(dos_path.c_str() + 2, "wb");
    if (f == nullptr) __builtin_trap();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
    std::fclose(f);
}

// Rows count from 1 and members from 0. The caps of 24 rows and 16 members keep an input that
// claims huge counts quick to run.
void use_book(AddressBook& book, std::string_view text) {
    int shown = book.entry_count() < 24 ? book.entry_count() : 24;
    for (int r = 1; r <= shown; ++r) {
        book.display_name(r);
        book.address_form(r);
        std::uint16_t members = book.member_count(r);
        for (std::uint16_t m = 0; m < members && m < 16; ++m) book.member(r, m);
    }
    int found = book.find(text, true);
    // A search may answer only one of the two constants or a row that exists.
    check(found == kNameNotFound || found == kNotInBook ||
          (found >= 1 && found <= book.entry_count()));
    MessageStatus status;
    AddressConverter conv(book);
    conv.convert_inbound(text, status);
    conv.convert_list(text, status);
    conv.convert_further_list("A, B @ C", status);
    std::string address;
    // Bounds the walk: the 70000th recipient traps, so a converter that never runs dry shows up as
    // a crash.
    int walked = 0;
    while (conv.next_recipient(address)) check(++walked < 70000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Low byte first: 05 01 gives 0x0105, 261 bytes of index.
    std::size_t index_size = data[0] | data[1] << 8;
    data += 2;
    size -= 2;
    // A length beyond the input gives everything to the index and leaves the text file empty.
    if (index_size > size) index_size = size;
    std::string dir = scratch_dir();
    put(dir + "/QBBOOK.IDX", data, index_size);
    put(dir + "/QBBOOK.TXT", data + index_size, size - index_size);
    // A list to convert: the text's first bytes.
    std::string_view text(reinterpret_cast<const char*>(data + index_size),
                          size - index_size < 40 ? size - index_size : 40);
    // Declared outside the try, so that close runs after a raised error too.
    AddressBook book;
    try {
        book.open(dir);
        use_book(book, text);
    } catch (const RunTimeError&) {
    }
    book.close();
    return 0;
}
