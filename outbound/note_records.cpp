#include "outbound/note_records.h"

namespace qb::outbound {

void NoteRecords::load(core::NoteReader& reader, core::MessageStatus& status) {
    records_.clear();
    records_.reserve(16);  // most notes hold fewer
    std::size_t bytes = 0;
    core::Record record;
    while (reader.read_record(record)) {
        bytes += record.header.length;
        if (bytes > kMaxRecordBytes) {
            status.stage(core::stage::kReadRecordLength);
            core::raise_run_time(core::kErrDosCall);
        }
        records_.push_back(std::move(record));
    }
}

std::size_t NoteRecords::find(std::uint8_t type, std::size_t from, std::size_t to) const {
    if (to > records_.size()) to = records_.size();
    for (std::size_t i = from; i < to; ++i) {
        if (records_[i].header.type == type) return i;
    }
    return kNotFound;
}

TemplateText template_record_text(core::NoteReader& catalog, std::uint8_t type) {
    catalog.read_file_header();
    catalog.read_note_block();
    core::Record record;
    while (catalog.read_record(record)) {
        if (record.header.type == type) return {true, std::string(record.text())};
    }
    return {};
}

}  // namespace qb::outbound
