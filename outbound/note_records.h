// The records of an outgoing note, read once and looked up by the writer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/note.h"

namespace qb::outbound {

inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

class NoteRecords {
  public:
    // A note's records cannot add up to more than its 16-bit body size.
    static constexpr std::size_t kMaxRecordBytes = 0xFFFF;

    // Reads records up to the end word from where the reader stands. More
    // record bytes than a body size can count fail at stage 37 (run-time error 1).
    void load(core::NoteReader& reader, core::MessageStatus& status);

    std::size_t size() const { return count_; }
    const core::Record& operator[](std::size_t i) const { return records_[i]; }
    std::uint8_t type(std::size_t i) const { return records_[i].header.type; }
    std::string_view text(std::size_t i) const { return records_[i].text(); }

    // First record of the type in [from, to), kNotFound when none.
    std::size_t find(std::uint8_t type, std::size_t from = 0, std::size_t to = kNotFound) const;
    bool has(std::uint8_t type) const { return find(type) != kNotFound; }

  private:
    // Kept from note to note with their room: only the first count_ count.
    std::vector<core::Record> records_;
    std::size_t count_ = 0;
    // The first record of each type (kNone when none): most looks start at
    // the first record.
    static constexpr std::uint16_t kNone = 0xFFFF;  // a body holds fewer records
    std::array<std::uint16_t, 256> first_{};
};

// The text of the first record of the type in the template the catalog is
// positioned at (after select_template); found is false without one.
struct TemplateText {
    bool found = false;
    std::string text;
};
TemplateText template_record_text(core::NoteReader& catalog, std::uint8_t type);

}  // namespace qb::outbound
