// The merge of the parameters Quillbay needs into FAXLINK.INI: sections of
// QBFXPARM.DAT replace their keys in the matching sections of the old
// file, the MHS host fills an empty "MHSHost=" line, and everything else of
// the old file comes through unchanged.
#pragma once
#include <string>
#include <string_view>

#include "admin/text_file.h"

namespace qb::qbfxparm {

inline constexpr std::string_view kHostKey = "MHSHost=";

// A line's key: its text up to and including the first "=", "" without one.
std::string_view key_of(std::string_view line);

// The new FAXLINK.INI, every line ending in CR LF. Read failures are left
// in the readers' error().
std::string merge(admin::TextReader& old_ini, admin::TextReader& params, std::string_view host);

// The same over bytes in memory.
std::string merge_bytes(std::string_view old_ini, std::string_view params, std::string_view host);

}  // namespace qb::qbfxparm
