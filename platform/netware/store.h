// Whole files of the network and the shell state: read at once, written
// whole (temporary, flush, rename over, flush the directory) under an
// fcntl lock, which stays sound on NFS and SMB.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/error.h"

namespace qb::netware {

// The whole file, or nullopt when it is missing or larger than max_bytes.
std::optional<std::string> read_whole(const std::string& host, std::size_t max_bytes = 16u << 20);

// Replaces the file's content at once. Readers see the old or the new, never half.
dos::Error write_whole(const std::string& host, std::string_view bytes);

// Runs fn while holding the exclusive lock of lock_host (created when missing).
dos::Error with_lock(const std::string& lock_host, const std::function<dos::Error()>& fn);

// Read, change and write back under the file's lock ("<file>.lck"). fn gets
// the current text (empty when the file is missing); an error from fn
// leaves the file alone, as does an unchanged text.
dos::Error update_whole(const std::string& host,
                        const std::function<dos::Error(std::string& text)>& fn);

}  // namespace qb::netware
