// Registration of a checked name list: MHSUSER runs and the in-place
// NETDIR.TAB update with MHS, or the mailbox directories and the NETDIR.TAB
// rebuild with the Service Manager; in both, MHSUSERS.TXT and QBNETDIR.TAB
// in the current directory, QBPATH.TXT for the gateway, and the data
// directory's files made shareable.
#pragma once
#include <string>
#include <string_view>

#include "mhscon/names.h"
#include "mhscon/startup.h"

namespace qb::mhscon {

// Whether an entry has to be registered with MHS again.
bool needs_registration(const NameEntry& entry);

// The owner MHSUSER is told of: the login name of the entry's user on the
// home server when MHS is there too, else QUILLBAY; at most 48 characters.
std::string owner_of(const Setup& setup, const NameEntry& entry);

// The MHSUSERS.TXT line of an entry, CR LF included.
std::string mhs_users_line(const NameEntry& entry, std::string_view host_name);

// Registers the sorted, clean list, in the fixed order of its steps.
void register_names(const Setup& setup, const NameList& list);

}  // namespace qb::mhscon
