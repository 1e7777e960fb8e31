/*
 * Reads a note's records into reusable slots and indexes the first of each type, so a lookup from
 * the start needs no scan.
 */
#include "outbound/note_records.h"

namespace qb::outbound {

void NoteRecords::load(core::NoteReader& reader, core::MessageStatus& status) {
    count_ = 0;
    first_.fill(kNone);
    std::size_t bytes = 0;
    for (;;) {
        // A slot must exist before the read fills it; the one tried at the end word stays
        // uncounted.
        if (count_ == records_.size()) records_.emplace_back();
        core::Record& record = records_[count_];
        if (!reader.read_record(record)) break;
        bytes += record.header.length;
        if (bytes > kMaxRecordBytes) {
            status.stage(core::stage::kReadRecordLength);
            core::raise_run_time(core::kErrDosCall);
        }
        std::uint16_t& first = first_[record.header.type];
        if (first == kNone) first = static_cast<std::uint16_t>(count_);
        ++count_;
    }
}

std::size_t NoteRecords::find(std::uint8_t type, std::size_t from, std::size_t to) const {
    if (to > count_) to = count_;
    if (from == 0) {
        const std::uint16_t first = first_[type];
        // If the type's first record lies at or past to, no earlier one can be in range.
        return first != kNone && first < to ? first : kNotFound;
    }
    for (std::size_t i = from; i < to; ++i) {
        if (records_[i].header.type == type) return i;
    }
    return kNotFound;
}

TemplateText template_record_text(core::NoteReader& catalog, std::uint8_t type) {
    // The file header and note block come before the records, so both are read first.
    catalog.read_file_header();
    catalog.read_note_block();
    core::Record record;
    while (catalog.read_record(record)) {
        if (record.header.type == type) return {true, std::string(record.text())};
    }
    return {};
}

}  // namespace qb::outbound
