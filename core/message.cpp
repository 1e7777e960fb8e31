/*
 * Turns failures into the status and line bytes of a translation, and builds header records with
 * their list. A step's stage sits in the status byte until fail or record overwrites it with a
 * translation error, and result_code reads it out at the end.
 */
#include "core/message.h"

#include <cstring>

#include "core/header_table.h"
#include "core/pool.h"

namespace qb::core {

void MessageStatus::fail(int number, int line_number) {
    status = static_cast<std::uint8_t>(number);
    line = static_cast<std::uint8_t>(line_number);
    raise_translation(number, line_number);
}

void MessageStatus::record(const Raised& raised) {
    if (const auto* t = dynamic_cast<const TranslationError*>(&raised)) {
        status = static_cast<std::uint8_t>(t->number());
        line = static_cast<std::uint8_t>(t->line());
    }
}

int MessageStatus::result_code(const Raised& raised) {
    // Pool exhaustion returns before record, so the status byte keeps the stage that ran out.
    // Other run-time errors return that stage as the result.
    if (const auto* r = dynamic_cast<const RunTimeError*>(&raised);
        r != nullptr && r->number() == kErrPoolExhausted)
        return kResultPoolExhausted;
    record(raised);
    return status;
}

ParsedHeader* make_header(Pool& pool, std::string_view code, std::string_view name,
                          std::string_view separator, std::string_view value) {
    // The texts are copied into the pool, so the caller's views may end after this call.
    auto* h = pool.create<ParsedHeader>();
    h->code = {pool.copy_text(code), code.size()};
    h->name = {pool.copy_text(name), name.size()};
    h->separator = {pool.copy_text(separator), separator.size()};
    h->value = {pool.copy_text(value), value.size()};
    HeaderKind kind = find_header(name);
    h->id = kind.id;
    h->cls = kind.cls;
    const HeaderRow* row = kind.id != 0 ? &header_row(kind.id) : nullptr;
    if (row != nullptr) std::memcpy(h->read_code, row->read_code.data(), row->read_code.size());
    // Comes after cls is set from the table, which would otherwise wipe the carry bit.
    if (carries(code, row)) h->cls |= kClassCarry;
    h->line_count = 1;
    return h;
}

// Both links are overwritten, so a header can be in one list at a time.
void HeaderList::append(ParsedHeader* header) {
    header->next = nullptr;
    header->previous = last;
    if (last != nullptr)
        last->next = header;
    else
        first = header;
    last = header;
    ++count;
}

}  // namespace qb::core
