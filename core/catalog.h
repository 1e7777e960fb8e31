// The template catalog TEMPLATE.CAT: a class index (byte c = template
// number of class c, 0 for none) and templates at n x 1024.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/files.h"
#include "core/message.h"
#include "core/read_cache.h"

namespace qb::core {

namespace stage {
inline constexpr int kTemplateReadIndex = 52;
inline constexpr int kTemplateSeek = 53;
}  // namespace stage

inline constexpr std::uint64_t kTemplateSlot = 1024;
inline constexpr std::string_view kCatalogName = "TEMPLATE.CAT";

// The catalog of a run: TEMPLATE.CAT in the program directory, opened and
// read whole by the first translation that needs it (into catalog), the
// same file after. One that cannot be opened raises for each that tries.
File& run_catalog(File& catalog, std::string_view program_dir);

// Positions the catalog at the template of the class and returns its
// offset. An index byte of 0 is translation error 54; an index or template
// past the end of the file fails as a short read (run-time error 1).
std::uint64_t select_template(ReadCache& cache, File& catalog, MessageStatus& status,
                              std::uint16_t message_class);

}  // namespace qb::core
